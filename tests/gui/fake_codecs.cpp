#include "fake_codecs.h"

#include <cstring>

namespace {
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += static_cast<char>(c);  // the tests' paths are ASCII
  return out;
}
}  // namespace

FakeCaps Format(WORD channels, DWORD samplesPerSec, DWORD avgBytesPerSec) {
  FakeCaps caps;
  caps.wfx.nChannels = channels;
  caps.wfx.nSamplesPerSec = samplesPerSec;
  caps.wfx.nAvgBytesPerSec = avgBytesPerSec;
  return caps;
}

FakeCodecs::FakeCodecs() {
  sys.UseJobFakes();
  codecs_.reserve(16);
}

void FakeCodecs::Add(const std::string& name, std::vector<FakeCaps> formats) {
  FakeMoniker* moniker = sys.AddCodec(name, {});
  codecs_.push_back({moniker, {}});
  const std::size_t index = codecs_.size() - 1;
  FakeWorld* world = &sys.world;
  // Every bind makes a filter with an input pin and one output pin, as a codec has; the output
  // pin's stream configuration is kept so that the test can see what the job applied.
  moniker->makeFilter = [this, world, index, formats, n = 0]() mutable {
    const std::string id = "gui" + std::to_string(index) + ".filter" + std::to_string(n++);
    FakeFilter* filter = world->Make<FakeFilter>(id);
    FakeStreamConfig* config = world->Make<FakeStreamConfig>(id + ".config");
    config->caps = formats;
    filter->pins.push_back(world->Make<FakePin>(id + ".in", PINDIR_INPUT, nullptr));
    filter->pins.push_back(world->Make<FakePin>(id + ".out", PINDIR_OUTPUT, config));
    codecs_[index].configs.push_back(config);
    return filter;
  };
}

int FakeCodecs::JobCodec() const {
  // The catalogue binds every codec once; the job binds its codec a second time.
  for (std::size_t i = 0; i < codecs_.size(); ++i)
    if (codecs_[i].moniker->binds > 1) return static_cast<int>(i);
  return -1;
}

DWORD FakeCodecs::JobFormatRate() const {
  for (const Codec& c : codecs_)
    if (c.configs.size() > 1 && !c.configs.back()->setFormatCalls.empty()) {
      const AM_MEDIA_TYPE* pmt = c.configs.back()->setFormatCalls.back();
      if (pmt && pmt->pbFormat && pmt->cbFormat >= sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, pmt->pbFormat, sizeof wfx);
        return wfx.nSamplesPerSec;
      }
    }
  return 0;
}

std::string FakeCodecs::JobSource() const { return sys.graph ? Narrow(sys.graph->renderedFile) : std::string(); }

std::string FakeCodecs::JobDest() const { return sys.fileSink ? Narrow(sys.fileSink->fileName) : std::string(); }

void FakeCodecs::ScriptCompletingJob() { sys.script.passes = {{S_OK, EC_COMPLETE, -1}}; }
