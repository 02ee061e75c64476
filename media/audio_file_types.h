// The file name extensions of the audio files that a conversion reads: WAV files through the
// WAVE parser and the containers of the demultiplexer (FLAC, MP3, Ogg, Opus, AIFF, CAF, W64,
// AU, M4A/MP4, WavPack, Matroska audio, ...). A file is told by its bytes, never by its name;
// the list only says which files of a folder a batch takes and what the open dialog shows.
#pragma once

#include <string>

// True when the name's extension, in any case, is one of them.
bool HasAudioFileExtension(const std::string& name);

// "*.wav;*.flac;..." for a file dialog's filter.
std::string AudioFilePatterns();
