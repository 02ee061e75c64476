// Two hundred jobs in a row in one process, as a long dialog session runs them: codecs in turn,
// with failing jobs among them. After each, nothing of the job is alive; at the end the heap is
// where it was after the first twenty.
#include <malloc.h>

#include <cstdio>

#include "job_harness.h"
#include "process_runner.h"
#include "wav_builder.h"

namespace {

struct Step {
  const char* codec;
  int format;
  const char* source;  // a file of the fixture's folder
  const char* dest;
  bool completes;
};

// Ten jobs, repeated: five codecs that complete and five ways to fail.
const Step kCycle[] = {
    {"PCM", 0, "tone.wav", "out.wav", true},
    {"IMA ADPCM", 0, "tone.wav", "out.wav", true},
    {"PCM", 0, "missing.wav", "out.wav", false},
    {"A-law (G.711)", 0, "tone.wav", "out.wav", true},
    {"PCM", 0, "alaw.wav", "out.wav", false},  // the codec cannot take it
    {"GSM 6.10", 0, "tone.wav", "out.wav", true},
    {"PCM", 0, "notes.wav", "out.wav", false},
    {"MPEG Layer-3 (LAME)", 0, "tone.wav", "out.wav", true},
    {"PCM", 0, "tone.wav", "none/out.wav", false},
    {"PCM", 0, "tone.wav", "tone.wav", false},  // the same file
};

std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return 0;  // the sanitizer's allocator keeps freed blocks in quarantine: nothing to compare
#else
  return mallinfo2().uordblks;
#endif
}

TEST_F(JobHarness, TwoHundredJobsLeaveNothingBehind) {
  ASSERT_TRUE(hardening::MakeTone(File("tone.wav"), 8000, 1, 16, 0.1));
  ASSERT_TRUE(RunTool("sox -n -r 8000 -c 1 -e a-law " + ShellQuote(File("alaw.wav")) + " synth 0.1 sine 440"));
  wavetest::WriteFile(File("notes.wav"), std::vector<std::uint8_t>(200, 'x'));
  const hardening::Fingerprint tone = hardening::FingerprintOf(File("tone.wav"));
  std::size_t heapAt20 = 0;
  for (int job = 1; job <= 200; ++job) {
    const Step& s = kCycle[(job - 1) % std::size(kCycle)];
    SCOPED_TRACE("job " + std::to_string(job) + ": " + s.codec + " " + s.source + " -> " + s.dest);
    Encode(File(s.source), File(s.dest), Codec(s.codec), s.format);
    EXPECT_EQ(Completed(), s.completes);
    EXPECT_EQ(messages.size(), s.completes ? 0u : 1u);
    if (job == 20) heapAt20 = HeapInUse();
    if (HasFailure()) break;
  }
  EXPECT_EQ(hardening::FingerprintOf(File("tone.wav")), tone);
  const std::size_t heapAt200 = HeapInUse();
  std::printf("heap in use after job 20: %zu bytes, after job 200: %zu bytes\n", heapAt20, heapAt200);
  // Flat: the allocator's own caches settle within some tens of kilobytes (measured: about 35 KB
  // from job 20 to 200, then no growth at all up to job 2000); a leak of a kilobyte a job would
  // show as 180 KB.
  EXPECT_LT(heapAt200, heapAt20 + 64 * 1024);
}

}  // namespace
