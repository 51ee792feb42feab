// HighlightStyleTable: the process-wide table of the eight entity highlight
// styles that entity drawing picks from (each drawn entity names one by its
// index) and that client scripts read and change.
//
// One table for the whole process, created on first use with the styles'
// starting values (category 0 always outlined, the others off until a
// script turns them on); the world copies the styles it draws with from it
// and the pointer picking's stamp reads each category's mode from it.
// Plain values, no lock: main thread only.
#pragma once

#include <cstdint>

#include "scene/actors/HighlightStyle.h"

namespace hlx {

struct HighlightStyleTable {
  static constexpr int32_t kStyleCount = 8;
  HighlightStyleTable();
  // The mode of a category (category 0's for one outside the table).
  int32_t ModeOf(int32_t category) const {
    return styles[category >= 0 && category < kStyleCount ? category : 0].mode;
  }
  HighlightStyle styles[kStyleCount];
};

HighlightStyleTable& ProcessHighlightStyles();

}  // namespace hlx
