// MetadataFromTags: the tags of a file that is not WAV (Vorbis comments, ID3, MP4 tags, as
// libavformat names them) as the INFO ids a WAV file keeps them under.
//
//   StreamMetadata meta = MetadataFromTags({{"title", "Song"}, {"TRACKNUMBER", "3"}}, 44100);
//
// title INAM, artist IART, album IPRD, date ICRD, genre IGNR, comment ICMT, track ITRK (the
// names compared without case; "tracknumber", "description" and "year" too). The first tag of
// each id wins; tags without an INFO id are left out.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dshow/stream_metadata.h"

StreamMetadata MetadataFromTags(const std::vector<std::pair<std::string, std::string>>& tags, DWORD sampleRate);
