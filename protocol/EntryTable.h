// EntryTable: a keyed table the game protocol keeps from server packets --
// a list of named groups and a map of entries, each entry in one group with
// a value, a kind and up to three texts -- and the decoder of its full
// snapshot (the payload after the two leading bytes 2 and 1 that the packet
// decoder consumes).
//
// Snapshot wire form (big-endian): group count (smart), per group its id
// (smart) and an optional name; base, second value and entry count (smarts);
// per entry its key (smart), group index (byte), value (uint32), kind
// (smart), text 1 (optional, only when kind is not 0), texts 2 and 3
// (optional); the trailer (uint32). An optional text is a flag byte, 0
// followed by a zero-terminated game-charset text, any other value none.
//
// Bounds: the snapshot comes from the server, so it is read whole into a
// staging copy first; counts are checked against the bytes left before
// storage is taken, and a group index at or beyond the group count, or a
// payload that ends early, rejects the snapshot with the table unchanged.
// Entries absent from a snapshot stay as they were.
//
// Ownership: the table owns its groups and entries by value. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace hlx {

class ByteBuffer;

struct EntryGroup {
  int32_t id = -1;
  std::string name;
};

struct EntryRecord {
  int32_t key = 0;
  int32_t groupIndex = -1;
  int32_t groupId = -1;
  std::string groupName;
  uint32_t value = 0;
  int32_t kind = -1;
  std::string text1;  // only when kind is not 0
  int32_t displayKey = 0;  // key + base
  std::string text2;
  std::string text3;
  int32_t reserved1 = -1;
  int32_t reserved2 = 0;
};

class EntryTable {
 public:
  // The two bytes a snapshot payload starts with.
  static constexpr uint8_t kSnapshotLead[2] = {2, 1};

  // Decodes one snapshot from the buffer's position; false (table
  // unchanged) when the payload is malformed.
  bool DecodeSnapshot(ByteBuffer& payload);

  const EntryRecord* Find(int32_t key) const;

  std::unordered_map<int32_t, EntryRecord> entries;
  int32_t base = 0;
  int32_t secondValue = 0;
  int32_t entryCount = 0;
  std::vector<EntryGroup> groups;
  uint32_t trailer = 0;
  bool decoded = false;
};

}  // namespace hlx
