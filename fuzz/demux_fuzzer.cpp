// libFuzzer target: the demultiplexer's core over arbitrary bytes, read from memory through the
// same IAsyncReader interface the filter reads the file source with. A file it opens must give
// well-formed media types, and every packet it reads must lie in a stream it announced; every
// byte of each is touched, so that the sanitizers see a bad length. Reading is bounded, so an
// input that makes libavformat loop shows as a time-out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dshow/av_stream_format.h"
#include "com/combase.h"
#include "demux/av_demuxer.h"
#include "memory_reader.h"

namespace av {
void QuietLogging();  // av/log.h, of the glue that the demultiplexer links privately
}

namespace {
constexpr int kMaxPackets = 100000;
volatile std::uint8_t g_sink;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av::QuietLogging();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMemoryReader reader(data, size);
  AvDemuxer demux;
  if (FAILED(demux.Open(&reader))) return 0;
  const int streams = demux.AudioStreamCount();
  if (streams <= 0) std::abort();
  for (int n = 0; n < streams; ++n) {
    CMediaType mt;
    if (FAILED(demux.MediaType(n, &mt))) std::abort();
    if (mt.majortype != MEDIATYPE_Audio || mt.formattype != FORMAT_AvStream || !IsAvStreamSubtype(mt.subtype))
      std::abort();
    if (mt.cbFormat < sizeof(AV_STREAM_FORMAT)) std::abort();
    const auto* f = reinterpret_cast<const AV_STREAM_FORMAT*>(mt.pbFormat);
    if (mt.cbFormat != sizeof(AV_STREAM_FORMAT) + f->extradataSize) std::abort();
    if (f->wfx.nChannels == 0 || f->wfx.nSamplesPerSec == 0) std::abort();
    if (demux.Duration(n) < 0) std::abort();
    for (const AvTag& t : demux.Tags(n)) g_sink = static_cast<std::uint8_t>(t.key.size() + t.value.size());
  }
  AvPacket packet;
  for (int i = 0; i < kMaxPackets && demux.ReadPacket(&packet) == S_OK; ++i) {
    if (packet.stream < 0 || packet.stream >= streams || packet.data == nullptr || packet.size == 0) std::abort();
    std::uint8_t x = 0;
    for (std::size_t b = 0; b < packet.size; ++b) x ^= packet.data[b];
    g_sink = x;
  }
  return 0;
}
