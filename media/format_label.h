// The label a format is listed under: "%s - %d kHz - %d kbps".
#pragma once

#include "afx/afx.h"
#include "media/format_entry.h"

// "Stereo" for 2 channels or more, else "Mono"; kHz = samplesPerSec / 1000 and
// kbps = (avgBytesPerSec * 8) / 1000, both in unsigned 32-bit arithmetic (the product wraps
// there, as the dialog's does), each quotient truncated.
CString FormatLabel(WORD channels, DWORD samplesPerSec, DWORD avgBytesPerSec);
CString FormatLabel(const CFormatEntry& format);
