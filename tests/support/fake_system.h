// A class table of fakes for one test: the device enumerator with its audio compressors, and
// the graph and the three filters the encoding job creates by CLSID.
//
//   FakeSystem sys;
//   sys.AddCodec("MP3", {{caps0, caps1}});   // one output pin with two formats
//   sys.Install();                           // in effect until sys goes
//   CCodecCatalog catalog;
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "com/class_registry.h"
#include "fake_objects.h"

class FakeSystem {
 public:
  FakeSystem();
  ~FakeSystem();

  FakeWorld world;
  FakeDevEnum* devEnum = nullptr;  // null: CLSID_SystemDeviceEnum not registered
  FakeEnumMoniker* category = nullptr;

  // Null factories are not registered; one that returns null fails with E_OUTOFMEMORY.
  std::function<FakeGraph*()> makeGraph;
  std::function<FakeFilter*()> makeWavDest;
  std::function<FakeFilter*()> makeParser;
  std::function<FakeFilter*()> makeFileWriter;

  // A codec in the category, with a property bag named name; each bind gives a new filter
  // with one output pin per caps list (input pins with inputPins).
  FakeMoniker* AddCodec(const std::string& name, std::vector<std::vector<FakeCaps>> pins, int inputPins = 0);

  // The usual job side: a graph run by script, and the three filters (the File Writer with a
  // file sink). The last ones made are in the members below.
  void UseJobFakes();
  FakeGraphScript script;
  FakeGraph* graph = nullptr;
  FakeFilter* wavDest = nullptr;
  FakeFilter* parser = nullptr;
  FakeFilter* fileWriter = nullptr;
  FakeFileSink* fileSink = nullptr;
  bool fileWriterHasSink = true;
  int graphsMade = 0;

  void Install();

 private:
  ClassRegistry registry_;
  std::optional<ScopedClassRegistry> scope_;
};
