// WindowDescription: what a window is made from. The application keeps the
// description of the window it will make (render size, flags, title, minimum
// size and the extra values); the window keeps a copy of the one it was made
// from. A plain value.
#pragma once

#include <cstdint>

#include "core/text/String.h"

namespace hlx {

struct WindowDescription {
  uint32_t renderWidth = 0;
  uint32_t renderHeight = 0;
  bool windowFlag = false;
  bool startHidden = false;
  HeapString title;
  int32_t minimumWidth = -1;
  int32_t minimumHeight = -1;
  int32_t extra1 = -1;
  int32_t extra2 = -1;
  int32_t extra3 = 160;
  int32_t extra4 = 100;
};

}  // namespace hlx
