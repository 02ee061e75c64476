// The end of an encoded stream: what keeps its byte count even, so that no RIFF pad byte
// follows the 'data' chunk (GStreamer's wavparse plays nothing after an odd data chunk).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "codecs/codec_table.h"
#include "com/types.h"

// Appends to output, whose stream so far has an odd length, what makes it even as the codec's
// framing says (EvenEnd): a silent sample, a silent MPEG frame of odd length made from
// mpegHeader, or one more byte in the last ADTS frame, which starts at lastPacketAt in output.
// Block codecs are left alone: their writer adds the pad byte. mpegHeader may be null;
// lastPacketAt is empty when the last packet is not in output.
void AppendEvenPadding(const CodecFraming& framing, std::vector<BYTE>* output, std::optional<std::size_t> lastPacketAt,
                       const BYTE* mpegHeader);
