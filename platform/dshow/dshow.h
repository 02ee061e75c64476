// The media framework in one include, and the registration of its own classes.
#pragma once

#include "com/com.h"
#include "dshow/base_filter.h"
#include "dshow/base_pin.h"
#include "dshow/errors.h"
#include "dshow/input_pin.h"
#include "dshow/media_sample.h"
#include "dshow/mediatypes.h"
#include "dshow/output_pin.h"
#include "dshow/stream_thread.h"
#include "dshow/strmif.h"
#include "dshow/transform_filter.h"

// Factories of the framework's own objects.
[[nodiscard]] HRESULT CreateFilterGraph(REFIID iid, void** ppv);       // CLSID_FilterGraph
[[nodiscard]] HRESULT CreateSystemDeviceEnum(REFIID iid, void** ppv);  // CLSID_SystemDeviceEnum

// Registers CLSID_FilterGraph and CLSID_SystemDeviceEnum in the table.
void RegisterMediaFrameworkClasses(ClassRegistry& registry);
