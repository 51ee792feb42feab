/*
 * Serves decoded table indexes from two least-recently-used caches. Column and Table turn their
 * argument into a key and a file position, and both go through Find, which returns a cached index
 * or reads, decodes and stores one.
 */
#include "ops/TableIndexCache.h"

#include "core/buffer/ByteBuffer.h"
#include "definitions/DefinitionManager.h"

namespace hlx {

// The reader captures the manager by reference, so the manager must outlive this cache.
TableIndexCache::TableIndexCache(const DefinitionManager& manager)
    : reader_([&manager](uint32_t table, uint32_t file) -> const std::vector<uint8_t>* {
        const FilePreloader::FileTable& groups = manager.TableArchive();
        if (table >= groups.size() || file >= groups[table].size()) return nullptr;
        return &groups[table][file];
      }) {}

// Key 0x1203 means table 0x12, column 3, and so file 4, as file 0 is the table's own index.
std::shared_ptr<const ColumnIndex> TableIndexCache::Column(uint32_t columnKey) {
  return Find(columns_, kColumnEntries, columnKey, columnKey >> 8, (columnKey & 0xFFu) + 1);
}

std::shared_ptr<const ColumnIndex> TableIndexCache::Table(uint32_t table) {
  return Find(tables_, kTableEntries, table, table, 0);
}

void TableIndexCache::Clear() {
  columns_ = Recency{};
  tables_ = Recency{};
}

std::shared_ptr<const ColumnIndex> TableIndexCache::Find(Recency& cache, size_t capacity, uint32_t key,
                                                         uint32_t table, uint32_t file) {
  if (auto found = cache.byKey.find(key); found != cache.byKey.end()) {
    // splice moves the list node without invalidating iterators, so the one stored in byKey stays
    // right.
    cache.entries.splice(cache.entries.begin(), cache.entries, found->second);
    return found->second->index;
  }
  const std::vector<uint8_t>* bytes = reader_ ? reader_(table, file) : nullptr;
  if (bytes == nullptr || bytes->empty()) return nullptr;
  auto index = std::make_shared<ColumnIndex>();
  ByteBuffer buffer;
  buffer.Assign(bytes->data(), bytes->size());
  // Decoding comes before eviction, so a malformed file pushes nothing out. Failures are not
  // remembered, and the next call reads again.
  if (!index->Decode(buffer)) return nullptr;
  while (cache.entries.size() >= capacity) {
    // The key is read from the last entry, so the map goes first and the list second.
    cache.byKey.erase(cache.entries.back().key);
    cache.entries.pop_back();
  }
  cache.entries.push_front(Entry{key, std::move(index)});
  cache.byKey[key] = cache.entries.begin();
  return cache.entries.front().index;
}

}  // namespace hlx
