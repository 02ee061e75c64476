// MetadataChunks: a source's metadata as the chunks of a WAV file of another format, to stand
// after 'fmt '/'fact' and before 'data'.
//
//   std::vector<BYTE> chunks = MetadataChunks(meta, outputFormat, formatSize, "sonafex 1.0");
//
// LIST/INFO (the source's tags, and ISFT naming this program), 'bext', 'cue ' and LIST/adtl,
// 'iXML' and the ID3 chunk, each padded to an even size; nothing for a source without metadata.
// Positions in samples (cue points, label lengths, the 'bext' time reference) are rescaled
// from the source's rate to the output's, and the 'bext' coding history gets one line in the
// EBU's form for this conversion.
#pragma once

#include <string>
#include <vector>

#include "com/types.h"
#include "dshow/stream_metadata.h"

// format: the output's WAVEFORMATEX (at least 16 bytes). software: the name and version for
// ISFT and the coding history's T=.
std::vector<BYTE> MetadataChunks(const StreamMetadata& meta, const BYTE* format, std::size_t formatSize,
                                 const std::string& software);

// chunks (MetadataChunks' result) with every cue point past frames, the output's length in
// samples, moved to frames, and every 'ltxt' label's length cut so that it ends there, at the
// latest: a header is written before the audio and cannot know the length, so the WAV
// destination clamps it once the stream has ended. Every chunk keeps its size, so the header can
// be patched in place; a point is kept (at the end) rather than dropped, so that the labels and
// notes that name it stay valid.
void ClampMetadataPositions(std::vector<BYTE>* chunks, std::uint64_t frames);

// One line of a 'bext' coding history (EBU R 98) for a stream of this format, with its CR LF.
std::string CodingHistoryLine(const BYTE* format, std::size_t formatSize, const std::string& software);
