/*
 * Builds a format's one-line label; the entry overload passes three fields to the numeric one.
 */
#include "media/format_label.h"

CString FormatLabel(WORD channels, DWORD samplesPerSec, DWORD avgBytesPerSec) {
  const DWORD kiloHertz = samplesPerSec / 1000u;
  const DWORD kiloBits = static_cast<DWORD>(avgBytesPerSec * 8u) / 1000u;
  CString label;
  label.Format("%s - %d kHz - %d kbps", channels >= 2 ? "Stereo" : "Mono", static_cast<int>(kiloHertz),
               static_cast<int>(kiloBits));
  return label;
}

CString FormatLabel(const CFormatEntry& format) {
  // Without a complete format block the fields have all bits set, giving "Stereo - 4294967 kHz -
  // 4294967 kbps".
  return FormatLabel(format.GetChannels(), format.GetSamplesPerSec(), format.GetAvgBytesPerSec());
}
