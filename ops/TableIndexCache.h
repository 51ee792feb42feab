// TableIndexCache: the decoded indexes of the client's data tables, kept for
// the row searches of client scripts.
//
// The data-table archive holds one group per table: file 0 is the table's
// own index (its rows under the int key 0 in sub-index 0), file c + 1 the
// index of column c. An index is decoded on first use and kept in one of two
// recency-ordered caches: at most 64 column indexes, keyed by
// (table << 8) | column, and at most 32 table indexes, keyed by table id;
// a full cache drops its least recently used entry. An empty, absent or
// malformed file gives no index.
//
// The cache owns the decoded indexes (shared, so a caller may keep one past
// an eviction); the file bytes belong to whoever the reader reads (the
// definition manager's data-table archive). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "definitions/types/ColumnIndex.h"

namespace hlx {

class DefinitionManager;

class TableIndexCache {
 public:
  static constexpr size_t kColumnEntries = 64;
  static constexpr size_t kTableEntries = 32;
  // File `file` of the table's group; null (or empty) when there is none.
  using FileReader = std::function<const std::vector<uint8_t>*(uint32_t table, uint32_t file)>;

  explicit TableIndexCache(FileReader reader) : reader_(std::move(reader)) {}
  // Reads the data-table archive that the manager holds in memory.
  explicit TableIndexCache(const DefinitionManager& manager);

  // The index of a column, keyed (table << 8) | column; null when none.
  std::shared_ptr<const ColumnIndex> Column(uint32_t columnKey);
  // The table's own index; null when none.
  std::shared_ptr<const ColumnIndex> Table(uint32_t table);
  void Clear();

  size_t ColumnCount() const { return columns_.entries.size(); }
  size_t TableCount() const { return tables_.entries.size(); }

 private:
  struct Entry {
    uint32_t key = 0;
    std::shared_ptr<const ColumnIndex> index;
  };
  struct Recency {
    std::list<Entry> entries;  // most recent first
    std::unordered_map<uint32_t, std::list<Entry>::iterator> byKey;
  };
  std::shared_ptr<const ColumnIndex> Find(Recency& cache, size_t capacity, uint32_t key, uint32_t table,
                                          uint32_t file);

  FileReader reader_;
  Recency columns_;
  Recency tables_;
};

}  // namespace hlx
