/*
 * Clears pool-A items and changes their vertex source, dropping the cached vertex array once it no
 * longer matches, and holds the process-wide pool-B pool.
 */
#include "render/gl/StatePool.h"

#include <cstring>

#include "render/resources/GpuBuffer.h"

namespace hlx {

// Leaves flags alone, so kLayoutAlwaysChanged survives a reset.
void StatePoolItem::Reset(StatePoolItem& item) {
  item.id = -1;
  for (uint32_t& field : item.fields) field = 0;
  item.reference.reset();
  item.layout = nullptr;
  for (const GpuBuffer*& stream : item.streams) stream = nullptr;
  item.vertexArray.reset();
  std::memset(item.vertexArrayKey, 0, sizeof item.vertexArrayKey);
}

void StatePoolItem::SetVertexSource(StatePoolItem& item, const VertexLayout* layout, const GpuBuffer* vertexBuffer) {
  bool unchanged = (item.flags & kLayoutAlwaysChanged) == 0;
  if (unchanged) {
    // Same needs two real layouts; a null one matches only another null.
    if (layout == nullptr || item.layout == nullptr) {
      unchanged = layout == item.layout;
    } else {
      unchanged = VertexLayout::Same(*layout, *item.layout);
    }
  }
  if (!unchanged) item.vertexArray.reset();
  item.layout = layout;
  // Buffers compare by name, 0 for none: going from name 5 to 7 drops the array, while another
  // object also named 5 keeps it.
  uint32_t key[8] = {vertexBuffer != nullptr ? vertexBuffer->name : 0u, 0, 0, 0, 0, 0, 0, 0};
  item.streams[0] = vertexBuffer;
  if (std::memcmp(key, item.vertexArrayKey, sizeof key) != 0) {
    item.vertexArray.reset();
    std::memcpy(item.vertexArrayKey, key, sizeof key);
  }
}

StatePool<StatePoolItemB>& GlobalStatePoolB() {
  // A function-local static: created once, destroyed by the exit handlers.
  static StatePool<StatePoolItemB> pool;
  return pool;
}

}  // namespace hlx
