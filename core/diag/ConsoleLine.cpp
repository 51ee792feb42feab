/*
 * Builds a whole line in memory and hands it to standard output in a single write; the text is
 * formatted twice, first to measure and then to fill.
 */
#include "core/diag/ConsoleLine.h"

#include <cstdio>
#include <string>

namespace hlx {

void PrintConsoleLine(const char* prefix, const char* format, va_list args) {
  std::string line = prefix != nullptr ? prefix : "";
  va_list measure;
  // The measuring pass uses up its argument list, so it gets a copy.
  va_copy(measure, args);
  const int size = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // Empty or failed formatting leaves just the prefix.
  if (size > 0) {
    const size_t start = line.size();
    line.resize(start + static_cast<size_t>(size) + 1);
    std::vsnprintf(line.data() + start, static_cast<size_t>(size) + 1, format, args);
    line.resize(start + static_cast<size_t>(size));
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void PrintClientLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintConsoleLine("hlxclient: ", format, args);
  va_end(args);
}

}  // namespace hlx
