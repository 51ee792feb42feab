// Decoders of the entity packets: the NPC update (7) and the player update
// (1) with their update blocks, the map-region rebuild (48) and map area
// (92) with the player list's first positions, and the small packets that
// touch single actors (23, 91, 136, 141, 168, 51, 122, 104).
//
// Every decoder reads its whole payload first, checking each index against
// its table (NPC local list of 1024, player slots 1-2047, effect slots 0-4,
// override slots 0-7, speed selectors 0-4, definition ids of 15 bits), and
// only then changes the scene: a malformed packet is dropped whole.
#include <bitset>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/containers/HashTable.h"
#include "protocol/EntityBlocks.h"
#include "protocol/EntityPackets.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ProtocolReaders.h"
#include "scene/actors/EntityTables.h"

namespace hlx {
namespace {

using Status = const PacketStatus&;

// A player update's deferred change: a callable of a pointer and a few
// values, held in place (a crowd's moves are dozens a tick, and a
// std::function takes a heap block for more than two of them), run once
// every record of the packet was read.
class PlayerOp {
 public:
  // The lambda without captures turns into a plain function pointer that knows F, so the type is
  // forgotten without a virtual call or a heap block. It calls through a const F, so a mutable
  // lambda will not compile here.
  template <typename F>
  PlayerOp(F f) : run_([](const void* held) { (*static_cast<const F*>(held))(); }) {  // NOLINT: made from its callable
    // Trivial copying lets a growing vector move a PlayerOp as plain bytes, and trivial
    // destruction is why the class needs no destructor. A capture that owns something, such as a
    // SharedRef or a vector, is refused here at compile time.
    static_assert(sizeof(F) <= kRoom && alignof(F) <= alignof(std::max_align_t) &&
                      std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                  "a player change holds a few plain values");
    new (room_) F(f);
  }
  void operator()() const { run_(room_); }

 private:
  // The widest capture in use, the tile-offset move in LocalRecord, holds a pointer and seven
  // small values and fits. A change that captures more has to raise this room or the assertion
  // stops the build.
  static constexpr size_t kRoom = 48;
  alignas(std::max_align_t) unsigned char room_[kRoom];
  void (*run_)(const void*);
};
constexpr float kPi = 3.14159265358979f;
// Tile offsets of the eight NPC directions, read in pairs with kDirZ: direction 0 is (0, 1),
// direction 2 is (1, 0), direction 5 is (-1, -1).
constexpr int32_t kDirX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t kDirZ[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// The eight neighbours row by row from low z, the centre left out. Both a player's one-tile step
// and a move to a neighbouring region use this order, which differs from the NPC directions above.
constexpr int32_t kRing1[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
// The sixteen tiles on the border of a 5 by 5 square, row by row from low z: what a two-tile
// player move can reach. A 4-bit code indexes it, so no range check is needed.
constexpr int32_t kRing2[16][2] = {{-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {-2, -1}, {2, -1}, {-2, 0},
                                   {2, 0},   {-2, 1},  {2, 1},  {-2, 2}, {-1, 2}, {0, 2},  {1, 2},  {2, 2}};
// The straight first steps of a player move that passes through a neighbouring tile on its way; a
// 2-bit code picks one.
constexpr int32_t kFirstStep[4][2] = {{0, 1}, {-1, 0}, {1, 0}, {0, -1}};

// Speeds are kept one below their MoveKind index, so -1 to 2 become indices 0 to 3.
const MoveKind* KindOf(int32_t speed) { return MoveKind::FromIndex(speed + 1); }

// The lists an update decoder fills anew with each packet are kept from
// packet to packet for their room: a crowd's updates come every tick. A
// decoder takes them for the packet and hands them back emptied; one run
// inside another (none does) would find them taken and start lists of its
// own. Main thread only, as the decoders are.
template <typename Lists>
class KeptLists {
 public:
  KeptLists() { std::swap(lists_, Kept()); }
  // Runs on the early returns of a refused packet too, so half-read lists are emptied as well.
  // Clearing comes before the swap, which keeps operations of one packet from being found by the
  // next.
  ~KeptLists() {
    lists_.Clear();
    std::swap(lists_, Kept());
  }
  KeptLists(const KeptLists&) = delete;
  KeptLists& operator=(const KeptLists&) = delete;
  Lists& operator*() { return lists_; }

 private:
  static Lists& Kept() {
    static thread_local Lists kept;
    return kept;
  }
  Lists lists_;
};

// Each listed actor's block operations, its list cleared but kept when the
// packet is done; `count` of them are made ready, empty.
void ReadyBlockOps(std::vector<std::vector<ActorOp>>& blockOps, size_t count) {
  // The outer list grows but is not shrunk: shrinking would free the inner lists and the room they
  // keep. Entries past the count stay empty, so callers go by the length of their block list and
  // not by this one's.
  if (blockOps.size() < count) blockOps.resize(count);
}
void ClearBlockOps(std::vector<std::vector<ActorOp>>& blockOps) {
  for (std::vector<ActorOp>& ops : blockOps) ops.clear();
}

struct NpcTileStep {
  uint32_t direction;
  int32_t speed;
};
// Movement of an NPC that stays on the local list. An entry with no steps still matters, because
// applying it stamps the actor as updated in this packet.
struct NpcWalked {
  int32_t index;
  NpcTileStep steps[2];
  int32_t stepCount;
};
// An NPC the packet puts on the list. The offsets dx and dz are signed tile distances from the
// local player's tile; `created` records, as judged while reading, that no existing actor will be
// there to take the entry.
struct NpcAdded {
  int32_t index, level, dx, definition, facing, dz;
  bool jump, created;
};
struct NpcUpdateLists {
  std::vector<NpcWalked> walked;
  std::vector<int32_t> removal;
  std::vector<int32_t> blockList;
  std::vector<NpcAdded> added;
  std::vector<int32_t> newLocal;
  std::vector<std::vector<ActorOp>> blockOps;
  // Clears the lists without freeing them. A list added to this struct has to be cleared here too,
  // or its old entries would turn up in the next packet.
  void Clear() {
    walked.clear();
    removal.clear();
    blockList.clear();
    added.clear();
    newLocal.clear();
    ClearBlockOps(blockOps);
  }
};

// One step to the neighbouring tile in direction 0-7 (0 is +z, then clockwise),
// from the end of the actor's path; another direction queues the path end itself.
void QueueEntityStep(Actor& actor, uint32_t direction, int32_t speed) {
  // The step starts where the queued path ends and not where the actor is now, so two steps of one
  // packet chain into a two-tile walk. One tile is 512 units.
  const Step end = actor.GetLastStepPosition();
  const MoveKind* kind = KindOf(speed);
  const int32_t dx = direction < 8 ? kDirX[direction] : 0;
  const int32_t dz = direction < 8 ? kDirZ[direction] : 0;
  actor.QueueStep(Step{end.level, end.x + static_cast<float>(dx * 512), end.y, end.z + static_cast<float>(dz * 512), kind},
                  kind, true);
}

// Asking for no bits gives 0 without touching the reader; an NPC offset width of 0 is accepted and
// comes through here.
uint32_t Bits(BitReader& bits, int n) { return n <= 0 ? 0 : bits.ReadBits(n); }

// Reads the low n bits as two's complement. With n = 5, 15 stays 15, 16 becomes -16 and 31 becomes
// -1. The value must have no bits set above n, and callers keep n at 30 or less, so the shifts
// stay in range.
int32_t SignExtend(uint32_t v, int n) {
  if (n <= 0) return 0;
  return v >= (1u << (n - 1)) ? static_cast<int32_t>(v) - static_cast<int32_t>(1u << n) : static_cast<int32_t>(v);
}

// Takes a facing in eighths of a turn, wraps the angle to within half a turn of zero, then turns
// it by half a turn. Facing 0 gives pi, 2 gives -pi/2, 4 gives 0 and 6 gives pi/2.
float FacingAngle(uint32_t facing) {
  double a = facing * (kPi / 4.0);
  while (a > kPi) a -= 6.283185307;
  while (a <= -kPi) a += 6.283185307;
  return static_cast<float>(a > 0 ? a - kPi : a + kPi);
}

// The context holds a reference to the entity world and copies of the tick and model generation as
// they stand now, so it is built afresh for a packet and must not outlive its handler. Without a
// local player the index is -1 and the record pointer null.
BlockContext MakeContext(ProtocolClient& client) {
  BlockContext c{client.entities};
  c.tick = client.entities.tick;
  c.generation = client.entities.objects.modelGeneration;
  c.chat = &client.gameState.chat;
  c.localPlayerIndex = client.localPlayer ? client.localPlayer->playerIndex : -1;
  c.localPlayer = client.localPlayer.get();
  c.host = &client.host;
  return c;
}

// The tile new NPCs are placed relative to: the local player's path end or tile.
void LocalBaseTile(ProtocolClient& client, int32_t& bx, int32_t& bz) {
  // Zero is the answer when there is no local player or no actor for it; the caller then treats
  // the offsets as absolute tiles.
  bx = 0;
  bz = 0;
  EntityWorld& w = client.entities;
  if (!client.localPlayer || w.players == nullptr) return;
  const SharedRef<PlayerActor>& local = w.players->Find(client.localPlayer->playerIndex);
  if (!local) return;
  // The path end is preferred over the present position, since an actor still walking lags behind
  // the tile the path leads to.
  if (local->steps && local->steps->Count() != 0) {
    const Step end = local->GetLastStepPosition();
    // Path positions are actor centres, so half the size is taken off to reach the low corner
    // tile. At tile 3200 a size 1 actor stands at 3200.5 and a size 2 actor at 3201; both come out
    // as 3200.
    bx = static_cast<int32_t>(end.x / 512.0f - static_cast<float>(local->size / 2));
    bz = static_cast<int32_t>(end.z / 512.0f - static_cast<float>(local->size / 2));
  } else {
    const TileCoord tile = local->GetTileCoord(false);
    bx = tile.x;
    bz = tile.z;
  }
}

// ---- NPC update (7) ----

namespace {

// The NPCs a packet adds, by index: the definition each one's update block is
// read with. Its nodes and buckets live in the entity world's storage.
using AddedNpcTable = HashTable<int32_t, int32_t, IntegerKeyHash, BufferHashAlloc>;
constexpr uint64_t kAddedNpcNodeBytes = AddedNpcTable::kBufferNodes * sizeof(AddedNpcTable::Node) + 8;
// Room for the buckets of a full local list (the next prime above 1024) and the end marker.
constexpr uint64_t kAddedNpcBucketSlots = 1032;

// Allocated on first use and kept by the world afterwards. Two tables built over these buffers at
// the same time would overwrite each other, so one AddedNpcTable may be alive at a time.
HashTableBuffers AddedNpcBuffers(EntityWorld& w) {
  if (!w.npcWorkNodes) w.npcWorkNodes = std::make_unique<uint8_t[]>(kAddedNpcNodeBytes);
  if (!w.npcWorkBuckets) w.npcWorkBuckets = std::make_unique<void*[]>(kAddedNpcBucketSlots);
  return HashTableBuffers{w.npcWorkNodes.get(), kAddedNpcNodeBytes, w.npcWorkBuckets.get(), kAddedNpcBucketSlots};
}

}  // namespace

// Works in two halves. The first reads the bit part (known NPCs, then added ones) and the update
// blocks into lists; a return of Failed there leaves the actors and the local list untouched. The
// second applies moves, removals, additions and block operations in that order. Anything that can
// refuse the packet belongs in the first half.
Status NpcUpdate(ProtocolClient& client, ByteBuffer& p, int32_t size) {
  EntityWorld& w = client.entities;
  if (!w.Connected()) return PacketStatus::Handled;
  NpcTable& table = *w.npcs;
  const BlockContext context = MakeContext(client);
  const bool immediate = w.npcImmediateRemoval;
  const int32_t width = table.localBits;
  // The width comes from an earlier map packet. Above 30 bits the shifts in SignExtend would leave
  // the range of the type.
  if (width < 0 || width > 30) return PacketStatus::Failed;

  using TileStep = NpcTileStep;
  using Walked = NpcWalked;
  using Added = NpcAdded;
  KeptLists<NpcUpdateLists> kept;
  NpcUpdateLists& lists = *kept;
  std::vector<Walked>& walked = lists.walked;
  std::vector<int32_t>& removal = lists.removal;
  std::vector<int32_t>& blockList = lists.blockList;
  std::vector<Added>& added = lists.added;
  std::vector<int32_t>& newLocal = lists.newLocal;
  // One bit for each 16-bit NPC index: on the new local list, dropped by this packet, or to be
  // created by it. They stand in for the table, which does not change until the apply half.
  std::bitset<65536> listed, removed, createdHere;

  BitReader bits(p);
  // How many entries of the old list the move bits cover; the rest are dropped. With 10 listed and
  // a count of 8, places 8 and 9 go on the removal list. A count above the list's length takes the
  // else branch: the list is kept as it was and no move bits are read.
  const uint32_t known = Bits(bits, 8);
  for (int32_t i = static_cast<int32_t>(known); i < table.localCount; ++i) {
    removal.push_back(table.local[i]);
    removed.set(static_cast<uint16_t>(table.local[i]));
  }
  if (known <= static_cast<uint32_t>(table.localCount)) {
    for (uint32_t i = 0; i < known && !p.Failed(); ++i) {
      // The packet names known NPCs by their place in the list, not by index. This is why the
      // order in which newLocal is filled has to match the sender's.
      const int32_t index = table.local[i];
      if (!table.Find(index)) return PacketStatus::Failed;  // a listed NPC the client does not have
      Walked entry{index, {}, 0};
      bool keep = true;
      if (Bits(bits, 1) == 1) {
        // Kind 0 has a block and no move, 1 is a single step at speed 1, 2 holds a further bit
        // choosing two steps at speed 2 or one at speed 0, and 3 drops the NPC. After kinds 1 and
        // 2 one more bit tells whether a block follows.
        const uint32_t kind = Bits(bits, 2);
        if (kind == 0) {
          blockList.push_back(index);
        } else if (kind == 1) {
          const uint32_t d = Bits(bits, 3);
          entry.steps[entry.stepCount++] = TileStep{d, 1};
          if (Bits(bits, 1) == 1) blockList.push_back(index);
        } else if (kind == 2) {
          if (Bits(bits, 1) == 1) {
            const uint32_t first = Bits(bits, 3);
            const uint32_t second = Bits(bits, 3);
            entry.steps[entry.stepCount++] = TileStep{first, 2};
            entry.steps[entry.stepCount++] = TileStep{second, 2};
          } else {
            const uint32_t d = Bits(bits, 3);
            entry.steps[entry.stepCount++] = TileStep{d, 0};
          }
          if (Bits(bits, 1) == 1) blockList.push_back(index);
        } else {
          keep = false;
          removal.push_back(index);
          removed.set(static_cast<uint16_t>(index));
        }
      }
      if (keep) {
        walked.push_back(entry);
        newLocal.push_back(index);
        listed.set(static_cast<uint16_t>(index));
      }
    }
  } else {
    newLocal.assign(table.local, table.local + table.localCount);
    for (int32_t index : newLocal) listed.set(static_cast<uint16_t>(index));
  }
  // Predicts whether an actor will exist when the additions are applied. With immediate removal a
  // dropped NPC is destroyed before that, so if the packet adds it again it counts as new;
  // otherwise its actor is still in the table and is reused.
  auto exists = [&](int32_t index) {
    if (createdHere.test(static_cast<uint16_t>(index))) return true;
    if (immediate && removed.test(static_cast<uint16_t>(index))) return false;
    return static_cast<bool>(table.Find(index));
  };
  // An added entry starts with a 16-bit index, so fewer than 16 bits left means the list ended
  // without its 0xFFFF end mark. When blocks follow, the mark is needed to stop the loop from
  // reading them as entries.
  while (!p.Failed() && static_cast<int64_t>(size) * 8 - static_cast<int64_t>(bits.BitPosition()) > 15) {
    const int32_t index = static_cast<int32_t>(Bits(bits, 16));
    if (index == 0xFFFF) break;
    Added a{};
    a.index = index;
    a.created = !exists(index);
    a.level = static_cast<int32_t>(Bits(bits, 2));
    // With a width of 5, raw 30 means two tiles towards lower x and raw 3 means three tiles
    // towards higher x.
    a.dx = SignExtend(Bits(bits, width), width);
    a.definition = static_cast<int32_t>(Bits(bits, 15));
    a.facing = static_cast<int32_t>(Bits(bits, 3));
    a.dz = SignExtend(Bits(bits, width), width);
    a.jump = Bits(bits, 1) == 1;
    if (Bits(bits, 1) == 1) blockList.push_back(index);
    // Covers an NPC that was kept from the old list as well as one added twice. One that was
    // dropped above is not marked as listed, so a packet may drop an NPC and add it back.
    if (listed.test(static_cast<uint16_t>(index))) return PacketStatus::Failed;  // listed twice
    listed.set(static_cast<uint16_t>(index));
    newLocal.push_back(index);
    // Checked while reading, because the local list and the buffers of the added-NPC table are
    // sized for 1024 entries.
    if (newLocal.size() > static_cast<size_t>(NpcTable::kLocalMax)) return PacketStatus::Failed;
    if (a.created) createdHere.set(static_cast<uint16_t>(index));
    added.push_back(a);
  }
  if (p.Failed()) return PacketStatus::Failed;
  bits.EndBitAccess();

  // Blocks are read before SetDefinitionId runs, so an added NPC's new definition has to be looked
  // up here; its actor may not exist yet or may still carry the old one.
  AddedNpcTable addedDefinitions;
  addedDefinitions.InitWithBuffers(added.size(), AddedNpcBuffers(w));
  for (const Added& a : added) addedDefinitions.FindOrInsert(a.index).node->value = a.definition;

  // The byte part: every block read before anything changes.
  std::vector<std::vector<ActorOp>>& blockOps = lists.blockOps;
  ReadyBlockOps(blockOps, blockList.size());
  FieldTransformReader reader(p);
  for (size_t i = 0; i < blockList.size(); ++i) {
    const int32_t index = blockList[i];
    if (!listed.test(static_cast<uint16_t>(index))) return PacketStatus::Failed;
    int32_t definition = -1;
    // The packet's own definition goes first and the actor's present one is the fallback. An NPC
    // that merely moved is not in the table of added ones and takes the fallback.
    if (auto found = addedDefinitions.Find(index); found != addedDefinitions.end()) definition = found->value;
    if (definition == -1 && table.Find(index)) definition = table.Find(index)->definitionId;
    // Two bytes stand in front of the block and are stepped over unread. Blocks come in the order
    // their bits were met, which is why blockOps[i] belongs to blockList[i].
    p.SetPosition(p.Position() + 2);
    if (p.Position() > static_cast<uint64_t>(size)) return PacketStatus::Failed;
    if (!ReadNpcBlock(reader, context, definition, blockOps[i])) return PacketStatus::Failed;
  }

  // Apply.
  const int32_t counter = ++table.updateCounter;
  // Possible now because the bit part, which looks up the old list by place, is finished; newLocal
  // refills it below.
  table.ClearLocal();
  for (const Walked& entry : walked) {
    // Cannot be null: the bit part refused the packet if a listed NPC was missing, and nothing has
    // been removed since.
    const SharedRef<NpcActor>& actor = table.Find(entry.index);
    actor->updates.updateStamp = counter;
    for (int32_t s = 0; s < entry.stepCount; ++s) {
      QueueEntityStep(*actor, entry.steps[s].direction, entry.steps[s].speed);
    }
  }
  bool removedAny = false;
  // Skips an actor already stamped by this packet. That saves an NPC which was dropped and added
  // back: it is on the removal list, but the addition stamped it first.
  auto destroy = [&](int32_t index) {
    const SharedRef<NpcActor>& actor = table.Find(index);
    if (actor && actor->updates.updateStamp != counter) {
      table.Remove(index);
      removedAny = true;
    }
  };
  // Set after a map rebuild. Dropped NPCs go before the additions, so an index added back gets a
  // fresh actor instead of the old map's. The emptied list gives the second removal pass nothing
  // to do and leaves table.removed empty, and the flag holds for one packet.
  if (immediate) {
    for (int32_t index : removal) destroy(index);
    removal.clear();
    w.npcImmediateRemoval = false;
  }
  int32_t bx = 0, bz = 0;
  // Taken once, so that all additions are placed from the same tile.
  if (!added.empty()) LocalBaseTile(client, bx, bz);
  for (const Added& a : added) {
    // A copy of the reference rather than a reference into the table, because the actor may be
    // created and assigned here before it is inserted.
    SharedRef<NpcActor> actor = table.Find(a.index);
    if (!actor) {
      actor = NpcActor::Create(w.scene, a.index);
      if (!actor) continue;
      actor->AttachToScene(w.scene->RootTransform());
      table.Insert(a.index, actor);
    }
    actor->updates.updateStamp = counter;
    actor->SetDefinitionId(a.definition);
    if (w.definitions != nullptr) actor->SetSize(w.definitions->NpcSize(a.definition));
    // The sent facing is used for a new actor alone; one that was already there keeps its present
    // orientation.
    if (a.created) {
      actor->SetOrientation(FacingAngle(static_cast<uint32_t>(a.facing)));
      actor->facing.movementFacing = FacingAngle(static_cast<uint32_t>(a.facing));
    }
    const int32_t h = a.created ? 256 : actor->size * 256;
    // Offsets are in tiles and positions in units of 512 to a tile. For a new NPC with base 3200
    // and dx 3, x is 3203 * 512 + 256, the middle of tile 3203. `jump` goes to Teleport as sent.
    const Step position{a.level, static_cast<float>((a.dx + bx) * 512 + h), 0.0f,
                        static_cast<float>((a.dz + bz) * 512 + h), &MoveKind::None};
    actor->Teleport(w.tick, position, a.jump);
  }
  // Kept NPCs in their old order, then the added ones in packet order: the places the next update
  // will refer to.
  for (int32_t index : newLocal) table.AddLocal(index);
  // Block operations run after the additions, so a new NPC already has its definition, size and
  // position when they reach it. An index without an actor is passed over.
  for (size_t i = 0; i < blockList.size(); ++i) {
    const SharedRef<NpcActor>& actor = table.Find(blockList[i]);
    if (!actor) continue;
    for (const ActorOp& op : blockOps[i]) op(*actor);
  }
  // The late removal, used without a rebuild. Up to this point a dropped actor was available to be
  // added back.
  for (int32_t index : removal) destroy(index);
  table.removed = removal;
  table.updated = blockList;
  // The host is told to look up followed entities again if an NPC went, the payload was used to
  // its last byte and the whole new list has actors.
  if (removedAny && p.Position() == static_cast<uint64_t>(size) && w.host != nullptr) {
    bool allPresent = true;
    for (int32_t i = 0; i < table.localCount; ++i) allPresent = allPresent && table.Find(table.local[i]);
    if (allPresent) w.host->RefreshFollowedEntities();
  }
  return PacketStatus::Handled;
}

// ---- Player update (1) ----

struct PlayerUpdateLists {
  std::vector<PlayerOp> ops;
  std::vector<int32_t> blockList;
  std::vector<int8_t> hasActor;
  std::vector<uint8_t> skippedNow;
  std::vector<std::vector<ActorOp>> blockOps;
  // hasActor and skippedNow are missing here because PlayerParse refills both when it starts.
  void Clear() {
    ops.clear();
    blockList.clear();
    ClearBlockOps(blockOps);
  }
};

// Reads the bit part of a player update without changing the world. Records become PlayerOps that
// run in reading order later, while hasActor carries forward what those changes will do to the
// table, so later records and the block check see the coming state.
struct PlayerParse {
  ProtocolClient& client;
  EntityWorld& w;
  BitReader bits;
  // Must stay declared above the references below it: members are built in declaration order, and
  // those references bind to lists inside it.
  KeptLists<PlayerUpdateLists> kept;
  std::vector<PlayerOp>& ops;
  std::vector<int32_t>& blockList;
  std::vector<int8_t>& hasActor;  // -1 unknown (ask the table), 0 no, 1 yes
  std::vector<uint8_t>& skippedNow;
  int32_t localIndex;
  bool bad = false;

  PlayerParse(ProtocolClient& c, ByteBuffer& p)
      : client(c), w(c.entities), bits(p), ops((*kept).ops), blockList((*kept).blockList),
        hasActor((*kept).hasActor), skippedNow((*kept).skippedNow),
        localIndex(c.localPlayer ? c.localPlayer->playerIndex : -1) {
    hasActor.assign(EntityWorld::kPlayerSlots, -1);
    skippedNow.assign(EntityWorld::kPlayerSlots, 0);
  }

  bool HasActor(int32_t index) {
    // The table is asked once per player; after that the cached answer, possibly changed by a
    // record of this packet, stands.
    if (hasActor[index] == -1) hasActor[index] = w.players->Find(index) ? 1 : 0;
    return hasActor[index] == 1;
  }

  // A record of a player in view: a block bit, then two type bits. Type 0 without a block removes
  // the player, 1 moves one tile, 2 moves two tiles and 3 carries a tile offset with a level
  // change and a speed.
  void LocalRecord(int32_t index) {
    EntityWorld* world = &w;
    const bool block = Bits(bits, 1) == 1;
    if (block) blockList.push_back(index);
    const uint32_t type = Bits(bits, 2);
    if (type == 0) {
      // With a block, type 0 just means no movement. The local player is not removed by it either,
      // so its actor outlives the packet.
      if (block || index == localIndex) return;
      // Set while reading, as the actor itself goes later. A block asked for this player further
      // on is then refused, and an enter record can create it again.
      hasActor[index] = 0;
      ops.push_back([world, index] {
        PlayerActorRecord* r = world->players->Record(index);
        if (r == nullptr || !r->actor) return;
        PlayerActor& a = *r->actor;
        PlayerMoveRecord& rec = world->records[index];
        // The state needed to show the player again is saved before the actor goes. A region is 64
        // tiles or 32768 units wide, so tile 3200 lies in region 50.
        rec.level = a.level;
        rec.regionX = static_cast<int32_t>(a.tickPosition[0] / 32768.0f);
        rec.regionZ = static_cast<int32_t>(a.tickPosition[2] / 32768.0f);
        rec.valueA = a.updates.valueA;
        rec.valueB = a.updates.valueB;
        rec.valueC = a.updates.valueC;
        rec.valueD = a.updates.valueD;
        rec.orientation = a.facing.movementFacing;
        rec.targetId = a.targetIndex;
        rec.targetKind = static_cast<int32_t>(a.targetClass);
        TransformNode::Detach(a.transform);
        a.ReleaseRenderResources();
        r->actor.Reset();
      });
      // The outside record read here adjusts the region and level that the removal has just saved.
      // It is queued behind the removal, and run the other way round its result would be
      // overwritten.
      if (Bits(bits, 1) == 1) OutsideRecord(index, 0);
      return;
    }
    if (type == 1) {
      // `code` is the tile reached, counted from the path end. With the second bit set, a straight
      // step comes first: first = 0 and code = 7 walk to (0, 1) and then to (1, 1).
      const uint32_t code = Bits(bits, 3);
      const bool two = Bits(bits, 1) == 1;
      const int32_t first = two ? static_cast<int32_t>(Bits(bits, 2)) : -1;
      ops.push_back([world, index, code, first] {
        const SharedRef<PlayerActor>& a = world->players->Find(index);
        if (!a) return;
        PlayerMoveRecord& rec = world->records[index];
        // Taken once for both steps, since both offsets count from the old path end. Reading it
        // again after the first step would add that step twice.
        const Step base = a->GetLastStepPosition();
        auto queue = [&](int32_t dx, int32_t dz) {
          const MoveKind* kind = KindOf(rec.speed);
          a->QueueStep(Step{base.level, base.x + static_cast<float>(dx * 512), base.y,
                            base.z + static_cast<float>(dz * 512), kind},
                       kind, false);
        };
        if (first >= 0) {
          // A move through two tiles also sets the player's stored speed, which later moves
          // without a speed of their own go on using.
          rec.speed = 2;
          queue(kFirstStep[first][0], kFirstStep[first][1]);
        }
        queue(kRing1[code][0], kRing1[code][1]);
      });
      return;
    }
    if (type == 2) {
      // The move is queued as a single step to a tile two away, at the speed stored for the player
      // when the change runs.
      const uint32_t code = Bits(bits, 4);
      ops.push_back([world, index, code] {
        const SharedRef<PlayerActor>& a = world->players->Find(index);
        if (!a) return;
        const Step base = a->GetLastStepPosition();
        const MoveKind* kind = KindOf(world->records[index].speed);
        a->QueueStep(Step{base.level, base.x + static_cast<float>(kRing2[code][0] * 512), base.y,
                          base.z + static_cast<float>(kRing2[code][1] * 512), kind},
                     kind, false);
      });
      return;
    }
    const bool far = Bits(bits, 1) == 1;
    int32_t dx, dz, change, selector;
    if (!far) {
      // The short form packs z offset, x offset, level change and speed selector from the low bits
      // up. 4159 reads as z -1, x +1, level change 0 and selector 1.
      const uint32_t v = Bits(bits, 15);
      dz = SignExtend(v & 31, 5);
      dx = SignExtend((v >> 5) & 31, 5);
      change = static_cast<int32_t>((v >> 10) & 3);
      selector = static_cast<int32_t>((v >> 12) & 7);
    } else {
      selector = static_cast<int32_t>(Bits(bits, 3));
      // The long form has 14-bit offsets without a sign; a move towards lower tiles is sent as a
      // wrapped value, so one tile back is 16383.
      const uint32_t v = Bits(bits, 30);
      dz = static_cast<int32_t>(v & 0x3FFF);
      dx = static_cast<int32_t>((v >> 14) & 0x3FFF);
      change = static_cast<int32_t>((v >> 28) & 3);
    }
    // Refused while reading: selector - 1 becomes the stored speed and, through KindOf, an index.
    if (selector > 4) {
      bad = true;  // no such speed
      return;
    }
    const int32_t tick = w.tick;
    ops.push_back([world, index, far, dx, dz, change, selector, tick] {
      const SharedRef<PlayerActor>& a = world->players->Find(index);
      if (!a) return;
      const Step base = a->GetLastStepPosition();
      // The change is added modulo four levels, so going down one is sent as 3: from level 2, (2 +
      // 3) & 3 is 1.
      const int32_t level = (base.level + change) & 3;
      float x = base.x + static_cast<float>(dx * 512);
      float z = base.z + static_cast<float>(dz * 512);
      if (far) {
        // Brings the sum back into a map of 16384 tiles, or 2^23 units. Tile 100 plus 16383 is
        // 16483, which the mask turns into tile 99, with the position inside the tile unchanged.
        x = static_cast<float>(static_cast<int32_t>(x) & 0x7FFFFF);
        z = static_cast<float>(static_cast<int32_t>(z) & 0x7FFFFF);
      }
      if (selector == 4) {
        // Selector 4 places the player at once and leaves the stored speed alone; 0 to 3 store
        // speeds -1 to 2 and queue a step.
        a->Teleport(tick, Step{level, x, 0.0f, z, &MoveKind::Teleport}, true);
      } else {
        world->records[index].speed = selector - 1;
        const MoveKind* kind = (!far && selector == 0) ? &MoveKind::None : KindOf(selector - 1);
        a->QueueStep(Step{level, x, 0.0f, z, kind}, kind, false);
      }
      // Set at once for both cases, even though a queued step is still to be walked.
      a->level = level;
    });
  }

  // Answers whether the player was added to the view.
  bool OutsideRecord(int32_t index, int depth) {
    if (depth > 4) {
      bad = true;  // an enter record nests at most once in practice
      return false;
    }
    EntityWorld* world = &w;
    // Type 0 brings the player into view; 1 to 3 change the region record of a player who stays
    // out of view, by level alone, by a neighbouring region, or by any distance.
    const uint32_t type = Bits(bits, 2);
    if (type == 0) {
      // A nested record may first correct the region. Its change is queued ahead of the enter
      // change below, which computes the position from the corrected region.
      if (Bits(bits, 1) == 1) OutsideRecord(index, depth + 1);
      const int32_t lx = static_cast<int32_t>(Bits(bits, 6));
      const int32_t lz = static_cast<int32_t>(Bits(bits, 6));
      if (Bits(bits, 1) == 1) blockList.push_back(index);
      // Tested after the bits are read, so the reader stays in step with the packet even if the
      // player is already shown.
      if (HasActor(index)) return false;
      hasActor[index] = 1;
      const int32_t tick = w.tick;
      ops.push_back([world, index, lx, lz, tick] {
        PlayerActorRecord* r = world->players->EnsureRecord(index);
        if (r == nullptr) return;
        SharedRef<PlayerActor> actor = PlayerActor::Create(world->scene, index);
        if (!actor) return;
        actor->AttachToScene(world->scene->RootTransform());
        r->actor = actor;
        PlayerMoveRecord& rec = world->records[index];
        // The stored appearance is applied before the position is worked out, as the position uses
        // the actor's size.
        if (!rec.appearance.empty()) {
          ApplyAppearanceBytes(*actor, rec.appearance, world->definitions, world->appearanceRoom);
        }
        if (!rec.pairTable.empty() && DecodePairTable(rec.pairTable, actor->updates.pairs)) ApplyHeadIconPairs(*actor);
        actor->updates.valueA = rec.valueA;
        actor->updates.valueB = rec.valueB;
        actor->updates.valueC = rec.valueC;
        actor->updates.valueD = rec.valueD;
        const int32_t s = actor->size;
        // Region, tile within the region and half the size, in units of half a tile. Region 50, lx
        // 0 and size 1 give (1 + 0 + 6400) * 256 = 1638656, the middle of tile 3200.
        const Step position{rec.level, static_cast<float>((s + 2 * lx + 128 * rec.regionX) * 256), 0.0f,
                            static_cast<float>((s + 2 * lz + 128 * rec.regionZ) * 256), &MoveKind::None};
        actor->Teleport(tick, position, false);
        actor->SetOrientation(rec.orientation);
        // A target saved when the player left view is set again. Kind 255 is passed on with index
        // -1 whatever index was saved, and other kinds set no target.
        if (rec.targetKind == 1 || rec.targetKind == 2) {
          actor->SetTarget(rec.targetId, static_cast<uint32_t>(rec.targetKind));
        } else if (rec.targetKind == 255) {
          actor->SetTarget(-1, 255);
        }
      });
      return true;
    }
    if (type == 1) {
      const int32_t v = static_cast<int32_t>(Bits(bits, 2));
      ops.push_back([world, index, v] {
        PlayerMoveRecord& rec = world->records[index];
        rec.level = (rec.level + v) & 3;
      });
    } else if (type == 2) {
      const int32_t v = static_cast<int32_t>(Bits(bits, 5));
      ops.push_back([world, index, v] {
        PlayerMoveRecord& rec = world->records[index];
        // The upper two bits change the level and the lower three pick the neighbour: 12 is level
        // +1 and neighbour 4, one region towards higher x.
        rec.level = (rec.level + (v >> 3)) & 3;
        rec.regionX += kRing1[v & 7][0];
        rec.regionZ += kRing1[v & 7][1];
      });
    } else {
      const int32_t v = static_cast<int32_t>(Bits(bits, 20));
      ops.push_back([world, index, v] {
        PlayerMoveRecord& rec = world->records[index];
        rec.level = (rec.level + (v >> 16)) & 3;
        // The shifted value still has the level and speed bits above it, and the mask drops them.
        // It also makes the sum wrap at 256 regions, so adding 255 goes one region back.
        rec.regionX = (rec.regionX + (v >> 8)) & 0xFF;
        rec.regionZ = (rec.regionZ + v) & 0xFF;
        rec.speed = ((v >> 18) & 3) - 1;
      });
    }
    return false;
  }

  // One pass; answers false when it ended with a skip count not used up.
  bool Pass(const std::vector<int32_t>& list, bool wantSkippedLast, bool local, ByteBuffer& p) {
    // A pass starts on a byte boundary, where the one before ended its bit access.
    bits.SetBitPosition(static_cast<uint32_t>(p.Position() * 8));
    uint32_t skip = 0;
    for (int32_t index : list) {
      // Answering true here does not accept the packet: the caller tests `bad` and the buffer's
      // fault before using the result.
      if (bad || p.Failed()) return true;
      // Splits the list by whether a player was skipped last time. Skip counts run over the
      // players that belong to this pass, so this test has to come before the count goes down.
      if (w.records[index].skippedLast != wantSkippedLast) continue;
      if (skip > 0) {
        --skip;
        skippedNow[index] = 1;
        continue;
      }
      const bool bit = Bits(bits, 1) == 1;
      if (local) {
        if (bit) {
          LocalRecord(index);
        } else {
          // A 0 bit skips this player and as many after it as the count says: a count of 3 covers
          // four players. They are marked, which decides the pass they belong to next time.
          skip = ReadVarWidth(bits);
          skippedNow[index] = 1;
        }
      } else if (!bit) {
        skip = ReadVarWidth(bits);
        skippedNow[index] = 1;
      } else if (OutsideRecord(index, 0)) {
        // A player just brought into view is marked as skipped, so its first record as a local one
        // is expected in the second local pass.
        skippedNow[index] = 1;
      }
    }
    bits.EndBitAccess();
    return skip == 0;
  }
};

Status PlayerUpdate(ProtocolClient& client, ByteBuffer& p, int32_t) {
  EntityWorld& w = client.entities;
  if (!w.Connected()) return PacketStatus::Handled;
  PlayerParse parse(client, p);
  // Local players not skipped last time, then those skipped, then outside players skipped, then
  // those not. The order is part of the packet's layout. A pass that ends with skips left over
  // stops the ones after it, and the lists and skip marks are then not rebuilt.
  bool rebuild = parse.Pass(w.localList, false, true, p) && parse.Pass(w.localList, true, true, p) &&
                 parse.Pass(w.outsideList, true, false, p) && parse.Pass(w.outsideList, false, false, p);
  if (parse.bad || p.Failed()) return PacketStatus::Failed;

  const BlockContext context = MakeContext(client);
  FieldTransformReader reader(p);
  std::vector<std::vector<ActorOp>>& blockOps = (*parse.kept).blockOps;
  ReadyBlockOps(blockOps, parse.blockList.size());
  for (size_t i = 0; i < parse.blockList.size(); ++i) {
    const int32_t index = parse.blockList[i];
    // Goes by the state after the queued changes: a player entering in this packet may have a
    // block, and one leaving may not.
    if (!parse.HasActor(index)) return PacketStatus::Failed;  // a block for a player not shown
    p.SetPosition(p.Position() + 2);
    if (!ReadPlayerBlock(reader, context, index, blockOps[i])) return PacketStatus::Failed;
  }

  // Runs once every block has been read without fault; nothing after this point refuses the
  // packet. Reading order is kept because removals, region changes and entries of one player build
  // on each other.
  for (const PlayerOp& op : parse.ops) op();
  if (rebuild) {
    w.localList.clear();
    w.outsideList.clear();
    // Both lists are rebuilt in index order from the table, since the order of the records in the
    // next packet follows them. Slot 0 is not used.
    for (int32_t i = 1; i < EntityWorld::kPlayerSlots; ++i) {
      PlayerMoveRecord& rec = w.records[i];
      rec.skippedLast = parse.skippedNow[i] != 0;
      rec.skippedNow = false;
      if (w.players->Find(i)) {
        w.localList.push_back(i);
      } else {
        w.outsideList.push_back(i);
      }
    }
    w.players->inView = w.localList;
  }
  // After the queued changes, so that a player who entered in this packet has an actor for its
  // block.
  for (size_t i = 0; i < parse.blockList.size(); ++i) {
    const SharedRef<PlayerActor>& actor = w.players->Find(parse.blockList[i]);
    if (!actor) continue;
    for (const ActorOp& op : blockOps[i]) op(*actor);
  }
  return PacketStatus::Handled;
}

// ---- The player list's first positions ----

struct PlayerListStart {
  uint32_t local = 0;
  std::vector<uint32_t> others;  // 2046 values, index order without the local index
};

bool ReadPlayerListStart(ByteBuffer& p, PlayerListStart& out) {
  BitReader bits(p);
  // 30 bits and then 2046 values of 20 bits are 40950 bits, which take up 5119 bytes.
  out.local = Bits(bits, 30);
  out.others.resize(EntityWorld::kPlayerSlots - 2);
  for (uint32_t& v : out.others) v = Bits(bits, 20);
  bits.EndBitAccess();
  return !p.Failed();
}

// Starts the player tables over: removes what was there, creates the local player's actor and
// records a region for the rest. The index must be within 1 to 2047; both callers check it through
// PlayerListReady before reading.
void ApplyPlayerListStart(EntityWorld& w, int32_t localIndex, const PlayerListStart& start) {
  for (int32_t i = 1; i < EntityWorld::kPlayerSlots; ++i) {
    PlayerActorRecord* r = w.players->Record(i);
    if (r != nullptr && r->actor) {
      // The scene node is detached and the render resources released before RemoveRecord gives up
      // the table's hold on the actor.
      TransformNode::Detach(r->actor->transform);
      r->actor->ReleaseRenderResources();
    }
    w.players->RemoveRecord(i);
    w.records[i] = PlayerMoveRecord{};
  }
  PlayerMoveRecord& local = w.records[localIndex];
  local.exists = true;
  // The 30 bits hold the level in two, then the x tile and the z tile in 14 each.
  local.level = static_cast<int32_t>((start.local >> 28) & 3);
  SharedRef<PlayerActor> actor = PlayerActor::Create(w.scene, localIndex);
  if (actor) {
    actor->isLocal = true;
    actor->AttachToScene(w.scene->RootTransform());
    w.players->EnsureRecord(localIndex)->actor = actor;
    const int32_t x = static_cast<int32_t>((start.local >> 14) & 0x3FFF);
    const int32_t z = static_cast<int32_t>(start.local & 0x3FFF);
    const int32_t s = actor->size;
    actor->Teleport(w.tick,
                    Step{local.level, static_cast<float>(x * 512 + s * 256), 0.0f, static_cast<float>(z * 512 + s * 256),
                         &MoveKind::None},
                    false);
  }
  w.localList = {localIndex};
  w.outsideList.clear();
  size_t k = 0;
  for (int32_t i = 1; i < EntityWorld::kPlayerSlots; ++i) {
    if (i == localIndex) continue;
    // The values leave out the local player, so `k` runs apart from the index: with local index 5,
    // player 4 has value 3 and player 6 has value 4.
    const uint32_t v = start.others[k++];
    PlayerMoveRecord& rec = w.records[i];
    rec.exists = true;
    rec.regionZ = static_cast<int32_t>(v & 0xFF);
    rec.regionX = static_cast<int32_t>((v >> 8) & 0xFF);
    rec.level = static_cast<int32_t>((v >> 16) & 3);
    // Two bits less one: the same range of -1 to 2 that KindOf expects.
    rec.speed = static_cast<int32_t>((v >> 18) & 3) - 1;
    w.outsideList.push_back(i);
  }
  w.players->inView = w.localList;
  if (w.host != nullptr) w.host->RefreshFollowedEntities();
}

// Call it after the map base is set, as both the new bounds and the choice of piles come from it.
// Ground item piles outside the area are erased; those on its edges count as inside.
void AreaChanged(EntityWorld& w) {
  for (auto* bounds : {&w.objects.groundItems.minX, &w.objects.locations.minX}) {
    bounds[0] = w.mapBaseX;
    bounds[1] = w.mapBaseX + w.mapSizeTiles;
    bounds[2] = w.mapBaseY;
    bounds[3] = w.mapBaseY + w.mapSizeTiles;
  }
  w.objects.groundItems.areaState = 3;
  w.objects.locations.areaState = 3;
  auto& piles = w.objects.groundItems.piles;
  for (auto it = piles.begin(); it != piles.end();) {
    const bool inside = it->first.x >= w.mapBaseX && it->first.x <= w.mapBaseX + w.mapSizeTiles &&
                        it->first.y >= w.mapBaseY && it->first.y <= w.mapBaseY + w.mapSizeTiles;
    it = inside ? std::next(it) : piles.erase(it);
  }
}

// Guards the list start, whose local index addresses the record table directly.
bool PlayerListReady(ProtocolClient& client) {
  return client.localPlayer && client.localPlayer->playerIndex >= 1 &&
         client.localPlayer->playerIndex < EntityWorld::kPlayerSlots;
}

// Reads the whole packet into locals before changing anything. The player list is in front when
// the game has just been entered; `enteredGame` is cleared only at the end, so a refused packet
// leaves it set.
Status RegionRebuild(ProtocolClient& client, PacketDecoderSet& set, ByteBuffer& p) {
  EntityWorld& w = client.entities;
  const bool initialise = set.enteredGame;
  PlayerListStart start;
  if (initialise && (!PlayerListReady(client) || !ReadPlayerListStart(p, start))) return PacketStatus::Failed;
  const uint32_t format = p.ReadUInt8();
  const uint32_t width = p.ReadUInt8();
  const uint32_t cxLow = p.ReadUInt8(), cxHigh = p.ReadUInt8();
  const uint32_t cyLow = p.ReadUInt8(), cyHigh = p.ReadUInt8();
  p.ReadUInt8();
  const uint32_t kind = p.ReadUInt8();
  if (p.Failed() || kind < 1 || kind > 4 || format != 5 || width > 30) return PacketStatus::Failed;
  // The low byte is sent with 128 added: a high byte of 1 and a low byte of 144 give 256 + 16 =
  // 272.
  const int32_t centreX = static_cast<int32_t>((cxHigh << 8) | ((cxLow - 128) & 0xFF));
  const int32_t centreY = static_cast<int32_t>((cyHigh << 8) | ((cyLow - 128) & 0xFF));
  const int32_t sizeCode = static_cast<int32_t>(kind) + 3;
  const bool fullRebuild = kind == 1 || kind == 3;
  RegionChunks region;
  region.fullRebuild = fullRebuild;
  region.sizeCode = sizeCode;
  region.baseChunkX = static_cast<int32_t>(p.ReadUInt16());
  region.baseChunkY = static_cast<int32_t>(p.ReadUInt16());
  region.columns = static_cast<int32_t>(p.ReadUInt8());
  region.rows = static_cast<int32_t>(p.ReadUInt8());
  if (p.Failed()) return PacketStatus::Failed;
  // At most 4 x 255 x 255 words; each takes at least one bit of the packet.
  const uint32_t count = 4u * static_cast<uint32_t>(region.columns) * static_cast<uint32_t>(region.rows);
  // Refuses an impossible count before memory is reserved for it.
  if (count > 8u * p.Remaining()) return PacketStatus::Failed;
  region.words.reserve(count);
  BitReader bits(p);
  for (uint32_t i = 0; i < count && !p.Failed(); ++i) {
    // A 0 bit stands for a chunk without a source and is kept as -1, so that the words keep their
    // places.
    region.words.push_back(Bits(bits, 1) == 1 ? static_cast<int32_t>(Bits(bits, 26)) : -1);
  }
  bits.EndBitAccess();
  if (p.Failed()) return PacketStatus::Failed;

  if (initialise) ApplyPlayerListStart(w, client.localPlayer->playerIndex, start);
  if (w.npcs != nullptr) w.npcs->localBits = static_cast<int32_t>(width);
  const bool rebuilt = fullRebuild || !w.mapLoaded;
  // The next NPC update then destroys dropped NPCs before it adds new ones.
  if (rebuilt) w.npcImmediateRemoval = true;
  const int32_t s = w.mapSizeTiles;
  w.mapSizeCode = sizeCode;
  // From the centre chunk back by half the map, in tiles: with a map of 104 tiles and centre 400,
  // (400 - 6) * 8 = 3152.
  w.mapBaseX = (centreX - s / 16) * 8;
  w.mapBaseY = (centreY - s / 16) * 8;
  w.mapLoaded = true;
  AreaChanged(w);
  set.enteredGame = false;
  w.region = std::move(region);
  if (w.host != nullptr) w.host->RegionChunksChanged(w.region);
  if (w.host != nullptr) w.host->MapAreaChanged(w.mapBaseX, w.mapBaseY, sizeCode, rebuilt);
  return PacketStatus::Handled;
}

Status MapArea(ProtocolClient& client, PacketDecoderSet& set, ByteBuffer& p) {
  EntityWorld& w = client.entities;
  const bool initialise = set.enteredGame;
  PlayerListStart start;
  if (initialise && (!PlayerListReady(client) || !ReadPlayerListStart(p, start))) return PacketStatus::Failed;
  const uint32_t zyLow = p.ReadUInt8(), zyHigh = p.ReadUInt8();
  const uint32_t width = p.ReadUInt8();
  const uint32_t check = (128 - p.ReadUInt8()) & 0xFF;
  p.ReadUInt16();
  const uint32_t zxLow = p.ReadUInt8(), zxHigh = p.ReadUInt8();
  const int32_t mapId = static_cast<int32_t>(p.ReadUInt16());
  p.ReadUInt32();
  p.ReadUInt32();
  if (p.Failed() || check != 5 || width > 30) return PacketStatus::Failed;
  const int32_t zoneY = static_cast<int32_t>((zyHigh << 8) | ((zyLow - 128) & 0xFF));
  const int32_t zoneX = static_cast<int32_t>((zxHigh << 8) | ((zxLow - 128) & 0xFF));

  if (initialise) ApplyPlayerListStart(w, client.localPlayer->playerIndex, start);
  if (w.npcs != nullptr) w.npcs->localBits = static_cast<int32_t>(width);
  const int32_t b = w.mapSizeTiles >> 4;
  w.mapBaseX = (zoneX - b) * 8;
  w.mapBaseY = (zoneY - b) * 8;
  // Compared before mapId is overwritten below. The first area and a change of map count as
  // rebuilt; moving within one map does not.
  const bool rebuilt = !w.mapLoaded || w.mapId != mapId;
  // Items and location changes belong to the map they were sent for, so another map drops them. On
  // the first load there is no earlier map to clear.
  if (w.mapLoaded && w.mapId != mapId) {
    w.npcImmediateRemoval = true;
    w.objects.groundItems.piles.clear();
    w.objects.locations.applied.clear();
  }
  w.mapId = mapId;
  w.mapLoaded = true;
  AreaChanged(w);
  set.enteredGame = false;
  if (w.host != nullptr) w.host->MapAreaChanged(w.mapBaseX, w.mapBaseY, w.mapSizeCode, rebuilt);
  return PacketStatus::Handled;
}

// ---- Single-actor packets ----

Status NpcAnimations(ProtocolClient& client, ByteBuffer& p) {
  int32_t ids[4];
  for (int32_t& id : ids) id = static_cast<int32_t>(ReadUInt32MixedAlt(p));
  // The low byte is read in its own statement, because the operands of | may be evaluated in
  // either order.
  const uint32_t low = p.ReadUInt8();
  const int32_t index = static_cast<int32_t>(low | (p.ReadUInt8() << 8));
  // The byte is sent negated: 251 is a delay of 5.
  const int32_t delay = static_cast<int32_t>((0 - p.ReadUInt8()) & 0xFF);
  if (p.Failed()) return PacketStatus::Failed;
  EntityWorld& w = client.entities;
  if (w.npcs == nullptr) return PacketStatus::Handled;
  const SharedRef<NpcActor>& npc = w.npcs->Find(index);
  if (npc) PlayAnimation(*npc, ids, delay, w.tick, w.objects.modelGeneration, w.definitions);
  return PacketStatus::Handled;
}

Status RefreshModels(ProtocolClient& client) {
  EntityWorld& w = client.entities;
  if (!w.Connected()) return PacketStatus::Handled;
  w.players->ForEach([](const SharedRef<PlayerActor>& a, int32_t) {
    // The count goes up along with the release of the models; the other model changes in these
    // handlers do the same.
    a->updates.modelRefreshes++;
    a->ReleaseModels();
  });
  w.npcs->ForEach([](const SharedRef<NpcActor>& a) {
    a->updates.modelRefreshes++;
    a->ReleaseModels();
  });
  return PacketStatus::Handled;
}

Status SlotOverride(ProtocolClient& client, ByteBuffer& p) {
  const int32_t valueA = static_cast<int32_t>(ReadUInt32MixedAlt(p));
  const uint32_t b4 = p.ReadUInt8(), b5 = p.ReadUInt8(), b6 = p.ReadUInt8(), b7 = p.ReadUInt8();
  // Sent as 128 less the slot, so a byte of 125 is slot 3. A wrong byte wraps to a large value and
  // fails the test below.
  const uint32_t slot = (128 - p.ReadUInt8()) & 0xFF;
  if (p.Failed()) return PacketStatus::Failed;
  if (slot >= 8) return PacketStatus::Failed;  // eight override slots
  // Goes through 16 signed bits so that a negative value survives: bytes 255 and 127 give 0xFFFF,
  // which is -1.
  const int32_t valueB = static_cast<int16_t>((b4 << 8) | ((b5 - 128) & 0xFF));
  const int32_t index = static_cast<int32_t>((b7 << 8) | ((b6 - 128) & 0xFF));
  EntityWorld& w = client.entities;
  if (w.npcs == nullptr) return PacketStatus::Handled;
  const SharedRef<NpcActor>& npc = w.npcs->Find(index);
  if (!npc) return PacketStatus::Handled;
  HeadIconOverride& record = npc->OpenHeadIconOverride();
  record.first[slot] = valueA;
  record.second[slot] = valueB;
  npc->updates.modelRefreshes++;
  npc->ReleaseModels();
  return PacketStatus::Handled;
}

Status LocalAppearance(ProtocolClient& client, ByteBuffer& p, int32_t size) {
  EntityWorld& w = client.entities;
  if (!w.Connected() || !client.localPlayer) return PacketStatus::Retry;
  const SharedRef<PlayerActor>& local = w.players->Find(client.localPlayer->playerIndex);
  if (!local) return PacketStatus::Retry;
  // Needed before the copy below, whose range starts one byte into the payload and would run
  // backwards for an empty one.
  if (size < 1) return PacketStatus::Failed;
  std::vector<uint8_t> bytes(p.Data() + 1, p.Data() + size);
  PlayerLook look;
  std::string name;
  ByteBuffer copy;
  copy.Assign(bytes.data(), bytes.size());
  // Decoded from a copy first, which checks the record and yields the name, so a malformed one is
  // refused before the actor changes.
  if (!DecodeAppearance(copy, w.definitions, look, name)) return PacketStatus::Failed;
  ApplyAppearanceBytes(*local, bytes, w.definitions);
  KeepLocalPlayerName(*client.localPlayer, &client.host, name);
  // The payload was taken through its data pointer, which does not move the reader, so the
  // position is set to the end by hand.
  p.SetPosition(static_cast<uint64_t>(size));
  return PacketStatus::Handled;
}

Status CameraTarget(ProtocolClient& client, ByteBuffer& p) {
  const uint32_t b0 = p.ReadUInt8(), b1 = p.ReadUInt8(), b2 = p.ReadUInt8(), b3 = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  const uint32_t v = b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
  WorldObjects& o = client.entities.objects;
  // All bits set clears the target. Otherwise the value packs level, x and y: 320867456 is level
  // 1, tile 3200, 3200.
  if (v == 0xFFFFFFFFu) {
    o.cameraTargetSet = false;
    o.cameraTarget[0] = -1;
    o.cameraTarget[1] = 0;
    o.cameraTarget[2] = 0;
  } else {
    o.cameraTargetSet = true;
    o.cameraTarget[0] = static_cast<int32_t>((v >> 28) & 3);
    o.cameraTarget[1] = static_cast<int32_t>((v >> 14) & 0x3FFF);
    o.cameraTarget[2] = static_cast<int32_t>(v & 0x3FFF);
  }
  client.gameState.properties.MarkChanged();
  return PacketStatus::Handled;
}

Status SpotEffect(ProtocolClient& client, ByteBuffer& p) {
  const uint32_t r = p.ReadUInt8();
  const uint32_t idLow = p.ReadUInt8(), idHigh = p.ReadUInt8();
  const uint32_t dLow = p.ReadUInt8(), dHigh = p.ReadUInt8();
  const uint32_t hLow = p.ReadUInt8(), hHigh = p.ReadUInt8();
  const uint32_t slot = (128 - p.ReadUInt8()) & 0xFF;
  const uint32_t s0 = p.ReadUInt8(), s1 = p.ReadUInt8(), s2 = p.ReadUInt8(), s3 = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  // The top bits choose the target: either of the upper two set means a tile with its level, bit
  // 29 alone an NPC index, and none a player index. 0x2000000A is NPC 10.
  const uint32_t target = (s1 << 24) | (s0 << 16) | (s3 << 8) | s2;
  // The byte is sent negated; its low three bits are eighths of a turn and bit 7 is a flag. 126
  // becomes 130, a quarter turn with the flag set.
  const uint32_t negated = (0 - r) & 0xFF;
  const float rotation = static_cast<float>(negated & 7) * kPi / 4.0f;
  const uint32_t rawId = idLow | (idHigh << 8);
  const int32_t id = rawId == 0xFFFF ? -1 : static_cast<int32_t>(rawId);
  const int32_t delay = static_cast<int32_t>(dLow | (dHigh << 8));
  const int32_t height = static_cast<int32_t>(hLow | (hHigh << 8));
  EntityWorld& w = client.entities;
  if ((target >> 30) != 0) {
    SpawnTileEffect(w, id, static_cast<int32_t>((target >> 28) & 3), static_cast<int32_t>((target >> 14) & 0x3FFF),
                    static_cast<int32_t>(target & 0x3FFF), height, rotation, delay, (negated & 0x80) != 0);
    return PacketStatus::Handled;
  }
  // Tested after the tile case, which has no use for a slot.
  if (slot > 4) return PacketStatus::Failed;  // five effect slots
  if (!w.Connected()) return PacketStatus::Handled;
  const int32_t index = static_cast<int32_t>(target & 0xFFFF);
  SharedRef<Actor> actor =
      (target >> 29) != 0 ? SharedRef<Actor>(w.npcs->Find(index)) : SharedRef<Actor>(w.players->Find(index));
  if (!actor) return PacketStatus::Handled;
  ActorSpotEffect e;
  e.id = id;
  e.delay = delay;
  e.height = height;
  e.rotation = rotation;
  e.flag = (negated & 0x80) != 0;
  e.tick = w.tick;
  e.generation = w.objects.modelGeneration;
  StartSpotEffect(*actor, static_cast<int32_t>(slot), e, w.definitions);
  return PacketStatus::Handled;
}

Status MarkerSet(ProtocolClient& client, ByteBuffer& p) {
  const uint32_t first = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  WorldObjects& o = client.entities.objects;
  // The top three bits give slot 0 to 7 and the low five the kind: 66 is slot 2, kind 2.
  const uint32_t slot = first >> 5;
  const int32_t kind = static_cast<int32_t>(first & 31);
  // Emptied first, so kind 0 needs nothing more and a sprite outside the table leaves no marker
  // behind.
  o.markers[slot] = MarkerSlot{};
  if (kind == 0) return PacketStatus::Handled;
  if (o.markerSprites <= 0) return PacketStatus::Retry;
  const int32_t sprite = static_cast<int32_t>(p.ReadUInt8());
  if (p.Failed()) return PacketStatus::Failed;
  if (sprite >= o.markerSprites) return PacketStatus::Handled;
  MarkerSlot m;
  m.kind = kind;
  m.sprite = sprite;
  if (kind == 1 || kind == 10) {
    m.targetIndex = static_cast<int32_t>(p.ReadUInt16());
    m.secondIndex = static_cast<int32_t>(p.ReadUInt16());
    p.ReadUInt32();
  } else if (kind >= 2 && kind <= 6) {
    // Where on the tile the marker sits, by kind from 2 to 6: the middle, the low x edge, the high
    // x edge, the low y edge, the high y edge. All five are stored as kind 2, as the position
    // already holds the difference. Kind 3 on x tile 100 gives x 51200.
    static constexpr int32_t kOffsets[5][2] = {{256, 256}, {0, 256}, {512, 256}, {256, 0}, {256, 512}};
    m.level = static_cast<int32_t>(p.ReadUInt8());
    const int32_t tx = static_cast<int32_t>(p.ReadUInt16());
    const int32_t ty = static_cast<int32_t>(p.ReadUInt16());
    m.height = static_cast<float>(p.ReadUInt8() * 8);
    m.lastValue = static_cast<int32_t>(p.ReadUInt16());
    m.x = static_cast<float>(tx * 512 + kOffsets[kind - 2][0]);
    m.y = static_cast<float>(ty * 512 + kOffsets[kind - 2][1]);
    m.kind = 2;
  }
  m.value = static_cast<int32_t>(p.ReadUInt32());
  if (p.Failed()) return PacketStatus::Failed;
  o.markers[slot] = m;
  return PacketStatus::Handled;
}

Status LocalValue(ProtocolClient& client, ByteBuffer& p, bool second) {
  const uint32_t b0 = p.ReadUInt8(), b1 = p.ReadUInt8(), b2 = p.ReadUInt8(), b3 = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  // The two packets differ in byte order. For the second, bytes 3, 4, 1, 2 make 0x01020304.
  const int32_t value = static_cast<int32_t>(second ? (b2 << 24) | (b3 << 16) | (b0 << 8) | b1
                                                    : (b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
  EntityWorld& w = client.entities;
  if (!client.localPlayer) return PacketStatus::Handled;
  int32_t& stored = second ? w.localValueB : w.localValueA;
  // The host hears of real changes only; a repeated value ends here.
  if (stored == value) return PacketStatus::Handled;
  stored = value;
  if (w.host != nullptr) w.host->LocalPlayerValueChanged(second ? 1 : 0);
  return PacketStatus::Handled;
}

Status SkillTableValue(ProtocolClient& client, ByteBuffer& p) {
  const uint32_t value = p.ReadUInt16();
  if (p.Failed()) return PacketStatus::Failed;
  // Kept as a signed 16-bit value, so 65535 is stored as -1.
  client.gameState.skills.secondValue = static_cast<int16_t>(value);
  client.gameState.marks.Mark(ChangeMarks::kSkillTableStamp);
  return PacketStatus::Handled;
}

Status PreviewAppearance(ProtocolClient& client, ByteBuffer& p) {
  const int32_t n = static_cast<int32_t>(p.ReadUInt8());
  const int32_t v = static_cast<int32_t>(p.ReadUInt8());
  if (p.Failed()) return PacketStatus::Failed;
  EntityWorld& w = client.entities;
  PlayerLook look;
  if (!DecodeBody(p, w.definitions, look)) return PacketStatus::Failed;
  if (!w.scene) return PacketStatus::Retry;  // no preview can be made yet
  // Preview ids run downwards from -2, so they meet neither a player index nor -1.
  const int32_t id = -n - 2;
  // Makes an empty entry for a new id. If creating the actor fails the entry stays empty, and a
  // later packet tries again.
  SharedRef<SceneNode>& slot = w.previews[id];
  if (!slot) {
    SharedRef<PlayerActor> actor = PlayerActor::Create(w.scene, id);
    if (!actor) return PacketStatus::Retry;
    slot = SharedRef<SceneNode>(actor);
  }
  // The cast relies on preview entries being PlayerActors, which is what this function stores.
  auto& preview = static_cast<PlayerActor&>(*slot);
  look.valueV = v;
  preview.updates.look = look;
  preview.updates.modelRefreshes++;
  preview.ReleaseModels();
  return PacketStatus::Handled;
}

}  // namespace

void RegisterEntityPackets(PacketDecoderSet& set, ProtocolClient& client) {
  // The handlers keep these bare pointers, so the client and the decoder set must outlive them.
  // The two map packets also need the set, for its `enteredGame` flag.
  ProtocolClient* c = &client;
  PacketDecoderSet* s = &set;
  set.SetHandler(7, [c](ByteBuffer& p, int32_t size, IsaacRandom*) -> Status { return NpcUpdate(*c, p, size); });
  set.SetHandler(1, [c](ByteBuffer& p, int32_t size, IsaacRandom*) -> Status { return PlayerUpdate(*c, p, size); });
  set.SetHandler(48, [c, s](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return RegionRebuild(*c, *s, p); });
  set.SetHandler(92, [c, s](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return MapArea(*c, *s, p); });
  set.SetHandler(23, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return NpcAnimations(*c, p); });
  set.SetHandler(91, [c](ByteBuffer&, int32_t, IsaacRandom*) -> Status { return RefreshModels(*c); });
  set.SetHandler(136, [c](ByteBuffer&, int32_t, IsaacRandom*) -> Status {
    // Contexts and spot effects made afterwards carry the new generation; those made earlier keep
    // the number they copied.
    c->entities.objects.modelGeneration++;
    c->entities.objects.sceneRefresh = true;
    return PacketStatus::Handled;
  });
  set.SetHandler(141, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return SlotOverride(*c, p); });
  set.SetHandler(168, [c](ByteBuffer& p, int32_t size, IsaacRandom*) -> Status {
    return LocalAppearance(*c, p, size);
  });
  set.SetHandler(122, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return CameraTarget(*c, p); });
  set.SetHandler(51, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return SpotEffect(*c, p); });
  set.SetHandler(104, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return MarkerSet(*c, p); });
  set.SetHandler(187, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return LocalValue(*c, p, false); });
  set.SetHandler(191, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return LocalValue(*c, p, true); });
  set.SetHandler(82, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return SkillTableValue(*c, p); });
  set.SetHandler(154, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return PreviewAppearance(*c, p); });
  RegisterZonePackets(set, client);
}

}  // namespace hlx
