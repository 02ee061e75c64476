// parallel_bench: one encode of a 16-bit PCM WAV file through StreamEncoder with the worker
// count limited, written to a file; prints the wall time and the peak resident memory.
//
//   parallel_bench IN.wav CODEC_INDEX FORMAT_INDEX WORKERS OUT.raw [SEGMENT_MS]
//
// WORKERS 1 is the serial encode; SEGMENT_MS, when given, replaces the codec's segment length.
// The file is read in pieces and the output written inside the timing, as a command-line encoder
// does (into a new file: an OUT of an earlier run is removed before the timing starts); the
// timing ends when the output file is closed. Prints the wall seconds, the peak KiB, 1 when the
// stream went into segments, and the CPU seconds of the reading thread (the serial part of the
// encode).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/codec_table.h"
#include "codecs/parallel_tuning.h"
#include "codecs/stream_encoder.h"

namespace {

unsigned Le(const std::vector<char>& b, std::size_t at, int n) {
  unsigned v = 0;
  for (int i = 0; i < n; ++i) v |= unsigned(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: parallel_bench IN.wav CODEC FORMAT WORKERS OUT [SEGMENT_MS]\n");
    return 2;
  }
  // A new file, as the program writes one beside the destination: truncating the last run's
  // output would free its blocks inside the timing (about 5 ms of the reading thread for 26 MB).
  std::remove(argv[5]);
  const auto started = std::chrono::steady_clock::now();
  rusage before{};  // the loader's and the libraries' start-up are not the encode's
  getrusage(RUSAGE_THREAD, &before);
  // The fmt chunk and where the data starts, from the first 64 KiB; then the data streams.
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<char> file(65536);
  in.read(file.data(), static_cast<std::streamsize>(file.size()));
  file.resize(static_cast<std::size_t>(in.gcount()));
  PcmFormat pcm;
  std::size_t dataAt = 0, dataSize = 0;
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::string id(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4);
    const std::size_t size = Le(file, at + 4, 4);
    if (id == "fmt " && size >= 16 && at + 24 <= file.size()) {
      pcm.channels = static_cast<int>(Le(file, at + 10, 2));
      pcm.sampleRate = static_cast<int>(Le(file, at + 12, 4));
      pcm.blockAlign = static_cast<int>(Le(file, at + 20, 2));
      pcm.type = PcmSampleType::S16;
    } else if (id == "data") {
      dataAt = at + 8;
      dataSize = size;
      break;
    }
    at += 8 + size + (size & 1);
  }
  const int codecIndex = std::atoi(argv[2]), formatIndex = std::atoi(argv[3]);
  const auto table = CodecTable();
  if (pcm.channels == 0 || dataAt == 0 || codecIndex < 0 || static_cast<std::size_t>(codecIndex) >= table.size()) {
    std::fprintf(stderr, "parallel_bench: bad input or codec\n");
    return 2;
  }
  const CodecDescriptor& codec = table[static_cast<std::size_t>(codecIndex)];
  const FormatDescriptor& format = codec.formats[static_cast<std::size_t>(formatIndex)];
  SetParallelTuning({.maxWorkers = std::atoi(argv[4]), .segmentMilliseconds = argc == 7 ? std::atoi(argv[6]) : 0});

  StreamEncoder enc;
  std::FILE* out = std::fopen(argv[5], "wb");
  HRESULT hr = out ? enc.Open(pcm, codec, format) : E_FAIL;
  // As the WAVE parser tells the codec filter in the program.
  if (SUCCEEDED(hr)) enc.ExpectInputFrames(static_cast<long long>(dataSize / static_cast<std::size_t>(pcm.blockAlign)));
  bool segments = false;
  const auto drain = [&] {
    const auto bytes = enc.Output();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) hr = E_FAIL;
    enc.ConsumeOutput();
  };
  in.clear();
  in.seekg(static_cast<std::streamoff>(dataAt));
  std::vector<char> chunk(65536);
  for (std::size_t left = dataSize; SUCCEEDED(hr) && left > 0 && in;) {
    in.read(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), left)));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    left -= got;
    hr = enc.Write(reinterpret_cast<const BYTE*>(chunk.data()), got);
    segments = segments || enc.InSegments();
    drain();
  }
  if (SUCCEEDED(hr)) hr = enc.Finish();
  drain();
  if (out && std::fclose(out) != 0) hr = E_FAIL;
  // The encode is done when its output is: the program's codec filter, too, closes its encoder
  // (joining the workers and freeing the buffers they kept) only when the graph stops, after the
  // destination is complete.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  enc.Close();
  rusage usage{}, reader{};
  getrusage(RUSAGE_SELF, &usage);
  getrusage(RUSAGE_THREAD, &reader);
  if (FAILED(hr)) {
    std::fprintf(stderr, "parallel_bench: encode failed (0x%08x)\n", static_cast<unsigned>(hr));
    return 1;
  }
  const auto cpuSeconds = [](const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double readerSeconds = cpuSeconds(reader) - cpuSeconds(before);
  std::printf("%.3f %ld %d %.3f\n", seconds, usage.ru_maxrss, segments ? 1 : 0, readerSeconds);
  return 0;
}
