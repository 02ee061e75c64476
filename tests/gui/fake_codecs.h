// The fake media system of the catalogue tests (tests/media) with codecs whose job filters
// the GUI tests can inspect: which codec the job bound, and which format it applied.
//
//   FakeCodecs codecs;
//   codecs.Add("MP3", {Format(2, 44100, 16000)});
//   codecs.Install();                 // before the dialog builds its catalogue
#pragma once

#include <string>
#include <vector>

#include "fake_system.h"

FakeCaps Format(WORD channels, DWORD samplesPerSec, DWORD avgBytesPerSec);

class FakeCodecs {
 public:
  FakeCodecs();

  // A codec with one output pin offering these formats, in order.
  void Add(const std::string& name, std::vector<FakeCaps> formats);
  void Install() { sys.Install(); }

  // The codec index the last job bound (a second bind of its moniker), or -1.
  int JobCodec() const;
  // The samples per second of the format the last job applied to the codec's output, or 0.
  DWORD JobFormatRate() const;
  std::string JobSource() const;
  std::string JobDest() const;
  int Jobs() const { return sys.graphsMade; }
  // Lets the next job complete at its first wait.
  void ScriptCompletingJob();

  FakeSystem sys;

 private:
  struct Codec {
    FakeMoniker* moniker;
    std::vector<FakeStreamConfig*> configs;  // one per filter instance, in order
  };
  std::vector<Codec> codecs_;
};
