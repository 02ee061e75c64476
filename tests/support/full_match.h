// Whether a whole text matches a POSIX extended regular expression, such as "[0-9]+ %".
// Tests use it instead of std::regex, whose code trips GCC's uninitialised-use warning under
// the sanitizers' optimisation.
#pragma once

#include <string>

bool FullMatch(const std::string& text, const char* extendedRegex);
