// The client side of the map components in tests: definitions given as
// tables, a pointer the test moves, recorded menu entries, triggers and
// packets, and a clock the test sets.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "interface/mapview/MapViewState.h"

namespace hlx::test {

// Answers the map components' questions about the client from public fields a test fills in, and
// records what they ask the client to do. Lookups read the elementDefs, locations and scenes
// tables, while menu entries, clicks, triggers, teleports and packets are appended to vectors in
// call order. A test sets the fields before it runs a component, then reads the records. Nothing
// clears the records between steps, so a test that checks one step empties them itself.
struct MapTrigger {
  int32_t type, key, category, x, y;
  bool operator==(const MapTrigger& o) const {
    return type == o.type && key == o.key && category == o.category && x == o.x && y == o.y;
  }
};
struct MapMenuEntry {
  std::string verb, target;
  int32_t action, elementId, category;
};
struct MapPacket {
  int32_t opcode;
  std::vector<uint8_t> body;
};

// The definitions base is private, so outside code reaches that side only through
// ElementConditions(), which returns this same object. Both roles therefore read the same tables.
class TestMapServices final : public MapViewServices, private MapElementDefinitions {
 public:
  MapElementDefinitions& ElementConditions() override { return *this; }
  bool StoreReady() override { return ready; }
  bool HasCondition(int32_t id) override { return elementDefs.count(id) != 0; }
  // An element passes unless its id is in conditionFails, and the answer is Done at once. With
  // conditionFails = {3}, element 3 gives false and element 4 gives true, even if elementDefs has
  // no entry for it.
  Test Evaluate(int32_t id, const void*, bool& result) override {
    result = conditionFails.count(id) == 0;
    return Test::Done;
  }
  std::set<int32_t> conditionFails;  // elements whose display condition answers false
  bool DefinitionsReady() override { return ready; }
  // Fixed, whatever elementDefs holds: code that walks the ids below this count never reaches an
  // element defined at 64 or above.
  int32_t ElementDefinitionCount() override { return 64; }
  // An unknown id is Missing and leaves out untouched. The ready flag is not consulted here.
  MapLookup LookupElement(int32_t id, MapElementInfo& out) override {
    auto found = elementDefs.find(id);
    if (found == elementDefs.end()) return MapLookup::Missing;
    out = found->second;
    return MapLookup::Ready;
  }
  MapLookup LookupLocation(int32_t id, MapLocationInfo& out) override {
    auto found = locations.find(id);
    if (found == locations.end()) return MapLookup::Missing;
    out = found->second;
    return MapLookup::Ready;
  }
  MapLookup LookupMapScene(int32_t id, MapSceneInfo& out) override {
    auto found = scenes.find(id);
    if (found == scenes.end()) return MapLookup::Missing;
    out = found->second;
    return MapLookup::Ready;
  }
  bool MapSpriteReady(int32_t) override { return true; }
  void PointerPosition(float& x, float& y) override {
    x = pointerX;
    y = pointerY;
  }
  int32_t ModifierBits() override { return modifiers; }
  // The outputs are written even when hasPlayer is false; only the return value tells the two
  // cases apart.
  bool LocalPlayer(int32_t& level, int32_t& x, int32_t& y, int32_t& r) override {
    level = 0;
    x = playerX;
    y = playerY;
    r = rights;
    return hasPlayer;
  }
  bool RestrictedElementsAllowed() override { return restricted; }
  void AddMenuEntry(const std::string& verb, const std::string& target, int32_t action, int32_t elementId,
                    int32_t category) override {
    menu.push_back({verb, target, action, elementId, category});
  }
  bool MenuHasEntries() override { return !menu.empty(); }
  void ProcessPendingClick(int32_t x, int32_t y) override { clicks.push_back({x, y}); }
  void RunTrigger(int32_t type, int32_t key, int32_t category, int32_t x, int32_t y) override {
    triggers.push_back({type, key, category, x, y});
  }
  void Teleport(int32_t level, int32_t x, int32_t y) override { teleports.push_back({level, x, y}); }
  // While connected is false the send fails and records nothing. Otherwise the bytes are copied,
  // so the caller may reuse its buffer.
  bool SendPacket(int32_t opcode, const uint8_t* body, size_t size) override {
    if (!connected) return false;
    packets.push_back({opcode, std::vector<uint8_t>(body, body + size)});
    return true;
  }
  int64_t NowMs() override { return now; }
  uint32_t BackgroundColour() override { return background; }
  uint32_t MapColour(int32_t entry) override { return entry == 1 ? fogFill : fogBorder; }
  int32_t ReferenceAreaId() override { return referenceArea; }
  bool RevealAll() override { return revealAll; }
  void ApplyScriptChanges() override { ++scriptApplies; }
  int32_t LabelFont(int32_t, int32_t) override { return labelFont; }

  // Answers both StoreReady() and DefinitionsReady(), so the two cannot differ in a test.
  bool ready = true;
  std::map<int32_t, MapElementInfo> elementDefs;
  std::map<int32_t, MapLocationInfo> locations;
  std::map<int32_t, MapSceneInfo> scenes;
  float pointerX = 0, pointerY = 0;
  int32_t modifiers = 0;
  bool hasPlayer = true;
  int32_t playerX = 0, playerY = 0, rights = 0;
  bool restricted = false;
  bool connected = true;
  // Time stands still until the test writes a new value here.
  int64_t now = 1000;
  uint32_t background = 0x000000FFu;
  uint32_t fogFill = 0xFF0000FFu, fogBorder = 0x0000FFFFu;
  int32_t referenceArea = -1;
  bool revealAll = false;
  int32_t scriptApplies = 0;
  int32_t labelFont = -1;  // no label font: labels are not drawn
  std::vector<MapMenuEntry> menu;
  std::vector<std::vector<int32_t>> clicks, teleports;
  std::vector<MapTrigger> triggers;
  std::vector<MapPacket> packets;
};

}  // namespace hlx::test
