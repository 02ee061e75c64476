// The platform logs nothing through libav: its messages ("Estimating duration from bitrate",
// a decoder's complaints about a damaged frame) would reach the program's standard error.
// Every failure comes back as an HRESULT instead.
#pragma once

namespace av {

// Silences libavformat, libavcodec and libswresample, once per process. Called before the
// first probe, the first decoder and the first encoder is opened.
void QuietLogging();

}  // namespace av
