// Lines for whoever runs the client (a terminal, the launcher's log reading
// the pipe): standard output, one line each (the prefix, the formatted text,
// a line break), flushed at once so that a pipe reader sees it then. Unlike
// the diagnostic sinks, which the running client keeps silent, these lines
// always reach the output. Any thread; the line is formatted first and
// written with one call, so lines of two threads do not mix.
#pragma once

#include <cstdarg>

namespace hlx {

void PrintConsoleLine(const char* prefix, const char* format, va_list args);
// The same with the client's own prefix, "hlxclient: ".
void PrintClientLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hlx
