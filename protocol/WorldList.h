// WorldList and WorldRecord: the game worlds with a count per world, and the
// server records the logins connect to.
//
// The world list is filled by three server packets: the list arrives in
// fragments collected in a 20000-byte buffer and decoded when the last one
// arrives (packet 194); packet 170 sets the lobby server record; packet 179
// sets the current world record, keeps the old one as the previous world and
// moves the client into the world-switch state 37. The records are shared
// references so that a login step may keep one while a packet replaces the
// list's own. Bounds: the collected fragments are cut at 20000 bytes; the
// world table is read through a bounded reader and a malformed table leaves
// the previous one in place. The world pings (UpdateWorldPings) resolve the
// worlds' hosts and measure them on threads of the list's own resolver and
// ping service; the list only reads their tables. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/text/String.h"

namespace hlx {

class WorldList;
class HostResolver;
class PingService;

struct WorldRecord {
  WorldList* owner = nullptr;
  int32_t worldId = -1;
  int32_t kind = 0;           // 1: made by the lobby-server packet, 0 otherwise
  String host;
  uint16_t portA = 0;
  uint16_t portB = 0;
  bool useSecondPort = true;  // the login connects to port B while set; its retries toggle it

  uint16_t CurrentPort() const { return useSecondPort ? portB : portA; }
};

struct WorldEntry {
  int32_t id = 0;
  uint32_t flags = 0;
  int32_t location = 0;
  String activity;
  String host;
  int32_t count = 0;  // players; -1 when the server sends 65535
  int32_t ping = -1;  // milliseconds, -1 unknown
};

class WorldList {
 public:
  static constexpr uint64_t kFragmentCapacity = 20000;

  // One fragment (packet 194): the last flag, then the fragment's bytes. The
  // collected list is decoded when the flag is 1. False for a malformed list
  // (the previous table stays; the fragments are released all the same).
  bool AddFragment(bool last, const uint8_t* bytes, uint64_t count, int64_t nowMs);

  // The full world table: a count as a smart value, then per world its smart
  // id, 32-bit flags, a location byte, the activity text and the host text.
  // Replaces the table only when the whole table reads.
  bool DecodeFull(ByteBuffer& buffer);

  // Packet 170: updates the lobby server record or makes one (kind 1).
  void SetLobbyServer(int32_t worldId, const String& host, uint16_t portA, uint16_t portB);
  // Packet 179's records: the current world is copied to the previous one,
  // then updated (or made, kind 0).
  void SwitchWorld(int32_t worldId, const String& host, uint16_t portA, uint16_t portB, bool switchFlag);

  const WorldEntry* Find(int32_t id) const;

  // The current world record takes these values (made, with its second-port
  // flag set, when there is none).
  bool SetCurrentWorld(int32_t worldId, const String& host, uint16_t portA, uint16_t portB);
  // The selected world becomes the current one; nothing when its id is -1.
  void SetCurrentFromSelected();
  // Drops the resolver and the ping service (their threads are joined); the
  // next UpdateWorldPings starts with empty tables.
  void StopPings();

  std::map<int32_t, WorldEntry> worlds;  // by id
  int32_t lowestId = 0;
  int32_t highestId = -1;
  bool valid = false;
  std::vector<const WorldEntry*> sortedWorlds;  // ascending id
  std::shared_ptr<WorldRecord> currentWorld;
  std::shared_ptr<WorldRecord> lobbyServer;
  std::shared_ptr<WorldRecord> previousWorld;
  std::shared_ptr<WorldRecord> selectedWorld;
  bool switchFlag = false;
  bool pinging = false;  // the world pings run while set
  std::shared_ptr<HostResolver> hostResolver;
  std::shared_ptr<PingService> pingService;
  bool pending = true;
  int64_t decodeTimeMs = 0;
  uint64_t FragmentBytes() const { return fragmentPosition; }

 private:
  void DecodeCollected();
  static bool ReadTable(ByteBuffer& buffer, std::map<int32_t, WorldEntry>& table);
  void ReplaceTable(std::map<int32_t, WorldEntry> table);

  ByteBuffer fragments;
  uint64_t fragmentPosition = 0;
  bool lastDecodeOk = true;
};

}  // namespace hlx
