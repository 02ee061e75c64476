#include "codecs/stream_padding.h"

#include "codecs/mpeg_audio_frame.h"

void AppendEvenPadding(CodecKind kind, std::vector<BYTE>* output, std::optional<std::size_t> lastPacketAt,
                       const BYTE* mpegHeader) {
  switch (kind) {
    // One silent sample: only 8-bit mono PCM and mono G.711 can end odd.
    case CodecKind::Pcm: output->push_back(0x80); return;
    case CodecKind::ALaw: output->push_back(0xD5); return;
    case CodecKind::MuLaw: output->push_back(0xFF); return;
    case CodecKind::Aac:
      // The last ADTS frame takes the byte (the decoder ignores what follows the END element),
      // so that no decoder meets a one-byte frame at the end.
      if (lastPacketAt && *lastPacketAt + 7 <= output->size()) {
        BYTE* h = output->data() + *lastPacketAt;
        const std::size_t length = (((h[3] & 3u) << 11) | (h[4] << 3) | (h[5] >> 5)) + 1;
        if (length <= 0x1FFF) {
          h[3] = static_cast<BYTE>((h[3] & 0xFC) | (length >> 11));
          h[4] = static_cast<BYTE>((length >> 3) & 0xFF);
          h[5] = static_cast<BYTE>(((length & 7) << 5) | (h[5] & 0x1F));
          output->push_back(0);
          return;
        }
      }
      output->push_back(0);
      return;
    case CodecKind::Mp3:
    case CodecKind::Mp2:
      // A whole silent frame of odd length rather than a stray byte, which decoders report as
      // invalid data; a stray zero byte only when there is no header to copy.
      if (mpegHeader == nullptr || !AppendOddSilentMpegFrame(mpegHeader, output)) output->push_back(0);
      return;
    default:
      return;  // whole blocks; the WAV writer adds the RIFF pad byte
  }
}
