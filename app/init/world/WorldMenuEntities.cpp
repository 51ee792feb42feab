/*
 * Turns a scene node found under the pointer into an entity that the world menu can question: a
 * ground-item pile, or a location with at least one option text. MakeNodeMenuEntity sorts out the
 * node's type, works out a point on the ground and builds the entity, which holds a reference to
 * its node and reads most answers from it live. The two Find methods fill the maps of their own
 * lists with copies of definition texts. A location entity keeps a bare pointer into such a map,
 * so the entity must be gone before that entry is.
 */
#include "app/init/world/WorldMenuEntities.h"

#include <algorithm>

#include "app/tick/TickSubsystems.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/definitions/KeptDefinitionCopies.h"
#include "core/memory/FixedPool.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/ItemDefinition.h"
#include "definitions/types/LocationDefinition.h"
#include "scene/actors/EntityTables.h"
#include "scene/actors/HighlightStyleTable.h"
#include "scene/ground/MultiModelNode.h"
#include "scene/locations/Location.h"

namespace hlx {
namespace {

// The entities of the piles and locations under the pointer are made anew
// every tick (each starts without a footprint, as the reach test expects),
// in slots kept for the process: the tick makes a few dozen of them.
constexpr int32_t kPileEntitySlots = 64;
constexpr int32_t kLocationEntitySlots = 256;
using PileEntityPool = FixedPool<PileMenuEntity, kPileEntitySlots>;
using LocationEntityPool = FixedPool<LocationMenuEntity, kLocationEntitySlots>;

// Each kind number is passed beside its definition type in the Find methods below; change the two
// together.
constexpr uint32_t kItemDefinitionKind = 10;
constexpr uint32_t kLocationDefinitionKind = 6;
constexpr int32_t kPileHighlightStyle = 6;      // the piles' entry of the highlight styles
constexpr int32_t kLocationHighlightStyle = 5;  // the locations' entry

// One non-blank text is enough: {"", "Open"} gives true, while {"", ""} and an empty list give
// false. Blank texts do occur, because Find copies them to keep the option positions.
bool HasOption(const MenuLocationDefinition& d) {
  for (const std::string& op : d.ops) {
    if (!op.empty()) return true;
  }
  return false;
}

}  // namespace

// The definition is borrowed, not owned. The world state is a snapshot taken when the entity is
// made, so a later change shows only in the next entity.
LocationMenuEntity::LocationMenuEntity(const SharedRef<hlx::Location>& location, Vector3 position,
                                       const MenuLocationDefinition* definition, int32_t worldState)
    : NodeMenuEntity(SharedRef<SceneNode>(location)),
      location_(location),
      position_(position),
      definition_(definition),
      worldState_(worldState) {}

int32_t LocationMenuEntity::Plane() const { return location_->level; }

// The 1 in the list is a floor: a 2 by 3 footprint gives 3, and a 0 by 0 one still counts as one
// tile.
int32_t LocationMenuEntity::Size() const {
  return std::max({1, location_->GetFootprintWidth(), location_->GetFootprintLength()});
}

// A negative stamp leaves the node's highlight untouched. The style's mode is read at each call,
// so a changed style applies to an entity already made.
void LocationMenuEntity::StampHighlight(int32_t stamp, double distanceSquared) {
  if (stamp < 0) return;
  location_->UpdateHighlight(stamp, true, static_cast<float>(distanceSquared),
                             ProcessHighlightStyles().styles[kLocationHighlightStyle].mode, worldState_);
}

// The node's second tile coordinate is called Y and the menu's is called Z; both mean the same
// ground axis.
const MenuLocationDefinition* LocationMenuEntity::Location(int32_t& id, int32_t& tileX, int32_t& tileZ) const {
  id = location_->GetLocationId();
  tileX = location_->TileX();
  tileZ = location_->TileY();
  return definition_;
}

// The queries meant for other kinds answer false and leave their out argument as it was.
bool LocationMenuEntity::Stacked() const { return false; }
bool LocationMenuEntity::NpcInfo(MenuNpcInfo&) const { return false; }
bool LocationMenuEntity::PlayerInfo(MenuPlayerInfo&) const { return false; }
bool LocationMenuEntity::PileItems(std::vector<int32_t>&) const { return false; }

PileMenuEntity::PileMenuEntity(const SharedRef<MultiModelNode>& pile, Vector3 position, int32_t worldState)
    : NodeMenuEntity(SharedRef<SceneNode>(pile)), pile_(pile), position_(position), worldState_(worldState) {}

void PileMenuEntity::StampHighlight(int32_t stamp, double distanceSquared) {
  if (stamp < 0) return;
  pile_->UpdateHighlight(stamp, true, static_cast<float>(distanceSquared),
                         ProcessHighlightStyles().styles[kPileHighlightStyle].mode, worldState_);
}
int32_t PileMenuEntity::Plane() const { return pile_->level; }
bool PileMenuEntity::Stacked() const { return false; }
bool PileMenuEntity::NpcInfo(MenuNpcInfo&) const { return false; }
bool PileMenuEntity::PlayerInfo(MenuPlayerInfo&) const { return false; }
// Null is the only sign of "not a location": the three outputs are not written, so a caller must
// test the result before reading them.
const MenuLocationDefinition* PileMenuEntity::Location(int32_t&, int32_t&, int32_t&) const { return nullptr; }

bool PileMenuEntity::PileItems(std::vector<int32_t>& items) const {
  // The records run bottom to top (the last is the top one); the node keeps
  // its top (most valuable) item first, so they are its entries reversed.
  items.clear();
  items.reserve(pile_->entries.size());
  // Entries with ids 10, 20, 30 come out as 30, 20, 10, so that the top item, 10, is last.
  for (auto it = pile_->entries.rbegin(); it != pile_->entries.rend(); ++it) items.push_back(it->definitionId);
  // The list is read from the node at the time of the call, so it can be empty here although the
  // pile had items when the entity was made.
  return !items.empty();
}

const MenuLocationDefinition* MenuLocationDefinitions::Find(DefinitionManager* definitions, int32_t id) {
  return FindKeptDefinitionCopy<LocationDefinition>(known_, definitions, kLocationDefinitionKind, id,
                                                    [](const LocationDefinition& d) {
                                                      auto options = std::make_unique<MenuLocationDefinition>();
                                                      options->name = std::string(d.name.View());
                                                      // Blank texts are copied as well, so an index into
                                                      // ops stays the option's number: "Open", "", "Close"
                                                      // keeps "Close" at 2.
                                                      for (const String& text : d.optionTexts) {
                                                        options->ops.emplace_back(text.View());
                                                      }
                                                      return options;
                                                    });
}

// The size of ops sets the number of texts copied, so the definition must hold at least that many;
// a larger ops needs a larger optionTexts too.
const MenuItemDefinition* MenuItemDefinitions::Find(DefinitionManager* definitions, int32_t id) {
  return FindKeptDefinitionCopy<ItemDefinition>(known_, definitions, kItemDefinitionKind, id,
                                                [](const ItemDefinition& d) {
                                                  auto item = std::make_unique<MenuItemDefinition>();
                                                  item->name = std::string(d.name.View());
                                                  // The first six texts are the ground options.
                                                  for (size_t i = 0; i < item->ops.size(); ++i)
                                                    item->ops[i] = std::string(d.optionTexts[i].View());
                                                  return item;
                                                });
}

// An empty result means the node offers nothing to the menu. Piles are tried first and need no
// definitions, so they still get an entity while the definition manager is absent.
SharedRef<MenuWorldEntity> MakeNodeMenuEntity(const std::unique_ptr<ClientMembers>& clientMembers,
                                              const TickSubsystems& subsystems, const MenuSceneView& view,
                                              MenuLocationDefinitions& locations, const SharedRef<SceneNode>& node) {
  ClientMembers* members = clientMembers.get();
  if (members == nullptr || !members->entities || !node) return {};
  const int32_t worldState = members->entities->HighlightState();
  // Where the menu puts it: the middle of its tile on the ground.
  const auto onGround = [&view](int32_t level, int32_t tileX, int32_t tileZ) {
    // A tile is 512 units wide and 256 reaches its middle: tile 3 gives 3 * 512 + 256 = 1792. The
    // height stays 0 when the view knows no ground there.
    Vector3 p{static_cast<float>(tileX * 512 + 256), 0.0f, static_cast<float>(tileZ * 512 + 256)};
    float height = 0.0f;
    if (view.GroundHeight(level, p.x, p.z, height)) p.y = height;
    return p;
  };
  if (SharedRef<MultiModelNode> pile = DynamicRefCast<MultiModelNode>(node)) {
    if (pile->entries.empty()) return {};
    const Vector3 p = onGround(pile->level, pile->tileX, pile->tileY);
    return SharedRef<MenuWorldEntity>(PileEntityPool::Acquire(pile, p, worldState));
  }
  SharedRef<Location> location = DynamicRefCast<Location>(node);
  DefinitionManager* definitions = subsystems.DefinitionManagerOrNull();
  if (!location || definitions == nullptr) return {};
  const MenuLocationDefinition* d = locations.Find(definitions, location->GetLocationId());
  // A location without any option text is dropped here, so the entity's definition pointer is
  // never null.
  if (d == nullptr || !HasOption(*d)) return {};
  // This is the middle of the location's own tile, not of its whole footprint, even when Size is
  // above 1.
  const Vector3 p = onGround(location->level, location->TileX(), location->TileY());
  return SharedRef<MenuWorldEntity>(LocationEntityPool::Acquire(location, p, d, worldState));
}

}  // namespace hlx
