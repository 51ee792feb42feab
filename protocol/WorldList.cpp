/*
 * Collects the fragments of the world list, decodes them into the table of worlds, and keeps the
 * server records for the lobby and for the current and previous world. AddFragment gathers bytes
 * until the last fragment, and DecodeCollected then reads everything into locals before
 * ReplaceTable commits it. The counts are matched to worlds by id, so they are applied after the
 * table is in place. The server records are made once and afterwards updated in place, so whoever
 * shares one sees the new values.
 */
#include "protocol/WorldList.h"

#include <algorithm>
#include <cstring>

namespace hlx {

bool WorldList::AddFragment(bool last, const uint8_t* bytes, uint64_t count, int64_t nowMs) {
  // No capacity means no list is being collected; the Reset after the last fragment brings the
  // next list back here.
  if (fragments.Capacity() == 0) {
    fragments.Resize(kFragmentCapacity);
    fragmentPosition = 0;
  }
  // The position never passes the capacity, so this cannot wrap. At position 19500 a fragment of
  // 800 bytes gives 500 and the other 300 are dropped.
  const uint64_t room = kFragmentCapacity - fragmentPosition;
  const uint64_t taken = std::min(count, room);
  if (taken > 0) std::memcpy(fragments.Data() + fragmentPosition, bytes, taken);
  fragmentPosition += taken;
  if (!last) return true;
  DecodeCollected();
  pending = false;
  decodeTimeMs = nowMs;
  fragments.Reset();
  fragmentPosition = 0;
  return lastDecodeOk;
}

void WorldList::DecodeCollected() {
  lastDecodeOk = true;
  // Only the collected bytes are readable: a buffer of exactly that length.
  ByteBuffer collected;
  if (fragmentPosition > 0) {
    collected.Resize(fragmentPosition);
    std::memcpy(collected.Data(), fragments.Data(), fragmentPosition);
  }
  // Byte 0 must be 2 for anything to be read, and byte 1 tells whether a full table precedes the
  // counts. Data that is shorter or starts otherwise changes no world and still counts as decoded.
  if (fragmentPosition >= 2 && collected.Data()[0] == 2) {
    collected.SetPosition(2);
    // The table and its counts are read whole before anything is replaced.
    std::map<int32_t, WorldEntry> table;
    const bool full = collected.Data()[1] == 1;
    if (full && !ReadTable(collected, table)) {
      lastDecodeOk = false;
    } else {
      // One count follows per world: of the table just read, or of the current one when the packet
      // brings counts alone.
      std::map<int32_t, WorldEntry>& target = full ? table : worlds;
      std::vector<std::pair<int32_t, int32_t>> counts;
      counts.reserve(target.size());
      for (size_t i = 0; i < target.size(); ++i) {
        const int32_t id = collected.ReadSmart();
        const uint16_t value = collected.ReadUInt16();
        counts.emplace_back(id, value == 65535 ? -1 : value);
      }
      if (collected.Failed()) {
        lastDecodeOk = false;
      } else {
        if (full) ReplaceTable(std::move(table));
        for (const auto& [id, value] : counts) {
          // Ids without a world are skipped, so a count never creates an entry.
          auto it = worlds.find(id);
          if (it != worlds.end()) it->second.count = value;
        }
      }
    }
  }
  // The pointers refer to entries inside worlds, so they are rebuilt after the table may have been
  // replaced; the map's order gives ascending ids.
  sortedWorlds.clear();
  sortedWorlds.reserve(worlds.size());
  if (valid) {
    for (const auto& [id, entry] : worlds) sortedWorlds.push_back(&entry);
  }
}

bool WorldList::ReadTable(ByteBuffer& buffer, std::map<int32_t, WorldEntry>& table) {
  // Example: a count of 100 is refused when fewer than 800 bytes remain.
  const uint16_t count = buffer.ReadSmart();
  // Every world takes at least 8 bytes: never allocate for more than the data holds.
  if (buffer.Failed() || uint64_t{count} * 8 > buffer.Remaining()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    WorldEntry entry;
    entry.id = buffer.ReadSmart();
    entry.flags = buffer.ReadUInt32();
    entry.location = buffer.ReadUInt8();
    buffer.ReadGameString(entry.activity);
    buffer.ReadGameString(entry.host);
    if (buffer.Failed()) return false;
    // A repeated id overwrites the earlier entry.
    table[entry.id] = std::move(entry);
  }
  return true;
}

void WorldList::ReplaceTable(std::map<int32_t, WorldEntry> table) {
  // The pings measured so far stay with their worlds.
  for (auto& [id, entry] : table) {
    // Find searches the old worlds, so this must run before the table is assigned. A world with a
    // new id keeps the unknown ping of -1.
    if (const WorldEntry* old = Find(id)) entry.ping = old->ping;
  }
  worlds = std::move(table);
  valid = true;
  // An empty table gives 0 and -1, so a loop from lowest to highest runs zero times.
  lowestId = worlds.empty() ? 0 : worlds.begin()->first;
  highestId = worlds.empty() ? -1 : worlds.rbegin()->first;
}

bool WorldList::DecodeFull(ByteBuffer& buffer) {
  std::map<int32_t, WorldEntry> table;
  if (!ReadTable(buffer, table)) return false;
  ReplaceTable(std::move(table));
  return true;
}

const WorldEntry* WorldList::Find(int32_t id) const {
  auto it = worlds.find(id);
  return it != worlds.end() ? &it->second : nullptr;
}

void WorldList::SetLobbyServer(int32_t worldId, const String& host, uint16_t portA, uint16_t portB) {
  if (!lobbyServer) {
    lobbyServer = std::make_shared<WorldRecord>();
    lobbyServer->owner = this;
    lobbyServer->kind = 1;
    lobbyServer->useSecondPort = true;
  }
  lobbyServer->worldId = worldId;
  lobbyServer->host = host;
  lobbyServer->portA = portA;
  lobbyServer->portB = portB;
}

void WorldList::SwitchWorld(int32_t worldId, const String& host, uint16_t portA, uint16_t portB, bool flag) {
  switchFlag = flag;
  // Without a current world there is nothing to remember as the previous one.
  if (currentWorld) {
    // This is a copy, not a second reference: SetCurrentWorld writes into the current record in
    // place and would otherwise change the previous world too.
    auto previous = std::make_shared<WorldRecord>(*currentWorld);
    previous->kind = 0;
    previous->useSecondPort = true;
    previousWorld = std::move(previous);
  }
  SetCurrentWorld(worldId, host, portA, portB);
}

bool WorldList::SetCurrentWorld(int32_t worldId, const String& host, uint16_t portA, uint16_t portB) {
  // Kind and useSecondPort are set when the record is made; an existing record keeps its port
  // choice while address and id change.
  if (!currentWorld) {
    currentWorld = std::make_shared<WorldRecord>();
    currentWorld->owner = this;
    currentWorld->kind = 0;
    currentWorld->useSecondPort = true;
  }
  currentWorld->worldId = worldId;
  currentWorld->host = host;
  currentWorld->portA = portA;
  currentWorld->portB = portB;
  return true;
}

void WorldList::SetCurrentFromSelected() {
  if (!selectedWorld || selectedWorld->worldId == -1) return;
  // Copied because SetCurrentWorld takes the host by reference and writes the current record,
  // which may be the very one selected.
  const WorldRecord selected = *selectedWorld;
  SetCurrentWorld(selected.worldId, selected.host, selected.portA, selected.portB);
}

}  // namespace hlx
