/*
 * Keeps decoded groups in a hash table threaded with a doubly linked use order, and hands out
 * whole groups or single files from it. Insert and Lookup both stamp a node with the current tick
 * and put it at the newest end, so the list stays sorted by lastUse; Age relies on that to stop at
 * the first young node. Single removals go through Remove, which keeps table, list and byte count
 * in step, while Clear resets the three together. ExtractFile goes through Lookup, so an entry is
 * checked against the reference table before a file is taken.
 */
#include "cache/DecodedGroupCache.h"

#include <cstring>

#include "cache/GroupUnpack.h"
#include "cache/ReferenceTable.h"

namespace hlx {

void DecodedGroupCache::Unlink(Node* node) {
  Slot& slot = node->value;
  if (slot.older != nullptr) {
    slot.older->value.newer = slot.newer;
  } else {
    oldest_ = slot.newer;
  }
  if (slot.newer != nullptr) {
    slot.newer->value.older = slot.older;
  } else {
    newest_ = slot.older;
  }
  slot.older = nullptr;
  slot.newer = nullptr;
}

void DecodedGroupCache::Append(Node* node) {
  node->value.older = newest_;
  node->value.newer = nullptr;
  if (newest_ != nullptr) {
    newest_->value.newer = node;
  } else {
    oldest_ = node;
  }
  newest_ = node;
}

// The node has to be unlinked before the erase ends its life; a caller that walks the list reads
// the neighbour first, as Age does.
void DecodedGroupCache::Remove(Node* node) {
  if (budgetEnabled_ != 0) bytesLeft_ += node->value.size;
  Unlink(node);
  table_.Erase(node->key);
}

void DecodedGroupCache::Insert(int32_t archive, int32_t group, int32_t version, int32_t crc,
                               const SharedByteArray& data) {
  SharedRef<DecodedGroup> entry = DecodedGroupPool::Acquire();
  if (!entry) return;
  entry->version = version;
  entry->crc = crc;
  entry->data = data;
  const int32_t key = GroupKey(archive, group);
  // An older entry under this key leaves first, so its bytes are back before the new size is
  // charged.
  Erase(key);
  const uint64_t length = data ? data->Capacity() : 0;
  const uint32_t size = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(length);
  if (budgetEnabled_ != 0) {
    // With 67108864 bytes left, a group of 70000000 gives -2891136; the loop then empties the list
    // and stops at the null oldest_. The new node is linked only after the loop, so it cannot
    // evict itself.
    bytesLeft_ -= size;
    // Evict from the least recently used end; a group larger than the whole
    // budget ends up alone.
    while (bytesLeft_ < 0 && oldest_ != nullptr) Remove(oldest_);
  }
  typename Table::InsertResult inserted = table_.FindOrInsert(NodeKey(key));
  Node* node = inserted.node;
  node->value.entry = std::move(entry);
  node->value.key32 = static_cast<uint32_t>(key);
  node->value.size = size;
  node->value.lastUse = tickCount_;
  Append(node);
}

void DecodedGroupCache::Erase(int32_t key) {
  auto it = table_.Find(NodeKey(key));
  if (it == table_.end()) return;
  Remove(it.GetNode());
}

void DecodedGroupCache::Age() {
  ++tickCount_;
  Node* node = oldest_;
  // With the limit at 1024, a node last used at tick 10 first qualifies at tick 1034. A node still
  // held elsewhere is passed over and tested again on the next tick.
  while (node != nullptr && tickCount_ - node->value.lastUse >= static_cast<uint64_t>(ageLimit_)) {
    Node* newer = node->value.newer;
    const SharedRef<DecodedGroup>& entry = node->value.entry;
    // Nobody else holds the entry or its data: a loader that took the file
    // keeps it alive.
    const bool alone = entry.UseCount() == 1 && (!entry->data || entry->data.UseCount() == 1);
    if (alone) Remove(node);
    node = newer;
  }
}

void DecodedGroupCache::Clear() {
  table_.Clear();
  oldest_ = nullptr;
  newest_ = nullptr;
  bytesLeft_ = budget_;
}

SharedRef<DecodedGroup> DecodedGroupCache::Lookup(int32_t archive, int32_t group, const ReferenceTable& table) {
  auto it = table_.Find(NodeKey(GroupKey(archive, group)));
  if (it == table_.end()) return SharedRef<DecodedGroup>();
  Node* node = it.GetNode();
  Unlink(node);
  Append(node);
  node->value.lastUse = tickCount_;
  const DecodedGroup& entry = *node->value.entry;
  if (entry.version != table.GroupVersion(group) || entry.crc != table.GroupCrc(group)) {
    Remove(node);
    return SharedRef<DecodedGroup>();
  }
  return node->value.entry;
}

const AssetStatus& DecodedGroupCache::ExtractFile(SharedByteArray& output, int32_t archive, int32_t group,
                                                  uint32_t file, const ReferenceTable& table, bool releaseAfter) {
  SharedRef<DecodedGroup> entry = Lookup(archive, group, table);
  if (!entry) return kAssetPending;
  if (!entry->data) return kAssetFailed;
  entry->data->SetPosition(0);
  if (table.GroupFileCount(group) == 1) {
    output = entry->data;
    if (releaseAfter) Erase(GroupKey(archive, group));
    return kAssetDone;
  }
  const uint32_t index = table.FileIndex(static_cast<uint32_t>(group), file);
  uint32_t start = 0;
  uint32_t end = 0;
  if (!UnpackedGroup::FileBounds(*entry->data, index, start, end)) return kAssetFailed;
  uint32_t size = end - start;
  SharedByteArray copy = MakeSharedByteArray(size);
  if (!copy) return kAssetPending;
  if (size != 0) std::memcpy(copy->Data(), entry->data->Data() + start, size);
  copy->SetPosition(0);
  output = std::move(copy);
  return kAssetDone;
}

}  // namespace hlx
