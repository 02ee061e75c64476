# Turns a binary file into a C++ source with two functions that give its bytes and size.
#   cmake -DINPUT=file.ico -DOUTPUT=file.cpp -DBYTES_FN=Name -DSIZE_FN=Name -DHEADER=x.h -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line (CMake's regular expressions have no counted repetition).
set(line_pattern "")
foreach(i RANGE 15)
  string(APPEND line_pattern "0x[0-9a-f][0-9a-f],")
endforeach()
string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name} at build time; do not edit.
#include \"${HEADER}\"

namespace {
const unsigned char kBytes[${size}] = {
    ${bytes}
};
}  // namespace

const unsigned char* ${BYTES_FN}() { return kBytes; }
std::size_t ${SIZE_FN}() { return sizeof kBytes; }
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
