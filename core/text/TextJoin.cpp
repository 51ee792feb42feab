/*
 * Appends the parts in order; an empty part still gets its separators.
 */
#include "core/text/TextJoin.h"

namespace hlx {

std::string JoinWithEllipsis(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += "...";
    out += parts[i];
  }
  return out;
}

}  // namespace hlx
