// Owns: nothing itself; the objects it declares are held by ClientMembers.
// Binds: each object as a client-state observer (the client init registers it).
// Order: made in the client init's steps 22 to 38, after the script hosts, before the entities and the world.
//
// InitObservers: the small objects of the client init whose data other code
// reads -- the type-keyed handler registry, the area record that follows the
// camera's loaded-area window, the slot grid the library operations read,
// the pooled text list, the destination-marker holder over the entity
// scene's markers -- and the process-wide entity reference list.
//
// Each observer is owned by its member of ClientMembers; the client state
// only points at it. The registry and the area record start in state 3 with
// an empty pending list and, on every change, refresh themselves and clear
// their two cached values. The slot grid has no reaction; the text list and
// the destination markers are emptied on every change. Bounds: the grid is
// 3 x 8 slots and its lookups check both indices; the text list keeps its
// first 50 entries inside the object. Main thread only.
#pragma once

#include "ops/EventTargetOperations.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/tick/ClientState.h"
#include "assets/pool/PooledList.h"
#include "core/containers/SharedRef.h"
#include "core/containers/UIntVector.h"

namespace hlx {

struct EntityWorld;
class DestinationMarkerList;
class SceneNode;

// Handlers keyed by a type number, for the entity code; its refresh drops
// the entries waiting in its pending list.
class TypeHandlerRegistry final : public ClientStateObserver {
 public:
  static constexpr int32_t kStartState = 3;
  static constexpr size_t kHandlerReserve = 256;
  using Handler = std::function<void()>;

  TypeHandlerRegistry() { handlers.reserve(kHandlerReserve); }
  void OnStateChange(int32_t, int32_t) override;
  void Refresh() { pending.clear(); }

  int32_t state = kStartState;
  std::list<int32_t> pending;
  std::vector<std::pair<int32_t, Handler>> handlers;
  uint64_t cached[2] = {0, 0};
};

// The tile bounds of the loaded area: base to base + size of the map area
// the region packets set, recomputed by its refresh.
class AreaRecord final : public ClientStateObserver {
 public:
  static constexpr int32_t kStartState = 3;
  static constexpr int32_t kWindowSize = 256;

  explicit AreaRecord(const EntityWorld* world) : world_(world) { Refresh(); }
  void OnStateChange(int32_t, int32_t) override;
  void Refresh();

  int32_t state = kStartState;
  std::list<int32_t> pending;
  int32_t minX = 0, minY = 0, maxX = kWindowSize, maxY = kWindowSize;
  uint64_t cached[2] = {0, 0};

 private:
  const EntityWorld* world_;  // null: the window at 0, 0
};

// Three groups of eight slots of seven values, which the server fills and
// the library operations test.
class SlotGrid final : public ClientStateObserver {
 public:
  static constexpr int32_t kGroups = 3;
  static constexpr int32_t kSlots = 8;
  struct Slot {
    int32_t kind = 0;  // 0: empty
    int32_t extra = 0;
    int32_t id = -1;
    int32_t values[4] = {0, 0, 0, 0};
  };

  void OnStateChange(int32_t, int32_t) override {}
  // False for a group or slot outside the grid.
  bool Get(int32_t group, int32_t slot, Slot& out) const;
  Slot* Find(int32_t group, int32_t slot);

  std::array<std::array<Slot, kSlots>, kGroups> slots;
};

// Text entries forgotten on every change.
class PooledTextList final : public ClientStateObserver {
 public:
  static constexpr int32_t kInlineEntries = 50;
  void OnStateChange(int32_t, int32_t) override { texts.Clear(); }
  PooledList<std::string, kInlineEntries> texts;
};

// The walk-destination markers of the entity scene: every change deletes
// them (the list belongs to the entities' scene objects). As the marker's
// appearance it gives the list the sprite and model ids scripts choose.
class DestinationMarkerHolder final : public ClientStateObserver, public DestinationMarkerAppearance {
 public:
  void OnStateChange(int32_t, int32_t) override;
  void SetSprite(int32_t spriteId) override;
  void SetModel(int32_t modelId) override;
  DestinationMarkerList* markers = nullptr;  // not owned; null: none
  bool flag = true;
  int32_t position = -1;
};

// The process-wide list of shared entity references: made empty when there
// is none; an existing one stays as it is. It is released only by its exit
// operation, so it outlasts every client object that may still refer to it.
using EntityReferenceList = SharedPtrVector<SceneNode>;
EntityReferenceList& EnsureEntityReferenceList();
EntityReferenceList* CurrentEntityReferenceList();

}  // namespace hlx
