// Test support for the component instructions: a script machine with the
// component operations registered, an interface manager holding interface 7
// (written as component records), the property registry on a manual clock,
// and lookups answered from tables.
//
// Interface 7: 0 the root layer (300 x 200), children 1 rectangle, 2 text,
// 3 sprite, 4 model, 5 line, 6 a layer (100 x 100, scroll height 300) that
// holds 7, a rectangle.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/ComponentOperationAdapter.h"
#include "interface/ComponentPropertyRegistry.h"
#include "interface/ComponentScriptOperations.h"
#include "interface/InterfaceManager.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {

constexpr int32_t kInterface = 7;
// The interface id fills the high 16 bits and the component index the low 16: Uid(6) is 7 * 65536
// + 6 = 458758. The index must stay within 0 to 65535, or it spills into the interface id.
constexpr int32_t Uid(int32_t index) { return kInterface << 16 | index; }

// Writes 19 bytes, of which only the sprite id and the last colour vary. The chained calls return
// a reference to the temporary, so .b is copied out before it ends.
inline std::vector<uint8_t> SpriteExtra(uint32_t sprite, uint32_t colour) {
  return Bytes().u32(sprite).u16(0).u8(0).u8(0).u8(0).u32(0).u8(0).u8(0).u32(colour).b;
}
inline std::vector<uint8_t> ModelExtra(uint16_t model) { return Bytes().u16(model).u8(0).u16(32767).b; }

class TableLookups final : public ComponentOperationSource {
 public:
  // A miss returns false and leaves out untouched; EntityModel works the same way.
  bool ItemView(int32_t item, ItemViewValues& out) override {
    auto it = items.find(item);
    if (it == items.end()) return false;
    out = it->second;
    return true;
  }
  bool EntityModel(int32_t definition, EntityModelValues& out) override {
    auto it = entities.find(definition);
    if (it == entities.end()) return false;
    out = it->second;
    return true;
  }
  // Only param 7 has an integer default (5) and only param 8 a text default; every other param
  // answers 0 and an empty text.
  void ParamDefaults(int32_t param, int32_t& intDefault, std::string& stringDefault) override {
    intDefault = param == 7 ? 5 : 0;
    stringDefault = param == 8 ? "dflt" : "";
  }
  SpriteAnswer SpriteSize(int32_t sprite, int32_t& width, int32_t& height) override {
    // While spriteReady is false the sizes are not written. Afterwards every sprite id is 24 x 16,
    // which differs from the 32 x 32 of the sprite component, so the two sizes cannot be confused.
    if (!spriteReady) return SpriteAnswer::Loading;
    width = 24;
    height = 16;
    return SpriteAnswer::Ready;
  }
  int32_t LocalPlayerIndex() override { return 12; }
  bool BoundChannelMember(ScriptState&, int32_t, std::string&, bool&) override { return false; }
  bool MemberGroupEntry(int32_t, int32_t, std::string&) override { return false; }
  bool ChatChannelMember(int32_t, std::string&) override { return false; }
  bool FriendName(int32_t index, std::string& name) override {
    // Filling friends is not enough: friendsLoaded must be set as well. The negative test comes
    // before the indexing below.
    if (!friendsLoaded || index < 0 || index >= static_cast<int32_t>(friends.size())) return false;
    name = friends[index];
    return true;
  }
  std::map<int32_t, ItemViewValues> items;
  std::map<int32_t, EntityModelValues> entities;
  bool spriteReady = false;
  bool friendsLoaded = false;
  std::vector<std::string> friends;
};

// The constructor builds the interface, lays it out and binds the services through a free
// function, outside this object. Keep one world alive at a time, since destroying one clears the
// binding.
class ComponentWorld {
 public:
  ComponentWorld() {
    RegisterComponentScriptOperations(machine.table);
    auto child = [](uint8_t type, std::vector<uint8_t> extra, uint16_t parent, int16_t x, int16_t y, uint16_t w,
                    uint16_t h) {
      RecordSpec r;
      r.type = type;
      r.extra = std::move(extra);
      r.parent = parent;
      r.x = x;
      r.y = y;
      r.width = w;
      r.height = h;
      return r;
    };
    // The position in this list is the index that At, As and Uid take, and the parent argument
    // refers to it too: the last rectangle names 6. Inserting a record in the middle shifts the
    // indices after it.
    std::vector<RecordSpec> records = {
        child(0, LayerExtra(0, 0), 0xFFFF, 0, 0, 300, 200),
        child(3, RectangleExtra(0x112233, true, 0), 0, 10, 20, 50, 40),
        child(4, TextExtra(1, 3, "hello", 0xFFFFFF, 0), 0, 0, 70, 200, 20),
        child(5, SpriteExtra(42, 0), 0, 0, 100, 32, 32),
        child(6, ModelExtra(77), 0, 40, 100, 32, 32),
        child(9, LineExtra(1, 0xFF0000, false), 0, 0, 150, 20, 20),
        child(0, LayerExtra(0, 300), 0, 200, 0, 100, 100),
        child(3, RectangleExtra(0x445566, true, 0), 6, 0, 0, 10, 10),
    };
    records[0].name = "panel:root";  // names are written "interface:component"
    // Encode writes the name only when this is set, and marks it with bit 0x80 of the type byte.
    records[0].named = true;
    data.Add(kInterface, records);
    manager = std::make_unique<InterfaceManager>(host, &data, &CreateComponent, nullptr);
    registry = std::make_unique<ComponentPropertyRegistry>(&manager->Set(), nullptr);
    SharedRef<Interface> loaded;
    manager->Set().Get(kInterface, loaded);
    owner = loaded;
    // Layout runs against the host's 640 x 480 before any script, so scripts find computed
    // positions and sizes.
    manager->LayoutComponents(owner->RootList(), host.width, host.height, false);
    ComponentOperationServices services;
    services.properties = registry.get();
    // The clock reads the member at each call, so a test moves time by changing now. It captures
    // this, so the world must stay at its address.
    services.nowMs = [this] { return now; };
    services.source = &lookups;
    BindComponentOperationServices(services);
  }
  // The body runs before the members are destroyed, so the bound pointers to the registry and
  // lookups are dropped while their targets still exist.
  ~ComponentWorld() { BindComponentOperationServices({}); }

  Component& At(int32_t index) { return *owner->components[index].component; }
  template <typename T>
  T& As(int32_t index) {
    // A cast to a reference throws std::bad_cast for the wrong component class instead of giving
    // null.
    return dynamic_cast<T&>(At(index));
  }
  // Runs one script of the given body (instructions only); answers how the
  // run ended.
  // Each run gets a script id of its own: the cache keeps scripts by id.
  ScriptStatus Run(const std::string& body) {
    const uint32_t id = nextScript++;
    machine.Load(ScriptSource(id, body));
    return machine.Run(id);
  }
  // Runs a script assembled beforehand.
  ScriptStatus RunFile(const std::vector<uint8_t>& file) {
    const uint32_t id = nextScript++;
    machine.source.Add(id, file);
    return machine.Run(id);
  }
  static std::string ScriptSource(uint32_t id, const std::string& body) {
    // The return instruction is appended straight after the body, so each body line must end with
    // a newline, as those from Push, Select and Op do.
    return "script " + std::to_string(id) + " \"case\"\n  locals 1 1 0\n" + body + "  op @ReturnFromScript\nend\n";
  }
  std::vector<int32_t> Ints() const {
    const ScriptState& s = *machine.lastState;
    // Copied from the bottom of the stack, so the value pushed last is the last element. A script
    // must have run before, or there is no last state.
    return std::vector<int32_t>(s.intStack, s.intStack + s.intStackSize);
  }
  std::vector<std::string> Strings() const {
    const ScriptState& s = *machine.lastState;
    std::vector<std::string> out;
    for (int32_t i = 0; i < s.stringStackSize; ++i) {
      const String* text = s.stringStack[i].GetString();
      // A slot that holds no text still takes its place, so later strings keep their positions.
      out.emplace_back(text != nullptr ? std::string(text->View()) : "<not text>");
    }
    return out;
  }
  // The record the registry holds for (kind, key) was ended at `now`.
  bool Ended(int32_t kind, int32_t key) const {
    const ComponentPropertyEntry* entry = registry->Find(kind, key);
    // The due time must match exactly, so check before moving now: with now at 1000 it has to be
    // 1000 plus the stop delay.
    return entry != nullptr && entry->inTimedSet != 0 &&
           entry->dueTime == now + ComponentPropertyRegistry::kStopDelayMs;
  }

  // The order matters: the registry uses the manager's set, and the manager uses data and host.
  // Destruction runs backwards, so users go before what they use.
  Machine machine;
  MemoryInterfaces data;
  TestHost host;
  TableLookups lookups;
  std::unique_ptr<InterfaceManager> manager;
  std::unique_ptr<ComponentPropertyRegistry> registry;
  SharedRef<Interface> owner;
  uint64_t now = 1000;
  uint32_t nextScript = 900;
};

// Instructions that push values: ints as "int V", texts as string constants.
inline std::string Push(const std::vector<int32_t>& ints, const std::vector<std::string>& strings = {}) {
  std::string out;
  // Integers go in the given order, the last ending on top. Strings follow, placed between the
  // quotes without escaping.
  for (int32_t v : ints) out += "  int " + std::to_string(v) + "\n";
  for (const std::string& s : strings) out += "  string \"" + s + "\"\n";
  return out;
}
// Selects a component as the active one (operand 1: the secondary one).
inline std::string Select(int32_t uid, int32_t operand = 0) {
  // SelectComponent leaves one integer on the stack; discarding it keeps the results that Ints
  // reports free of it.
  return "  int " + std::to_string(uid) + "\n  op @SelectComponent " + std::to_string(operand) + "\n  op @DiscardInt\n";
}
inline std::string Op(const std::string& name, int32_t operand = 0) {
  return "  op @" + name + " " + std::to_string(operand) + "\n";
}

}  // namespace hlx::test
