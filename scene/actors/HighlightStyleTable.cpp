#include "scene/actors/HighlightStyleTable.h"

namespace hlx {

HighlightStyleTable& ProcessHighlightStyles() {
  static HighlightStyleTable table;
  return table;
}

}  // namespace hlx
