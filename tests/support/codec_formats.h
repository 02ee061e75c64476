// Every format of every installed codec, as the parameter of a table-driven test. Only for
// test programs that link the codecs library.
//
//   class EveryFormat : public ::testing::TestWithParam<FormatRef> {};
//   INSTANTIATE_TEST_SUITE_P(All, EveryFormat, ::testing::ValuesIn(AllFormats()), FormatName);
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "codecs/codec_table.h"

// A codec by its catalogue position and one of its formats by its position in the codec.
struct FormatRef {
  int codec;
  int format;
};

inline void PrintTo(const FormatRef& f, std::ostream* os) { *os << "codec " << f.codec << " format " << f.format; }

inline std::vector<FormatRef> AllFormats() {
  std::vector<FormatRef> v;
  for (const CodecDescriptor& c : CodecTable())
    for (std::size_t i = 0; i < c.formats.size(); ++i) v.push_back({c.index, static_cast<int>(i)});
  return v;
}

// "codec3_format12": the test's name for the row.
inline std::string FormatName(const ::testing::TestParamInfo<FormatRef>& p) {
  return "codec" + std::to_string(p.param.codec) + "_format" + std::to_string(p.param.format);
}
