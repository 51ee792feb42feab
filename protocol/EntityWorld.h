// EntityWorld: what the world packets of the game protocol change beside the
// game state: the scene's NPC and player tables (owned by the application,
// reached through pointers), the per-player movement records of the player
// list, the current zone and map base, and small state tables for the world
// objects that have no scene node type yet (ground-item piles, location
// changes, projectiles, tile spot effects, markers, the camera target).
//
// Owned by the ProtocolClient; the application connects the tables, the
// scene owner, the definition lookup and the host when its entities exist
// and disconnects them before they go. Without a connected table the
// packets that need it are consumed and change nothing. Bounds: 2048 player
// records, at most 1024 listed NPCs, 100 projectiles, 256 tile spot-effect
// history records, 8 marker slots. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/containers/SharedRef.h"
#include "core/text/String.h"
#include "scene/actors/ActorUpdateState.h"
#include "scene/locations/SpawnedLocation.h"
#include "scene/node/SceneNode.h"
#include "scene/node/SceneOwner.h"
#include "scene/effects/EntityHitDisplay.h"
#include "scene/ground/MultiModelNode.h"

namespace hlx {

struct AppearanceSlotOverride;
class NpcTable;
class PlayerActorTable;
class PointSetMarkerSlots;
class ProjectileList;

// The body layout of the appearance records where none is known: twelve
// slots, every one sent.
inline constexpr int32_t kStandardBodySlotCount = 12;

// What the decoders need to know of the game's definitions. The client
// answers from its definition manager; a definition it does not hold (yet)
// answers as each method says.
class EntityDefinitionLookup : public HitDisplayDefinitions {
 public:
  ~EntityDefinitionLookup() override = default;
  // The entity settings an actor's hit display is made with: its hit-mark
  // slots, its bar count and the most bars it shows at once.
  virtual void HitDisplaySettings(int32_t& slots, int32_t& bars, int32_t& barLimit) = 0;
  // Recolour and retexture entries of an NPC definition; -1 while the
  // definition is not there (a customisation that needs the count is then
  // unreadable).
  virtual int32_t NpcRecolourCount(int32_t) = 0;
  virtual int32_t NpcRetextureCount(int32_t) = 0;
  // Size in tiles of an NPC definition (1 while it is not there).
  virtual int32_t NpcSize(int32_t) = 0;
  // An animation's priority and replay mode; false when it has no definition.
  virtual bool AnimationRule(int32_t, uint32_t& priority, int32_t& replayMode) = 0;
  // The body layout of the appearance records: slot count and which slots
  // are sent; the entries of the two colour palettes per colour index.
  virtual int32_t BodySlotCount() = 0;
  virtual bool BodySlotSent(int32_t) = 0;
  virtual int32_t PaletteEntries(int32_t, int32_t) = 0;
  // Reads the customisation of a worn item in the item definition's own form
  // into `out`; false when it cannot (no definition, or a list entry the
  // definition does not have): the record is then undecodable.
  virtual bool ReadItemCustomisation(int32_t, class ByteBuffer&, std::shared_ptr<const AppearanceSlotOverride>& out) = 0;
  // A spot-effect graphic: whether it may restart, and its animation's
  // priority and restart mode (hasSequence false without an animation);
  // false when it has no definition.
  virtual bool GraphicRule(int32_t, bool& restartable, bool& hasSequence, uint32_t& priority,
                           int32_t& restartMode) = 0;
  // Title texts of the two title lists; empty when unknown.
  virtual std::string TitleText(int32_t, bool) = 0;
};

// The chunk references of the last region rebuild: for each of four
// levels, columns x rows 26-bit words (-1 where none), level first, then
// column, then row. The map builder reads them; the decoder only keeps them.
struct RegionChunks {
  bool fullRebuild = false;
  int32_t sizeCode = 0;
  int32_t baseChunkX = 0, baseChunkY = 0;
  int32_t columns = 0, rows = 0;
  std::vector<int32_t> words;
  int32_t At(int32_t level, int32_t column, int32_t row) const {
    return words[(static_cast<size_t>(level) * columns + column) * rows + row];
  }
};

// What the world packets ask of the application beyond the tables.
class WorldPacketHost {
 public:
  virtual ~WorldPacketHost() = default;
  // A sound at a tile (Part of the sound manager's near play).
  virtual void PlayTileSound(int32_t id, int32_t loops, int32_t volume, int32_t category, int32_t far, int32_t x,
                             int32_t z, int32_t level, int32_t rate, int32_t delay) = 0;
  // The map area moved or was rebuilt; grid is levels x columns x rows.
  virtual void MapAreaChanged(int32_t baseX, int32_t baseY, int32_t sizeCode, bool rebuilt) = 0;
  // The camera should re-resolve the entities it follows.
  virtual void RefreshFollowedEntities() = 0;
  // The local player's value A (which 0) or B (which 1) changed: the hook
  // scripts of that trigger run with the arguments -1, -1.
  virtual void LocalPlayerValueChanged(int32_t which) = 0;
  // A region rebuild brought a new chunk grid (before MapAreaChanged).
  virtual void RegionChunksChanged(const RegionChunks& region) = 0;
  // The zone-clear packet emptied the 8 x 8 zone at (x, y) on a level.
  virtual void ZoneCleared(int32_t level, int32_t x, int32_t y) = 0;
};

struct ZoneContext {
  int32_t level = -1;
  int32_t x = 0;
  int32_t y = 0;
};

// The movement record of one player index, kept while the player is not shown.
struct PlayerMoveRecord {
  int32_t level = 0;
  int32_t regionX = 0;
  int32_t regionZ = 0;
  float orientation = 0.0f;
  int32_t targetId = -1;
  int32_t targetKind = 255;
  int32_t valueA = 0, valueB = 0, valueC = 0, valueD = 0;
  int32_t speed = -1;  // MoveSpeed
  std::vector<uint8_t> appearance;
  // An appearance block read and not applied yet (the packet is still being
  // read); its room serves the index's next block.
  std::vector<uint8_t> arrivingAppearance;
  std::vector<uint8_t> pairTable;
  bool skippedNow = false;
  bool skippedLast = false;
  bool exists = false;
};

struct GroundItem {
  int32_t id = 0;
  int32_t quantity = 0;
};

struct TileKey {
  int32_t level = 0, x = 0, y = 0;
  bool operator<(const TileKey& o) const { return std::tie(level, x, y) < std::tie(o.level, o.x, o.y); }
};

// A tile's pile. Its records are the entries of its pile node, in display
// order (most valuable first, as the item definitions' answers give it):
// the one list the zone packets change and the scene draws and the menu
// lists, so a removal takes the first record of an id as the player sees
// the pile. The node is made with the pile and waits, outside the scene and
// drawing nothing, until the client's display takes it in. Nothing bounds a
// pile (the server decides what lies on a tile); an add, a removal and a
// quantity change cost the logarithm of the pile.
struct GroundItemPile {
  SharedRef<MultiModelNode> node;
  bool sorted = false;

  bool Empty() const { return !node || node->entries.empty(); }
  size_t Size() const { return node ? node->entries.size() : 0; }
  // The records in display order.
  std::vector<GroundItem> Items() const {
    std::vector<GroundItem> out;
    if (!node) return out;
    out.reserve(node->entries.size());
    for (const PileItem& e : node->entries) out.push_back(GroundItem{e.definitionId, e.count});
    return out;
  }
};

struct GroundItemPiles {
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  int32_t areaState = 3;
  std::map<TileKey, GroundItemPile> piles;
  // The item definitions' values that order the piles, bound by the client
  // with its definitions; null: no value is known and arrival order holds
  // until the display binds them.
  ItemWorthLookup* worth = nullptr;

  bool Accepts(int32_t x, int32_t y) const {
    return (x >= minX && x <= maxX && y >= minY && y <= maxY) || areaState == 6 || areaState == 7;
  }
  // Appends an item to the tile's pile, making the pile (and its node) when
  // needed; the caller has checked the tile against the bounds.
  GroundItemPile* Add(const TileKey& tile, int32_t id, int32_t quantity) {
    GroundItemPile& pile = piles[tile];
    if (!pile.node) {
      pile.node = MakeShared<MultiModelNode>(SharedRef<SceneOwner>(), tile.level, tile.x, tile.y, worth);
      if (!pile.node) {
        piles.erase(tile);
        return nullptr;
      }
    }
    pile.node->AddItem(id, quantity);
    pile.sorted = false;
    return &pile;
  }
  // Removes the first record of the id in display order; a pile left empty
  // leaves the map. False when the tile holds no such record.
  bool Remove(const TileKey& tile, int32_t id) {
    auto it = piles.find(tile);
    if (it == piles.end() || !it->second.node || !it->second.node->RemoveItem(id)) return false;
    if (it->second.Empty()) piles.erase(it);
    return true;
  }
  // Every record of the id holding oldQuantity holds newQuantity; answers how many.
  int32_t ChangeQuantity(const TileKey& tile, int32_t id, int32_t oldQuantity, int32_t newQuantity) {
    auto it = piles.find(tile);
    if (it == piles.end() || !it->second.node) return 0;
    const int32_t changed = it->second.node->ChangeCount(id, oldQuantity, newQuantity);
    if (changed > 0) it->second.sorted = false;
    return changed;
  }
};

struct PlacementTransform {
  uint8_t shape = 0;
  uint8_t rotation = 0;
  float orientation[4] = {0, 0, 0, 1};
  float translation[4] = {0, 0, 0, 0};
  float scale[4] = {1, 1, 1, 0};
};

// The server's own look of a location (the payload of a customised add).
struct LocationCustomisation final : LocationPayload {
  int32_t serial = 0;
  std::vector<int32_t> models;
  std::vector<uint16_t> recolours;
  std::vector<uint16_t> retextures;
};

uint64_t LocationSlotKey(const SpawnedLocation& record);

// The location changes the zone packets made (SpawnedLocation records; the
// action is 1 animate, 2 add, 3 remove, 4 add customised).
struct LocationChangeList {
  int32_t areaState = 3;
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  std::vector<SharedRef<SpawnedLocation>> pending;
  std::map<uint64_t, SharedRef<SpawnedLocation>> applied;
  void Add(SharedRef<SpawnedLocation> record);
  // The per-tick application: pending records inside the bounds become applied entries.
  void Apply();
};

struct Projectile {
  int32_t graphic = 0, startCycle = 0, endCycle = 0, source = 0, target = 0, flag = 0;
  int32_t startHeight = 0, endHeight = 0, sourceX = 0, sourceY = 0, targetX = 0, targetY = 0;
  int32_t pathValue = 0;
  float angle = -1.0f;
  int32_t level = 0;
};

struct TileSpotEffect {
  int32_t id = 0;
  int32_t x = 0, y = 0, z = 0;  // world units
  float rotation = 0.0f;
  int32_t level = 0;
  int32_t delay = 0;
};

struct MarkerSlot {
  int32_t kind = 0;  // 0 empty
  int32_t sprite = 0, value = 0, targetIndex = -1, secondIndex = -1, level = -1;
  float x = 0, height = 0, y = 0;
  int32_t lastValue = -1;
  bool operator==(const MarkerSlot&) const = default;
};

struct TileText {
  std::string text;
  int32_t level = 0;
  float x = 0, height = 0, y = 0;
  uint32_t expiry = 0;
  uint32_t colour = 0;  // RGBA
};

struct WorldObjects {
  static constexpr size_t kMaxProjectiles = 100;
  static constexpr size_t kMaxTileTexts = 500;
  static constexpr size_t kSpotHistory = 256;
  GroundItemPiles groundItems;
  LocationChangeList locations;
  std::deque<Projectile> projectiles;
  std::vector<TileSpotEffect> spotEffects;
  size_t spotHistory = 0;
  // The tile spot effects placed, and the tiles whose effects were taken
  // away, since the world's records were made (the developers' line reads them).
  uint32_t tileEffectsPlaced = 0;
  uint32_t tileEffectsCleared = 0;
  std::vector<TileText> tileTexts;
  std::array<MarkerSlot, 8> markers{};
  int32_t markerSprites = 0;  // sprites of the marker set; 0 while not loaded
  bool cameraTargetSet = false;
  int32_t cameraTarget[3] = {-1, 0, 0};  // level, x, z
  int32_t modelGeneration = 0;
  bool sceneRefresh = false;
};

// The room an appearance record is read and checked in: the record's copy,
// its look, its name and the name's text as read. Its owner keeps it from
// record to record, so that reading one takes nothing from the heap once it
// has held the largest.
struct AppearanceReadRoom {
  ByteBuffer record;
  PlayerLook look;
  std::string name;
  String text;
};

struct EntityWorld {
  static constexpr int32_t kPlayerSlots = 2048;

  EntityWorld() : records(kPlayerSlots) {}

  bool Connected() const { return npcs != nullptr && players != nullptr && scene; }

  NpcTable* npcs = nullptr;
  PlayerActorTable* players = nullptr;
  SharedRef<SceneOwner> scene;
  EntityDefinitionLookup* definitions = nullptr;
  WorldPacketHost* host = nullptr;
  ProjectileList* projectileList = nullptr;  // the scene's projectiles (none: state only)
  PointSetMarkerSlots* pathMarkers = nullptr;  // the scene's path markers (none: the path packet is dropped)
  // The world's timed objects (the spot effects placed on tiles) and what
  // makes them; none: the spot effects are kept as records only.
  class TimedObjectList* timedObjects = nullptr;
  class TimedObjectFactory* timedObjectFactory = nullptr;
  int64_t nowSeconds = 0;  // steady clock, whole seconds, set each tick
  AppearanceReadRoom appearanceRoom;  // the player decoders' (main thread)

  int32_t tick = 0;        // the client's tick counter
  bool npcImmediateRemoval = false;
  // The storage the NPC update lends its working table (the NPCs a packet
  // adds, by index), kept between packets; made by the first update.
  std::unique_ptr<uint8_t[]> npcWorkNodes;
  std::unique_ptr<void*[]> npcWorkBuckets;
  int32_t mapBaseX = 0, mapBaseY = 0;
  int32_t mapSizeCode = 0;
  int32_t mapSizeTiles = 104;
  int32_t mapId = -1;
  bool mapLoaded = false;
  RegionChunks region;
  ZoneContext zone;
  std::vector<PlayerMoveRecord> records;
  // Preview players (ids -2 and below) that interface models show.
  std::map<int32_t, SharedRef<SceneNode>> previews;
  int32_t localValueA = 0;  // set by the server, read by scripts
  int32_t localValueB = 0;
  std::vector<int32_t> localList;    // players shown (with an actor)
  std::vector<int32_t> outsideList;  // players not shown
  WorldObjects objects;
};

}  // namespace hlx
