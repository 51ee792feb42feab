// ConsoleText: the small text operations of the developer console: trimming
// of spaces and tabs, the markup tail cut of completion texts, splitting at
// any of a set of delimiters and the byte-wise order of command names.
//
// Stateless free functions over std::string; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hlx {

// Leading and trailing spaces and tabs removed (only those two characters).
std::string TrimSpacesTabs(std::string_view text);
// The text before the first "<" (nothing when it starts with one), trimmed;
// a text without "<" is returned unchanged.
std::string StripMarkupTail(std::string_view text);
// Every maximal run of characters containing none of the delimiters, in order.
std::vector<std::string> SplitByAny(std::string_view text, std::string_view delimiters);
// Byte-wise comparison of the common length, then the shorter first.
int CompareNames(std::string_view a, std::string_view b);
// The command name of a line: the text before the first space or tab.
std::string_view CommandNameOf(std::string_view line);
// Leading decimal digits as strtol with base 10 reads them (0 when none).
long ParseDecimal(const std::string& text);

}  // namespace hlx
