// The client's answer to losing its X display.
//
// Xlib treats a broken display connection as fatal: its I/O error handler may
// not return. The default handler calls exit(), and the exit handlers join
// the thread pool, whose workers release their GL contexts under the display
// lock that the failing frame still holds, so the process would hang for
// good. The client's handler says what happened and ends the process at once.
// The cache databases stay consistent: SQLite's journal covers a write that
// was cut short.
#pragma once

namespace hlx {

inline constexpr int kDisplayLostStatus = 1;

// Process-wide; safe to call more than once.
void InstallDisplayLossHandler();

}  // namespace hlx
