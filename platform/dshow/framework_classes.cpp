// The framework's own classes and their registration.
#include "dshow/device_enum.h"
#include "dshow/dshow.h"
#include "dshow/filter_graph.h"

HRESULT CreateFilterGraph(REFIID iid, void** ppv) { return CreateComInstance<CFilterGraph>(iid, ppv); }

HRESULT CreateSystemDeviceEnum(REFIID iid, void** ppv) { return CreateComInstance<CSystemDeviceEnum>(iid, ppv); }

// Ties each CLSID to the function that makes its object. It has to run before a graph or device
// enumerator is first created by CLSID.
void RegisterMediaFrameworkClasses(ClassRegistry& registry) {
  registry.RegisterClass(CLSID_FilterGraph, &CreateFilterGraph);
  registry.RegisterClass(CLSID_SystemDeviceEnum, &CreateSystemDeviceEnum);
}
