/*
 * Turns a snapshot payload into records that can be looked up by key. Everything is first read
 * into local staging; only after the last read succeeds are the groups, header values and entries
 * written to the table. A written record carries its own copy of its group's id and name, so its
 * reader need not go back to the group list.
 */
#include "protocol/EntryTable.h"

#include "core/buffer/ByteBuffer.h"
#include "core/text/String.h"

namespace hlx {

namespace {

// The smallest bytes a group (id, flag) and an entry (key, group index,
// value, kind 0, two flags) take, for the count checks.
constexpr uint64_t kEntryTableMinGroupBytes = 2;
constexpr uint64_t kEntryTableMinEntryBytes = 9;

void ReadEntryTableText(ByteBuffer& payload, std::string& out) {
  HeapString text;
  payload.ReadOptionalString(text);
  out.assign(text.View());
}

struct EntryTableStagedEntry {
  int32_t key = 0;
  int32_t groupIndex = 0;
  uint32_t value = 0;
  int32_t kind = 0;
  std::string text1, text2, text3;
};

}  // namespace

bool EntryTable::DecodeSnapshot(ByteBuffer& payload) {
  const uint16_t groupCount = payload.ReadSmart();
  // The minimum is a uint64_t, so the product cannot overflow: a count of 300 needs at least 600
  // bytes left.
  if (payload.Failed() || groupCount * kEntryTableMinGroupBytes > payload.Remaining()) return false;
  std::vector<EntryGroup> stagedGroups(groupCount);
  for (EntryGroup& group : stagedGroups) {
    group.id = payload.ReadSmart();
    ReadEntryTableText(payload, group.name);
  }
  const uint16_t stagedBase = payload.ReadSmart();
  const uint16_t stagedSecond = payload.ReadSmart();
  const uint16_t stagedCount = payload.ReadSmart();
  if (payload.Failed() || stagedCount * kEntryTableMinEntryBytes > payload.Remaining()) return false;
  std::vector<EntryTableStagedEntry> staged(stagedCount);
  for (EntryTableStagedEntry& e : staged) {
    e.key = payload.ReadSmart();
    e.groupIndex = payload.ReadUInt8();
    e.value = payload.ReadUInt32();
    e.kind = payload.ReadSmart();
    // With kind 0 the wire has no flag byte for text 1; reading one would take text 2's flag and
    // shift every later field.
    if (e.kind != 0) ReadEntryTableText(payload, e.text1);
    ReadEntryTableText(payload, e.text2);
    ReadEntryTableText(payload, e.text3);
    if (payload.Failed()) return false;
    // A group the snapshot does not have would leave the entry's group copy undefined.
    if (e.groupIndex >= groupCount) return false;
  }
  const uint32_t stagedTrailer = payload.ReadUInt32();
  if (payload.Failed()) return false;

  // The groups and base are set before the loop because it reads both.
  groups = std::move(stagedGroups);
  base = stagedBase;
  secondValue = stagedSecond;
  entryCount = stagedCount;
  for (EntryTableStagedEntry& e : staged) {
    // A known key reuses its record, and a key sent twice keeps the later entry while entryCount
    // counts both.
    auto [it, inserted] = entries.try_emplace(e.key);
    EntryRecord& record = it->second;
    record.key = e.key;
    record.groupIndex = e.groupIndex;
    record.groupId = groups[e.groupIndex].id;
    record.groupName = groups[e.groupIndex].name;
    record.value = e.value;
    record.kind = e.kind;
    record.text1 = std::move(e.text1);
    record.displayKey = e.key + base;
    record.text2 = std::move(e.text2);
    record.text3 = std::move(e.text3);
    record.reserved1 = -1;
    record.reserved2 = 0;
  }
  trailer = stagedTrailer;
  decoded = true;
  return true;
}

const EntryRecord* EntryTable::Find(int32_t key) const {
  auto it = entries.find(key);
  // Points into the map: rehashing leaves it valid, and a later snapshot with this key rewrites
  // the record in place.
  return it != entries.end() ? &it->second : nullptr;
}

}  // namespace hlx
