#include "codecs/stream_padding.h"

#include "codecs/adts_header.h"
#include "codecs/mpeg_audio_frame.h"

void AppendEvenPadding(const CodecFraming& framing, std::vector<BYTE>* output, std::optional<std::size_t> lastPacketAt,
                       const BYTE* mpegHeader) {
  switch (framing.evenEnd) {
    case EvenEnd::SilentSample: output->push_back(framing.silence); return;
    case EvenEnd::LongerAdtsFrame:
      // The last ADTS frame takes the byte (the decoder ignores what follows the END element),
      // so that no decoder meets a one-byte frame at the end.
      if (lastPacketAt && *lastPacketAt + kAdtsHeaderBytes <= output->size()) {
        BYTE* header = output->data() + *lastPacketAt;
        const std::size_t length = AdtsFrameLength(header) + 1;
        if (length <= kMaxAdtsFrameLength) SetAdtsFrameLength(header, length);
      }
      output->push_back(0);
      return;
    case EvenEnd::SilentMpegFrame:
      // A whole silent frame of odd length rather than a stray byte, which decoders report as
      // invalid data; a stray zero byte only when there is no header to copy.
      if (mpegHeader == nullptr || !AppendOddSilentMpegFrame(mpegHeader, output)) output->push_back(0);
      return;
    case EvenEnd::WriterPads: return;  // whole blocks; the WAV writer adds the pad byte
  }
}
