// ClientShellState: the window and process side of the client's run, one of
// the parts the client application is made of.
//
// Whether the application was activated or asked to quit before that, a
// close the launcher decides on, the start's parameters, the start-up
// marker's life, the viewport the last tick saw and the launcher's window
// title. Plain values; main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/InitParams.h"

namespace hlx {

struct ClientShellState {
  bool activated = false;
  bool quitBeforeActivation = false;
  bool closeDeferred = false;
  InitParams clientParams;     // the copy OnInit keeps
  bool startupMarker = false;  // exists from the window icon set-up until two frames were presented
  // The renderer's viewport as the last tick saw it (-1: not seen yet).
  int32_t tickViewportWidth = -1;
  int32_t tickViewportHeight = -1;
  std::optional<std::string> launcherTitle;  // the window title of the launcher's hello, once given
};

}  // namespace hlx
