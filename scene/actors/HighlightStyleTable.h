// HighlightStyleTable: the process-wide table of the eight entity highlight
// styles that entity drawing picks from (each drawn entity names one by its
// index) and that client scripts read and change.
//
// One table for the whole process, created on first use with every style
// in its default state; the world copies the styles it draws with from it.
// Plain values, no lock: main thread only.
#pragma once

#include <cstdint>

#include "scene/actors/HighlightStyle.h"

namespace hlx {

struct HighlightStyleTable {
  static constexpr int32_t kStyleCount = 8;
  HighlightStyle styles[kStyleCount];
};

HighlightStyleTable& ProcessHighlightStyles();

}  // namespace hlx
