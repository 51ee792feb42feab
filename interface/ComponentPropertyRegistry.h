// ComponentPropertyRegistry: the pending property changes of components and
// client variables, keyed by (kind, id). Server packets start entries
// (Begin: applied at the next pass); script operations stop them (End:
// applied 500 ms later, unless started again meanwhile, which only marks
// them valid). ApplyAll, once per game tick, applies the started entries in
// creation order, then the stopped ones that are due, each to the component
// its uid names at that moment, and removes them; an entry whose valid flag
// is clear changes nothing.
//
// Kinds 1 and 2 are the client's own variables (integers and strings, keyed
// by the variable id): the server's writes of them wait here like every
// other change and reach the variables, and through them the change-log
// hooks, at the same pass.
//
// The game state owns the one registry; the interface runtime binds its
// interface set while it exists, the game state its variable host. The
// change count and changed flag tell the interfaces that the server changed
// something.
//
// Bounds: entries live in an ordered map; the two sets hold pointers into it
// ordered by sequence number. The registry owns its entries. The variable
// host and the interface set are not owned. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/SharedRef.h"

namespace hlx {

class Component;
class DestinationMarkerList;
class InterfaceSet;
class MinimapMarkers;
class SceneOwner;
struct ComponentPropertyValue;

// Client variables as the variable kinds (1 and 2) write them.
class RegistryVariableHost {
 public:
  virtual ~RegistryVariableHost() = default;
  // Called by ApplyAll for a started or due entry of kind 1 (integer) or 2
  // (string): stores the value in the client variable `id` and records the
  // change for the change-log hooks. False while the variable's definition
  // is not ready: the entry waits for a later pass.
  virtual bool SetVariable(int32_t kind, int32_t id, const ComponentPropertyValue& value) = 0;
};

// A record of four 32-bit fields, the second and fourth floats (the
// destination change's positions: level or -1, x, 0, z).
struct PropertyRecord {
  int32_t first = 0;
  float second = 0.0f;
  int32_t third = 0;
  float fourth = 0.0f;
};

struct ComponentPropertyValue {
  bool set = false;
  bool isString = false;
  int32_t intValue = 0;
  float floatValue = 0.0f;
  std::string text;
  bool isRecord = false;
  PropertyRecord record;
  bool isPair = false;
  uint64_t pair = 0;  // high 32 bits v, low 32 bits u
  static ComponentPropertyValue Int(int32_t v) { return {true, false, v, static_cast<float>(v), {}, false, {}, false, 0}; }
  static ComponentPropertyValue Text(std::string t) { return {true, true, 0, 0.0f, std::move(t), false, {}, false, 0}; }
  static ComponentPropertyValue Record(int32_t first, int32_t second, int32_t fourth) {
    return {true, false, 0, 0.0f, {}, true, {first, static_cast<float>(second), 0, static_cast<float>(fourth)}, false, 0};
  }
  static ComponentPropertyValue Pair(int32_t low, int32_t high) {
    return {true, false, 0, 0.0f, {}, false, {}, true,
            static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | static_cast<uint32_t>(low)};
  }
};

// The world's side of the destination change (kind 14): the minimap's flag,
// the world's destination markers and the local player's level. Bound by
// the client while its interfaces live; without it a destination change is
// released without effect.
class RegistryDestinationHost {
 public:
  virtual ~RegistryDestinationHost() = default;
  // Called by ApplyAll for a started destination change: the minimap
  // markers whose flag shows it (null: no minimap).
  virtual MinimapMarkers* DestinationFlag() = 0;
  // The world's destination markers and the map they hang under; null
  // while no world is loaded.
  virtual DestinationMarkerList* DestinationMarkers(SharedRef<SceneOwner>& map) = 0;
  // The local player's level; false without a local player.
  virtual bool LocalPlayerLevel(int32_t& level) = 0;
};

struct ComponentPropertyEntry {
  int32_t kind = 0;
  int32_t id = 0;
  int32_t sequence = 0;
  uint8_t inTimedSet = 0;
  uint8_t inImmediateSet = 0;
  uint64_t dueTime = 0;
  uint8_t valid = 0;
  ComponentPropertyValue values[3];
  // The component the change is for. The slot kinds (17, 18) key their
  // entries by slot * 5 | uid, from which the uid cannot be read back:
  // their packets record it here. -1: the id is the uid.
  int32_t componentUid = -1;
};

class ComponentPropertyRegistry {
 public:
  static constexpr uint64_t kStopDelayMs = 500;

  static constexpr int32_t kVariableKind = 1;
  static constexpr int32_t kStringVariableKind = 2;

  explicit ComponentPropertyRegistry(InterfaceSet* interfaces = nullptr, RegistryVariableHost* variables = nullptr)
      : interfaces_(interfaces), variables_(variables) {}
  ComponentPropertyRegistry(const ComponentPropertyRegistry&) = delete;
  ComponentPropertyRegistry& operator=(const ComponentPropertyRegistry&) = delete;

  // The interfaces whose components the entries change (null: none, the
  // component entries are released without effect).
  void BindInterfaces(InterfaceSet* interfaces) { interfaces_ = interfaces; }
  InterfaceSet* BoundInterfaces() const { return interfaces_; }
  // The world's side of destination changes (null: none).
  void BindDestinations(RegistryDestinationHost* destinations) { destinations_ = destinations; }
  // A server packet changed something the interfaces show.
  void MarkChanged() {
    ++changeCount;
    changed = true;
  }

  ComponentPropertyEntry& GetOrCreate(int32_t kind, int32_t id, bool* created = nullptr);
  void Begin(ComponentPropertyEntry& entry);
  void End(ComponentPropertyEntry& entry, uint64_t nowMs);
  void SetKind4(bool start, int32_t uid, int32_t a, int32_t b, int32_t c, uint64_t nowMs);
  void SetKind8(bool start, int32_t uid, int32_t a, int32_t b, int32_t c, uint64_t nowMs);
  void SetKind10(bool start, int32_t uid, int32_t a, int32_t b, int32_t c, uint64_t nowMs);
  // The destination change (kind 14, id 0): the destination (p, q), its
  // target's class u and id v, and the target's position (s, t) on level r.
  void SetKind14(bool start, int32_t p, int32_t q, int32_t u, int32_t v, int32_t s, int32_t t, int32_t r,
                 uint64_t nowMs);
  static constexpr int32_t kDestinationKind = 14;
  // A variable bit field write (kind 1): bits lo..hi of the entry's value;
  // `current` seeds an entry made now (the variable's value).
  void WriteVariableBits(int32_t id, int32_t current, int32_t lo, int32_t hi, int32_t value);
  // Once per tick, at the frame time.
  void ApplyAll(uint64_t frameTimeMs);
  bool Apply(ComponentPropertyEntry& entry);
  void EraseApplied(const std::vector<std::pair<int32_t, int32_t>>& keys);
  // A client-state change that neither leaves nor enters state 35.
  void Reset();

  size_t Size() const { return entries_.size(); }
  size_t ImmediateCount() const { return immediate_.size(); }
  size_t TimedCount() const { return timed_.size(); }
  const ComponentPropertyEntry* Find(int32_t kind, int32_t id) const;
  int32_t changeCount = 0;
  bool changed = false;
  uint32_t acknowledgement = 0;
  uint8_t acknowledgementFlag = 0;
  // Sends a client packet to the game connection; false (the flag stays set
  // for a later tick) when none is connected or none is given.
  std::function<bool(int32_t opcode, const std::vector<uint8_t>& payload)> sendPacket;
  static constexpr int32_t kAcknowledgementOpcode = 68;

 private:
  struct BySequence {
    bool operator()(const ComponentPropertyEntry* a, const ComponentPropertyEntry* b) const { return a->sequence < b->sequence; }
  };
  void SetThree(int32_t kind, bool start, int32_t uid, int32_t v1, int32_t v2, int32_t v3, uint64_t nowMs);
  void ApplyComponentChange(const ComponentPropertyEntry& entry, Component& c);
  void ApplyDestination(const ComponentPropertyEntry& entry);

  InterfaceSet* interfaces_;
  RegistryDestinationHost* destinations_ = nullptr;
  uint64_t frameTimeMs_ = 0;  // of the pass running
  RegistryVariableHost* variables_;
  int32_t sequence_ = 0;
  std::map<std::pair<int32_t, int32_t>, ComponentPropertyEntry> entries_;
  std::set<ComponentPropertyEntry*, BySequence> immediate_;
  std::set<ComponentPropertyEntry*, BySequence> timed_;
  // ApplyAll's lists, kept from pass to pass.
  std::vector<ComponentPropertyEntry*> walk_;
  std::vector<std::pair<int32_t, int32_t>> immediateKeys_, timedKeys_;
};

}  // namespace hlx
