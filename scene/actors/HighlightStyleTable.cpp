/*
 * Fills the shared style table with its starting values and hands out the one instance, so a
 * change made through the returned reference is seen by every later caller.
 */
#include "scene/actors/HighlightStyleTable.h"

namespace hlx {

HighlightStyleTable::HighlightStyleTable() {
  struct Start {
    int32_t mode;
    float width;
    float colour[3];
  };
  static constexpr Start kStart[kStyleCount] = {
      {2, 0.0f, {0.08f, 0.17f, 0.22f}},  {0, 4.0f, {0.0f, 0.7f, 0.35f}},    {0, 4.0f, {0.45f, 0.45f, 0.6f}},
      {0, 4.0f, {0.94f, 0.78f, 0.0f}},   {0, 4.0f, {0.77f, 0.05f, 0.086f}}, {0, 4.0f, {0.075f, 0.91f, 0.86f}},
      {0, 6.0f, {0.88f, 0.65f, 0.35f}},  {0, 6.0f, {0.94f, 0.78f, 0.0f}},
  };
  for (int32_t i = 0; i < kStyleCount; ++i) {
    styles[i].mode = kStart[i].mode;
    styles[i].width = kStart[i].width;
    // Both tints start out equal; the remaining field, fourth, keeps its default of 0.
    for (int k = 0; k < 3; ++k) styles[i].colour[k] = styles[i].secondColour[k] = kStart[i].colour[k];
  }
}

HighlightStyleTable& ProcessHighlightStyles() {
  static HighlightStyleTable table;
  return table;
}

}  // namespace hlx
