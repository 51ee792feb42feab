// Log: the one way the client prints a line for its user or developer.
//
// A line has a level and the tag of the subsystem that writes it. It goes
// to standard output as "hlxclient: <text>" ("hlxclient: debug: <text>" at
// debug level), flushed at once so that a pipe reader (a terminal, the
// launcher's log) sees it then, and, while a log file is open, to that file
// as "<level> <tag>: <text>". A line below the current level is dropped
// before it is formatted. The level starts at info; the entry and the
// settings choose it (LogLevelFor).
//
// Any thread: a line is formatted first and written with one call to each
// output, under one lock, so lines of two threads never mix. The texts are
// formatted into a stack buffer first, so a line short enough for it is
// printed even when no memory can be had.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace hlx {

enum class LogLevel : int32_t { kDebug = 0, kInfo = 1, kWarning = 2, kError = 3 };

// Subsystem tags; a subsystem names itself with one of these.
namespace log_tag {
inline constexpr const char* kBoot = "boot";
inline constexpr const char* kCache = "cache";
inline constexpr const char* kUpdate = "update";
inline constexpr const char* kLauncher = "launcher";
inline constexpr const char* kLogin = "login";
inline constexpr const char* kClient = "client";
inline constexpr const char* kProtocol = "protocol";
inline constexpr const char* kSound = "sound";
inline constexpr const char* kWindow = "window";
inline constexpr const char* kText = "text";
inline constexpr const char* kCheck = "check";  // failed checks (core/diag/DiagnosticSink.h)
}  // namespace log_tag

void Log(LogLevel level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogList(LogLevel level, const char* tag, const char* format, va_list args);

bool LogEnabled(LogLevel level);
LogLevel CurrentLogLevel();
void SetLogLevel(LogLevel level);
// The level the client runs at: debug when the HLX_DEBUG variable asks for
// it (set and not "0") or the "Diagnostics" setting is on, info otherwise.
LogLevel LogLevelFor(const char* debugVariable, bool diagnosticsSetting);

// For a handler that may take no lock and allocate nothing (the display
// lost, a signal): a fixed text at error level, to standard output and the
// log file with write(2) alone. Async-signal-safe.
void LogFromHandler(const char* tag, const char* text);

// Appends the lines from now on to a file (created when missing); false when
// it cannot be opened, and the lines go to standard output only.
bool OpenLogFile(const std::string& path);
void CloseLogFile();

const char* LogLevelName(LogLevel level);

}  // namespace hlx
