#include "render/gl/StatePool.h"

namespace hlx {

void StatePoolItem::Reset(StatePoolItem& item) {
  item.id = -1;
  for (uint32_t& field : item.fields) field = 0;
  item.reference.reset();
}

StatePool<StatePoolItemB>& GlobalStatePoolB() {
  // A function-local static: created once, destroyed by the exit handlers.
  static StatePool<StatePoolItemB> pool;
  return pool;
}

}  // namespace hlx
