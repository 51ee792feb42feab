// The interface side of the game state for the protocol tests and the fuzz
// target: a real interface manager over two interfaces held in memory (a
// frame whose two layers take sub-interfaces, and a panel with a text and a
// sprite component), the game state's property registry bound to it, a real
// option menu, and the interface packet host that hands them to the packets.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "interface/ComponentFactory.h"
#include "interface/ComponentPropertyRegistry.h"
#include "interface/InterfaceManager.h"
#include "interface/menu/MiniMenu.h"
#include "protocol/InterfacePacketHost.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/interface/MenuTestSupport.h"
#include "tests/protocol/GameStateTestSupport.h"

namespace hlx::test {

constexpr int32_t kFrame = 12;    // the top-level interface: a layer with two children
constexpr int32_t kPanel = 14;    // a sub-interface: a text and a sprite
constexpr uint32_t kTextUid = 14u << 16 | 1u;
constexpr uint32_t kSpriteUid = 14u << 16 | 2u;
constexpr uint32_t kHolderUid = 12u << 16 | 1u;   // where sub-interfaces open
constexpr uint32_t kHolder2Uid = 12u << 16 | 2u;

class InterfaceSidePacketHost final : public InterfacePacketHost {
 public:
  InterfaceSidePacketHost(InterfaceManager& manager, MiniMenu& menu) : manager_(manager), menu_(menu) {}
  InterfaceManager* Interfaces() override { return &manager_; }
  MiniMenu* Menu() override { return &menu_; }
  bool LocalPlayerIndex(int32_t& index) override {
    index = localPlayer;
    return localPlayer >= 0;
  }
  bool ItemView(int32_t item, ItemViewValues& out) override {
    if (!itemDefinitions) return false;
    out.zoom = 1200;
    out.angles[0] = 0xFFFE;  // -2 as a signed 16-bit value
    out.angles[1] = 30;
    out.angles[2] = 40;
    out.offsets[0] = -5;
    out.offsets[1] = 6;
    return true;
  }
  bool TargetExists(const SubInterfaceTarget& target) override {
    lastTarget = target;
    return targetExists;
  }
  void StartTargetTrigger(const SharedRef<SubInterface>&, const SubInterfaceTarget& target,
                          int32_t interfaceId) override {
    triggers.emplace_back(target.kind, interfaceId);
  }
  uint64_t NowMs() override { return 1000; }
  std::vector<std::pair<int32_t, int32_t>> triggers;  // (target kind, interface) of each open

  int32_t localPlayer = 7;
  bool itemDefinitions = true;
  bool targetExists = true;
  SubInterfaceTarget lastTarget;

 private:
  InterfaceManager& manager_;
  MiniMenu& menu_;
};

struct InterfaceSideFixture : GameStateFixture {
  InterfaceSideFixture() {
    RecordSpec root;
    root.type = 0;
    root.modes[0] = root.modes[1] = 1;
    root.extra = LayerExtra(0, 0);
    RecordSpec holder = root;
    holder.parent = 0;
    holder.width = holder.height = 100;
    holder.modes[0] = holder.modes[1] = 0;
    holder.eventMask = 0x30;  // the component's own pair: (0x30, -1)
    source.Add(kFrame, {root, holder, holder});
    RecordSpec text;
    text.type = 4;
    text.parent = 0;
    text.extra = TextExtra(1, 0, "old", 0xFFFFFF, 0);
    RecordSpec sprite;
    sprite.type = 5;
    sprite.parent = 0;
    sprite.extra = Bytes().u32(42).u16(0).u8(0).u8(0).u8(0).u32(0).u8(0).u8(0).u32(0).b;
    source.Add(kPanel, {root, text, sprite});
    client.gameState.interfaceHost = &packetHost;
    registry.BindInterfaces(&manager.Set());
  }
  ~InterfaceSideFixture() {
    registry.BindInterfaces(nullptr);
    client.gameState.interfaceHost = nullptr;
  }
  void LoadFrame() {
    manager.SetTopLevelInterface(kFrame);
    manager.Tick(true);
  }
  const ComponentPropertyEntry* Entry(int32_t kind, uint32_t key) const {
    return registry.Find(kind, static_cast<int32_t>(key));
  }

  MemoryInterfaces source;
  TestHost managerHost;
  InterfaceManager manager{managerHost, &source, &CreateComponent, nullptr};
  ComponentPropertyRegistry& registry = client.gameState.properties;
  MenuHost menuHost;
  MiniMenu menu{menuHost};
  InterfaceSidePacketHost packetHost{manager, menu};
};

}  // namespace hlx::test
