// Error pages and browser opening: how the client sends the player to a page
// of the game's web site.
//
// OpenUrlInBrowser hands a checked address to the desktop's URL opener, a
// program started directly (no shell) with the address as its one argument;
// the opener's path is a setting of the application (browserOpener). The
// error page reasons are chosen here from the update server's error level and
// code; ClientApplication::OpenErrorPage opens the page and asks for the
// close. Main thread; opening waits a bounded time for the opener program to
// exit, and one still running then is reaped later, never waited for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hlx {

inline constexpr const char* kDefaultBrowserOpener = "/usr/bin/xdg-open";
inline constexpr const char* kUrlAllowedCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789?&=,.%+-_#:/*";
inline constexpr const char* kErrorPageFormat = "%s/error_game_%s.ws";
inline constexpr const char* kDefaultErrorPageFormat = "http://www.tamberlot.com/error_game_%s.ws";

inline constexpr const char* kReasonOutOfDate = "vs5connect_outofdate";
inline constexpr const char* kReasonSessionExpired = "sessionexpired";
inline constexpr const char* kReasonServersFull = "vs5connect_full";
inline constexpr const char* kReasonUpdateConnect = "vs5connect";

// The scheme and character checks alone: true when the address may be opened.
bool IsOpenableUrl(const std::string& url);

inline constexpr int32_t kOpenerWaitLimitMs = 2000;

// Starts opener with url as its only argument and waits up to waitLimitMs for
// it; true when the address passed the checks and the opener exited with
// status 0, or is still running at the limit (then it is left to run).
bool OpenUrlInBrowser(const std::string& url, const std::string& opener = kDefaultBrowserOpener,
                      int32_t waitLimitMs = kOpenerWaitLimitMs);
// Collects the openers that have exited since; answers how many still run.
size_t ReapBrowserOpeners();

// The error page reason for the update server's error (level, code), or null
// when it calls for none (no error, or a low level for the other codes).
const char* ErrorPageReason(int32_t errorLevel, int32_t errorCode);

// The page address: under the web base address when one is set, else the built-in one.
std::string ErrorPageAddress(const std::string& webBaseAddress, const std::string& reason);

}  // namespace hlx
