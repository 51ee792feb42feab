/*
 * Converts a loaded block's rectangle from square-local to world tiles and appends it.
 */
#include "world/update/LoadedRegionList.h"

#include "world/update/LocationBlock.h"

namespace hlx {

void LoadedRegionList::Add(const LocationBlock& block) {
  if (records.size() == records.capacity()) records.reserve(records.capacity() == 0 ? 1 : records.capacity() * 2);
  LoadedRegion r;
  // Square 50 with first tile 8 gives 3208.
  r.x = block.squareX * 64 + block.x0;
  r.z = block.squareY * 64 + block.y0;
  r.width = block.x1 - block.x0;
  r.height = block.y1 - block.y0;
  records.push_back(r);
}

}  // namespace hlx
