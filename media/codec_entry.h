// CCodecEntry: one installed audio codec of the audio compressor category, with its output
// formats in discovery order (index 0 first).
//
//   CCodecEntry* pCodec = catalog[i];
//   pCodec->m_strName;       // display name
//   pCodec->GetAt(j);        // format j, a CFormatEntry*
//
// The entry owns every CFormatEntry in it and one counted reference to its moniker.
#pragma once

#include "afx/afx.h"
#include "com/objidl.h"
#include "media/format_entry.h"

class CCodecEntry : public CArray<CFormatEntry*, CFormatEntry*> {
 public:
  CCodecEntry();
  ~CCodecEntry() override;
  CCodecEntry(const CCodecEntry&) = delete;
  CCodecEntry& operator=(const CCodecEntry&) = delete;

  // Instantiates the codec's filter once and appends one format entry per capability of each
  // output pin that offers a stream configuration, in pin order. Failures leave the list short.
  void EnumerateFormats();

  CString m_strName;     // the "FriendlyName" property, UTF-8
  IMoniker* m_pMoniker;  // owned reference; readers borrow it and take none
};
