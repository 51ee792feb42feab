// A hand-made font for the text tests: glyph g is `advance` pixels wide (6
// unless set), 8 rows high from row 2, cut from a 16 x 16 grid of 8 x 10
// cells on a 128 x 160 sheet; baseline 10, ascent 8, descent 2.
#pragma once

#include <memory>

#include "core/containers/SharedRef.h"
#include "text/Font.h"

namespace hlx::test {

inline SharedRef<FontMetrics> MakeMetrics(int32_t advance = 6) {
  SharedRef<FontMetrics> metrics = MakeShared<FontMetrics>();
  FontMetrics& m = *metrics;
  m.id = 7;
  for (int32_t g = 0; g < 256; ++g) {
    m.advance[static_cast<size_t>(g)] = static_cast<uint8_t>(advance);
    m.rows[static_cast<size_t>(g)] = 8;
    m.firstRow[static_cast<size_t>(g)] = 2;
    m.glyphs[static_cast<size_t>(g)] = {static_cast<int16_t>((g % 16) * 8), static_cast<int16_t>((g / 16) * 10),
                                       static_cast<int16_t>(advance), 8};
  }
  m.value1 = 128;
  m.value2 = 160;
  m.lineHeight = 10;
  m.ascent = 8;
  m.descent = 2;
  return metrics;
}

}  // namespace hlx::test
