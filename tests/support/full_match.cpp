/*
 * Anchors the expression as a group, so that both sides of a|b must match whole; an invalid
 * expression gives false.
 */
#include "full_match.h"

#include <regex.h>

bool FullMatch(const std::string& text, const char* extendedRegex) {
  const std::string anchored = std::string("^(") + extendedRegex + ")$";
  regex_t re;
  if (regcomp(&re, anchored.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
  // regexec stops at the first NUL, so a text holding one would otherwise match by its beginning
  // alone.
  const bool matched = regexec(&re, text.c_str(), 0, nullptr, 0) == 0 && text.find('\0') == std::string::npos;
  regfree(&re);
  return matched;
}
