// AssetPreloadList: the 64-bit asset entries the client preloads, remembered
// from one run to the next as one binary record under the key "PreloadList"
// of the "ObjCache" store.
//
// Record: format byte 3, version byte 4, a big-endian 16-bit count n, then
// n entries of 8 bytes in the machine's (little-endian) order. OnRecordLoaded
// appends what a record holds to the entries already there; a record of
// another format or version, or one shorter than its count announces, is
// ignored whole. At most the capacity of the entry storage (kInlineCapacity until it grows)
// is read from one record.
// The list owns its entries; main thread only (the store node calls back there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

class AssetPreloadList {
 public:
  static constexpr const char* kRecordKey = "PreloadList";
  static constexpr const char* kStoreName = "ObjCache";
  static constexpr uint8_t kFormat = 3;
  static constexpr uint8_t kVersion = 4;
  static constexpr size_t kInlineCapacity = 1536;

  AssetPreloadList() { entries.reserve(kInlineCapacity); }

  // False when the value was ignored.
  bool OnRecordLoaded(const uint8_t* value, uint64_t length);

  std::vector<uint64_t> entries;
};

}  // namespace hlx
