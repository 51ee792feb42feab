#include "cache/SharedByteArray.h"

namespace hlx {

SharedByteArray MakeSharedByteArray(const uint32_t& size) {
  SharedByteArray array = LargeBlockPool::Acquire();
  if (array && size != 0) {
    // A fresh buffer has no storage: the first Resize allocates, the second
    // (same size) clears it.
    array->Resize(size);
    array->Resize(size);
  }
  return array;
}

}  // namespace hlx
