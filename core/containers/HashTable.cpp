#include "core/containers/HashTable.h"

namespace hlx {

void** SharedEmptyBuckets() {
  // Only ever read: the insertion that would write into it grows the table first.
  static void* buckets[2] = {nullptr, HashEndMarker()};
  return buckets;
}

}  // namespace hlx
