/*
 * Cuts console lines and completion texts into parts without changing the input. The functions
 * return new strings, except CommandNameOf, whose view points into the caller's line and is valid
 * no longer than that text.
 */
#include "console/ConsoleText.h"

#include <cstdlib>
#include <cstring>

namespace hlx {

std::string TrimSpacesTabs(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return std::string(text.substr(first, last - first));
}

std::string StripMarkupTail(std::string_view text) {
  const size_t tag = text.find('<');
  if (tag == std::string_view::npos) return std::string(text);
  return TrimSpacesTabs(text.substr(0, tag));
}

// Runs of delimiters give no empty pieces: "a,,b" split at "," gives "a" and "b", and a text of
// delimiters alone gives an empty list.
std::vector<std::string> SplitByAny(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> pieces;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && delimiters.find(text[i]) != std::string_view::npos) ++i;
    size_t end = i;
    while (end < text.size() && delimiters.find(text[end]) == std::string_view::npos) ++end;
    if (end > i) pieces.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return pieces;
}

int CompareNames(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  // An empty view may have a null data pointer, which memcmp must not get.
  const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (c != 0) return c;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string_view CommandNameOf(std::string_view line) {
  const size_t separator = line.find_first_of(" \t");
  return separator == std::string_view::npos ? line : line.substr(0, separator);
}

// strtol also skips leading white space, takes a sign and limits values out of range to those of
// long.
long ParseDecimal(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

}  // namespace hlx
