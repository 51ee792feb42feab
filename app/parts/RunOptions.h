// ClientRunOptions: the choices this run was started with, one of the parts
// the client application is made of.
//
// The desktop's URL opener, the web address error pages are shown at, the
// display language and the developer switches, read from the environment
// and the launcher before the subsystems that use them are made. Plain
// values; main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/tick/ErrorPages.h"
#include "core/diag/Log.h"

namespace hlx {

struct ClientRunOptions {
  std::string browserOpener = kDefaultBrowserOpener;  // the desktop's URL opener (a setting)
  std::string webBaseAddress;                         // empty: the built-in error page address
  int32_t displayLanguageId = 0;
  uint8_t revealAll = 0;  // developer switch: the world map draws every cell and element as if revealed
  // Whether lines for developers are printed: the logger's level (HLX_DEBUG
  // or the "Diagnostics" setting chose it).
  bool DebugOutput() const { return LogEnabled(LogLevel::kDebug); }
};

}  // namespace hlx
