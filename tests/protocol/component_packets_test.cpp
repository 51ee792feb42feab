// The server's component, sub-interface and player option packets against a
// real interface manager, property registry and option menu: each packet of
// the table decodes its payload into what it drives, and the same payload
// one byte short is dropped whole with nothing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/ComponentPropertyRegistry.h"
#include "interface/InterfaceManager.h"
#include "interface/menu/MiniMenu.h"
#include "protocol/ComponentPackets.h"
#include "protocol/InterfacePacketHost.h"
#include "protocol/SubInterfacePackets.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/interface/MenuTestSupport.h"
#include "tests/protocol/GameStateTestSupport.h"
#include "tests/protocol/InterfaceSideTestSupport.h"

namespace hlx {
namespace {

using test::InterfaceSideFixture;
using test::kFrame;
using test::kPanel;
using test::kTextUid;
using test::kSpriteUid;
using test::kHolderUid;
using test::kHolder2Uid;

// Payload bytes in the wire forms of the interface packets.
struct Wire {
  // The payload so far. Each method appends to it and returns the same object, so a chain of calls
  // lists the fields in wire order.
  std::vector<uint8_t> b;
  // Keeps the low 8 bits, which lets the wider forms pass a shifted value without masking it.
  Wire& U8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Wire& Raw(std::initializer_list<int> values) {
    for (int v : values) U8(static_cast<uint32_t>(v));
    return *this;
  }
  Wire& BE16(uint32_t v) { return U8(v >> 8).U8(v); }
  Wire& LE16(uint32_t v) { return U8(v).U8(v >> 8); }
  // Just the low byte gets the 128, and it wraps without a carry: 0x1234 is sent as 12 B4, and 200
  // as 00 48.
  Wire& BE16Plus(uint32_t v) { return U8(v >> 8).U8(v + 128); }
  Wire& LE16Plus(uint32_t v) { return U8(v + 128).U8(v >> 8); }
  Wire& BE24(uint32_t v) { return U8(v >> 16).U8(v >> 8).U8(v); }
  Wire& BE32(uint32_t v) { return BE16(v >> 16).BE16(v); }
  Wire& LE32(uint32_t v) { return LE16(v).LE16(v >> 16); }
  // b0 b1 b2 b3 = bits 8-15, 0-7, 24-31, 16-23.
  Wire& O2301(uint32_t v) { return U8(v >> 8).U8(v).U8(v >> 24).U8(v >> 16); }
  // b0 b1 b2 b3 = bits 16-23, 24-31, 0-7, 8-15.
  Wire& O1032(uint32_t v) { return U8(v >> 16).U8(v >> 24).U8(v).U8(v >> 8); }
  // The text's bytes followed by a closing zero, so an empty string is a single 0 byte.
  Wire& Str(const std::string& s) {
    for (char c : s) U8(static_cast<uint8_t>(c));
    return U8(0);
  }
  // Implicit on purpose of use: a finished chain can be passed wherever a payload vector is
  // expected.
  operator std::vector<uint8_t>() const { return b; }
};

// Renders an entry as one comparable string, stopping at the first value that is not set. Text is
// put in quotes, so the string '1' and the number 1 differ, and a null entry gives "none".
std::string Values(const ComponentPropertyEntry* e) {
  if (e == nullptr) return "none";
  std::string out;
  for (const ComponentPropertyValue& v : e->values) {
    if (!v.set) break;
    out += (out.empty() ? "" : ",") + (v.isString ? "'" + v.text + "'" : std::to_string(v.intValue));
  }
  return out;
}

// One row of the table: the packet sent, then the kind and key under which its entry must be found
// and the values it must hold, in the form Values() gives.
struct PropertyCase {
  int32_t opcode;
  std::vector<uint8_t> payload;
  int32_t kind;
  // Usually the component uid. Opcodes 137 and 186 file their entry under the uid with its low
  // four bits set, here 0x000E000F.
  uint32_t key;
  std::string values;
};

TEST(ComponentPackets, EachPacketStartsItsEntryAndOneByteShortChangesNothing) {
  const uint32_t uid = 0x000E0001;  // interface 14, component 1
  // Some rows show how a field is decoded. Opcode 4 carries a 15-bit colour, low byte plus 128: 9F
  // 7F is 0x7F1F, its five-bit parts are 31, 24 and 31, and each is shifted left by 3 to give
  // 0xF8C0F8. In opcode 186 the byte 0xFD is a negated 3. Opcode 146 yields 1 for 129, and 0 for
  // both 128 and 1.
  const std::vector<PropertyCase> cases = {
      {34, Wire().O1032(uid).Str("Hello <b>"), 3, uid, "'Hello <b>'"},
      {34, Wire().O1032(uid).Str(""), 3, uid, "''"},
      {109, Wire().O2301(0x01020304).O2301(uid), 5, uid, "16909060"},
      {4, Wire().Raw({0x9F, 0x7F}).LE32(uid), 6, uid, std::to_string(0xF8C0F8)},
      {4, Wire().Raw({0x7F, 0x7F}).LE32(uid), 6, uid, std::to_string(0xF8F8F8)},
      {4, Wire().Raw({0xFF, 0x7F}).LE32(uid), 6, uid, std::to_string(0xF8D8F8)},
      {108, Wire().O1032(uid).U8(127), 7, uid, "1"},
      {108, Wire().O1032(uid).U8(1), 7, uid, "0"},
      {121, Wire().Raw({0xFF, 0x7F}).O1032(uid).Raw({0x00, 0x80}), 11, uid, "-1,-32768"},
      {40, Wire().BE16(300).LE32(uid), 12, uid, "300"},
      {27, Wire().LE32(uid).LE32(4711), 13, uid, "4711"},
      {58, Wire().O1032(77).O2301(uid), 15, uid, "77"},
      {137, Wire().U8(3).LE16(9).BE32(uid).LE16Plus(8), 17, 15u | uid, "3,8,9"},
      {186, Wire().LE16(8).LE16(9).U8(0xFD).O1032(uid), 18, 15u | uid, "3,8,9"},
      {146, Wire().U8(129).BE32(uid), 20, uid, "1"},
      {146, Wire().U8(128).BE32(uid), 20, uid, "0"},
      {146, Wire().U8(1).BE32(uid), 20, uid, "0"},
      {99, Wire().U8(127).LE32(uid), 21, uid, "1"},
      // Models: (id, type, extra).
      {77, Wire().BE32(uid).O2301(500), 4, uid, "500,1,-1"},
      {73, Wire().BE32(uid).O2301(501), 4, uid, "501,2,-1"},
      {60, Wire().LE16Plus(502).O1032(9).O1032(uid), 4, uid, "502,3,9"},
      {50, Wire().O2301(uid), 4, uid, "7,3,0"},
      {100, Wire().LE32(11).O2301(uid).BE16(503), 4, uid, "503,5,11"},
      {142, Wire().U8(0).O1032(uid), 4, uid, "-2,5,0"},
      {142, Wire().U8(0xFF).O1032(uid), 4, uid, "-3,5,0"},
      {87, Wire().BE32(uid), 4, uid, "7,5,0"},
      {78, Wire().Raw({0x85, 0x00, 0x00, 0x81}).LE32(uid).Raw({0x00, 0x80}), 4, uid,
       std::to_string((1 << 16) | 5) + ",7,0"},
      // The view values arrive last first.
      {32, Wire().LE16Plus(3).BE16(2).BE16(1).O2301(uid), 8, uid, "1,2,3"},
      {25, Wire().BE16Plus(0x1234).O2301(5).O1032(uid), 9, uid, std::to_string(0x1234) + ",5"},
      {25, Wire().Raw({0xFF, 0x7F}).O2301(5).O1032(uid), 9, uid, "-1,5"},
  };
  for (const PropertyCase& c : cases) {
    SCOPED_TRACE("opcode " + std::to_string(c.opcode));
    {
      // The cut payload gets a fixture of its own, so the empty registry and the zero change count
      // are due to this packet alone.
      InterfaceSideFixture f;
      std::vector<uint8_t> cut = c.payload;
      cut.pop_back();
      EXPECT_EQ(f.Run(c.opcode, cut), test::kFailed);
      EXPECT_EQ(f.registry.Size(), 0u);
      EXPECT_EQ(f.State().properties.changeCount, 0);
    }
    InterfaceSideFixture f;
    // The opcode must have a real decoder. A skipped packet would leave nothing to check below.
    EXPECT_FALSE(f.decoders.IsSkipped(c.opcode));
    EXPECT_EQ(f.Run(c.opcode, c.payload), test::kHandled);
    const ComponentPropertyEntry* entry = f.Entry(c.kind, c.key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Values(entry), c.values);
    EXPECT_EQ(entry->valid, 1);
    // Opcode 25 writes two more entries next to the item itself, of kinds 8 and 10, as the next
    // test shows.
    EXPECT_EQ(f.registry.ImmediateCount(), c.opcode == 25 ? 3u : 1u);
    // Changes are counted per packet and not per entry, so opcode 25 also counts once.
    EXPECT_EQ(f.State().properties.changeCount, 1);
    EXPECT_TRUE(f.State().properties.changed);
  }
}

TEST(ComponentPackets, ItemViewAndAbsentLocalPlayer) {
  InterfaceSideFixture f;
  const uint32_t uid = kTextUid;
  ASSERT_EQ(f.Run(25, Wire().BE16Plus(10).O2301(2).O1032(uid)), test::kHandled);
  // These values are not in the payload, which holds just item 10 and the amount 2. They come with
  // the item's definition, which is why they are absent when definitions are switched off below.
  EXPECT_EQ(Values(f.Entry(8, uid)), "-2,30,1200");
  EXPECT_EQ(Values(f.Entry(10, uid)), "-5,6,40");
  // Without definitions only the item entry is written.
  InterfaceSideFixture g;
  g.packetHost.itemDefinitions = false;
  ASSERT_EQ(g.Run(25, Wire().BE16Plus(10).O2301(2).O1032(uid)), test::kHandled);
  EXPECT_EQ(Values(g.Entry(9, uid)), "10,2");
  EXPECT_EQ(g.Entry(8, uid), nullptr);
  // Without a local player the local-player model packets change nothing.
  g.packetHost.localPlayer = -1;
  // The item packet has already raised the count, so it is compared with its value here and not
  // with zero.
  const int32_t before = g.State().properties.changeCount;
  // Both packets still report success: they were read in full, and having no local player is not a
  // decoding failure.
  EXPECT_EQ(g.Run(50, Wire().O2301(uid)), test::kHandled);
  EXPECT_EQ(g.Run(87, Wire().BE32(uid)), test::kHandled);
  EXPECT_EQ(g.Entry(4, uid), nullptr);
  EXPECT_EQ(g.State().properties.changeCount, before);
  // The same kind and uid twice: one entry with the later values.
  EXPECT_EQ(g.Run(77, Wire().BE32(uid).O2301(1)), test::kHandled);
  EXPECT_EQ(g.Run(73, Wire().BE32(uid).O2301(2)), test::kHandled);
  // The model packet 73 replaced the entry of packet 77, id and type together.
  EXPECT_EQ(Values(g.Entry(4, uid)), "2,2,-1");
}

TEST(ComponentPackets, TheTextPacketReachesTheComponentAtTheNextApply) {
  InterfaceSideFixture f;
  // The components must be loaded first, since the last step looks up the real text component.
  f.LoadFrame();
  ASSERT_EQ(f.Run(34, Wire().O1032(kTextUid).Str("Set by the server")), test::kHandled);
  // The packet just records an entry in the registry. Applying the registry is what copies the
  // text into the component.
  f.registry.ApplyAll(2000);
  SharedRef<Component> text;
  ASSERT_EQ(f.manager.Set().GetComponent(static_cast<int32_t>(kTextUid), text), InterfaceStatus::Ready);
  ASSERT_TRUE(text);
  // The cast relies on kTextUid naming a text component in the loaded test interfaces.
  EXPECT_EQ(static_cast<TextComponent*>(text.get())->text, "Set by the server");
  // Without an interface host the packet is still read whole and recorded:
  // the entry waits in the game state for the interfaces.
  f.client.gameState.interfaceHost = nullptr;
  EXPECT_EQ(f.Run(34, Wire().O1032(kTextUid).Str("x")), test::kHandled);
  ASSERT_NE(f.Entry(3, kTextUid), nullptr);
  EXPECT_EQ(f.Entry(3, kTextUid)->values[0].text, "x");
}

// --- Sub-interfaces.

std::vector<uint8_t> OpenPacket55(uint32_t interfaceId, uint32_t parent, uint32_t type) {
  // The fields add up to 2 + 4 + 1 + 4 + 4 + 4 + 4 = 23 bytes. The numbers 1 to 4 fill the fields
  // that these tests do not check; interface, type and parent are the ones that matter.
  return Wire().LE16Plus(interfaceId).BE32(1).U8(type).LE32(parent).LE32(2).O2301(3).O2301(4);
}

TEST(SubInterfacePackets, OpenWaitsForTheTopLevelAndDropsAnUnknownInterface) {
  InterfaceSideFixture f;
  ASSERT_EQ(OpenPacket55(kPanel, kHolderUid, 0).size(), 23u);
  // With no top-level interface loaded there is nothing to attach to yet, so the answer is to
  // retry the packet later, not to fail it.
  EXPECT_EQ(f.Run(55, OpenPacket55(kPanel, kHolderUid, 0)), test::kRetry);
  EXPECT_FALSE(f.manager.FindSubInterface(static_cast<int32_t>(kHolderUid)));
  f.LoadFrame();
  // Once the frame is loaded, an interface that does not exist is a failure and not a retry, and
  // it leaves the change count alone.
  EXPECT_EQ(f.Run(55, OpenPacket55(99, kHolderUid, 0)), test::kFailed);
  EXPECT_EQ(f.State().properties.changeCount, 0);
  std::vector<uint8_t> cut = OpenPacket55(kPanel, kHolderUid, 0);
  cut.pop_back();
  EXPECT_EQ(f.Run(55, cut), test::kFailed);
  // Type 3 differs from the 0 used in the attempts above, so the kind checked below must come from
  // this packet.
  EXPECT_EQ(f.Run(55, OpenPacket55(kPanel, kHolderUid, 3)), test::kHandled);
  const SharedRef<SubInterface> open = f.manager.FindSubInterface(static_cast<int32_t>(kHolderUid));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->interfaceId, kPanel);
  EXPECT_EQ(open->kind, 3);
  EXPECT_EQ(open->state, SubInterface::kOpen);
  EXPECT_EQ(f.State().properties.changeCount, 1);
  // The interface id's low byte is sent plus 128.
  EXPECT_EQ(f.Run(55, Wire().Raw({0x00, 0x00}).BE32(0).U8(0).LE32(kHolder2Uid).LE32(0).O2301(0).O2301(0)),
            test::kFailed) << "0x0080 does not exist";
}

TEST(SubInterfacePackets, MoveAndCloseFollowTheParentUid) {
  InterfaceSideFixture f;
  f.LoadFrame();
  ASSERT_EQ(f.Run(55, OpenPacket55(kPanel, kHolderUid, 0)), test::kHandled);
  // The old parent is sent low byte first and the new one high byte first. Reading either in the
  // other order would look for a component that is not there.
  std::vector<uint8_t> move = Wire().LE32(kHolderUid).BE32(kHolder2Uid);
  std::vector<uint8_t> cut = move;
  cut.pop_back();
  EXPECT_EQ(f.Run(56, cut), test::kFailed);
  ASSERT_EQ(f.Run(56, move), test::kHandled);
  EXPECT_FALSE(f.manager.FindSubInterface(static_cast<int32_t>(kHolderUid)));
  // Holding this reference past the close below keeps the object alive, so its final state can
  // still be read.
  const SharedRef<SubInterface> moved = f.manager.FindSubInterface(static_cast<int32_t>(kHolder2Uid));
  ASSERT_TRUE(moved);
  // The lookup key and the uid stored in the sub-interface must change together.
  EXPECT_EQ(moved->parentUid, static_cast<int32_t>(kHolder2Uid));
  EXPECT_EQ(f.Run(45, Wire().Raw({0, 0, 0})), test::kFailed);
  ASSERT_EQ(f.Run(45, Wire().BE32(kHolder2Uid)), test::kHandled);
  EXPECT_FALSE(f.manager.FindSubInterface(static_cast<int32_t>(kHolder2Uid)));
  EXPECT_EQ(moved->state, SubInterface::kClosed);
  // Open, move and close count once each; the two short packets add nothing.
  EXPECT_EQ(f.State().properties.changeCount, 3);
}

// A dialogue page is continued once: choosing the option menu's "Continue"
// sends the continue packet and holds the component, a second choice sends
// nothing, and the server's answer (the next page opened, a close packet,
// everything closed) lets the next page's continue go.
TEST(SubInterfacePackets, AContinueIsHeldUntilTheServerAnswers) {
  // One way the server or the client can end the wait, run after the continue has been sent.
  struct Case {
    const char* answer;
    std::function<void(InterfaceSideFixture&)> run;
  };
  // The close of kHolder2Uid finds no page there and still releases the hold, so the release
  // depends on the answer arriving and not on a page having closed.
  const Case cases[] = {
      {"the next page opens",
       [](InterfaceSideFixture& f) { EXPECT_EQ(f.Run(55, OpenPacket55(kPanel, kHolderUid, 0)), test::kHandled); }},
      {"the page closes",
       [](InterfaceSideFixture& f) { EXPECT_EQ(f.Run(45, Wire().BE32(kHolderUid)), test::kHandled); }},
      {"a close with no page under it",
       [](InterfaceSideFixture& f) { EXPECT_EQ(f.Run(45, Wire().BE32(kHolder2Uid)), test::kHandled); }},
      {"everything closes", [](InterfaceSideFixture& f) { f.manager.CloseAll(); }},
      {"the modal pages close", [](InterfaceSideFixture& f) { f.manager.CloseModalSubInterfaces(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A new fixture for each answer, so a hold or a packet from an earlier case cannot count here.
    InterfaceSideFixture f;
    f.LoadFrame();
    ASSERT_EQ(f.Run(55, OpenPacket55(kPanel, kHolderUid, 0)), test::kHandled);
    MiniMenu menu(f.menuHost, &f.manager);
    SharedRef<MiniMenuEntry> entry = NewMiniMenuEntry();
    // The entry is built by hand as the menu's continue choice: args[3] names the component, and
    // the two -1 values are the arguments for no child and no item.
    entry->action = FindMiniMenuAction(30);
    entry->args[0] = -1;
    entry->args[2] = -1;
    entry->args[3] = static_cast<int32_t>(kTextUid);
    // Counts just the continue packets, so other packets the manager sends do not disturb the
    // result.
    auto continues = [&] {
      return std::count_if(f.managerHost.packets.begin(), f.managerHost.packets.end(),
                           [](const auto& p) { return p.first == InterfaceManager::kContinueOpcode; });
    };
    menu.RunAction(entry);
    ASSERT_EQ(continues(), 1);
    // The component uid goes low byte first: component 1 of kPanel is 1, 0, kPanel, 0. The last
    // two bytes are -1 cut to 16 bits.
    EXPECT_EQ(f.managerHost.packets.back().second, (std::vector<uint8_t>{1, 0, kPanel, 0, 0xFF, 0xFF}));
    EXPECT_TRUE(f.manager.HoldsContinueComponent());
    menu.RunAction(entry);
    EXPECT_EQ(continues(), 1) << "held until the server answers";
    c.run(f);
    EXPECT_FALSE(f.manager.HoldsContinueComponent());
    // The very same entry sends again, so the hold lives in the manager and not in the menu entry.
    menu.RunAction(entry);
    EXPECT_EQ(continues(), 2);
  }
}

TEST(SubInterfacePackets, TargetedOpensCarryTheirTargetAndCloseWhenItIsGone) {
  // The payload, the kind of target it must produce, and the mode expected in the opened
  // sub-interface.
  struct Case {
    int32_t opcode;
    std::vector<uint8_t> payload;
    SubInterfaceTarget::Kind kind;
    int32_t mode;
  };
  // The mode byte has a different form per opcode: 97 sends it plain, 115 and 118 send 128 minus
  // the mode (127 is 1), and 35 sends it plus 128 (130 is 2). A position packs the level from bit
  // 28, x from bit 14 and z from bit 0. The last byte of opcode 35 holds 5 << 2 | 1 plus 128, that
  // is shape 5 and anchor 1.
  const std::vector<Case> cases = {
      {97, Wire().BE32(0).U8(2).LE16(kPanel).O2301(0).LE32(0).O2301(kHolderUid).LE16Plus(33).O2301(0),
       SubInterfaceTarget::kNpc, 2},
      {115, Wire().BE16(kPanel).LE32(kHolderUid).LE16Plus(34).LE32(0).LE32(0).U8(128 - 1).LE32(0).LE32(0),
       SubInterfaceTarget::kPlayer, 1},
      {118, Wire().BE32(0).BE16Plus(9).O2301(0).U8(128 - 1).O2301(0).LE16Plus(kPanel).LE32(kHolderUid)
                .O2301((1u << 28) | (3u << 14) | 5u).O2301(0),
       SubInterfaceTarget::kPosition, 1},
      {35, Wire().O2301(0).O2301(4242).U8(128 + 2).O1032(0).O1032(kHolderUid).O1032(0).LE16Plus(kPanel).O2301(0)
               .LE32((2u << 28) | (10u << 14) | 20u).U8(128 + (5 << 2 | 1)),
       SubInterfaceTarget::kLocation, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("opcode " + std::to_string(c.opcode));
    InterfaceSideFixture f;
    std::vector<uint8_t> cut = c.payload;
    cut.pop_back();
    // This attempt and the cut one after it must not start a trigger, because the list checked
    // below holds exactly one.
    EXPECT_EQ(f.Run(c.opcode, c.payload), test::kRetry) << "before the top-level interface";
    f.LoadFrame();
    EXPECT_EQ(f.Run(c.opcode, cut), test::kFailed);
    ASSERT_EQ(f.Run(c.opcode, c.payload), test::kHandled);
    const SharedRef<SubInterface> open = f.manager.FindSubInterface(static_cast<int32_t>(kHolderUid));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->interfaceId, kPanel);
    EXPECT_EQ(open->kind, c.mode);
    // The target's trigger script, keyed by the interface, is started for it.
    EXPECT_EQ(f.packetHost.triggers, (std::vector<std::pair<int32_t, int32_t>>{{c.kind, kPanel}}));
    // The pass asks the host whether the target still exists, and that is how lastTarget gets
    // filled. Before it there is nothing to compare.
    f.manager.Tick(true);
    EXPECT_EQ(f.packetHost.lastTarget.kind, c.kind);
    EXPECT_EQ(open->state, SubInterface::kOpen);
    const SubInterfaceTarget& t = f.packetHost.lastTarget;
    if (c.opcode == 97) {
      EXPECT_EQ(t.index, 33);
    }
    if (c.opcode == 115) {
      EXPECT_EQ(t.index, 34);
    }
    if (c.opcode == 118) {
      EXPECT_EQ(t.parameter, 9);
      EXPECT_EQ(t.level, 1);
      // A position target is scaled by 512: 3 becomes 1536 and 5 becomes 2560. The location target
      // of opcode 35 keeps its plain 10 and 20.
      EXPECT_EQ(t.x, 1536);
      EXPECT_EQ(t.z, 2560);
    }
    if (c.opcode == 35) {
      EXPECT_EQ(t.locationId, 4242);
      EXPECT_EQ(t.level, 2);
      EXPECT_EQ(t.x, 10);
      EXPECT_EQ(t.z, 20);
      EXPECT_EQ(t.anchor, 1);
      EXPECT_EQ(t.shape, 5);
    }
    // The target gone: the next pass closes the sub-interface.
    f.packetHost.targetExists = false;
    f.manager.Tick(true);
    EXPECT_EQ(open->state, SubInterface::kClosed);
  }
  // Position -1: level -1 and a zero position.
  InterfaceSideFixture f;
  f.LoadFrame();
  ASSERT_EQ(f.Run(118, Wire().BE32(0).BE16Plus(0).O2301(0).U8(128).O2301(0).LE16Plus(kPanel).LE32(kHolderUid)
                           .O2301(0xFFFFFFFFu).O2301(0)),
            test::kHandled);
  f.manager.Tick(true);
  // All bits set has to be recognised before unpacking, or x and z would each come out as 16383
  // and be scaled.
  EXPECT_EQ(f.packetHost.lastTarget.level, -1);
  EXPECT_EQ(f.packetHost.lastTarget.x, 0);
  EXPECT_EQ(f.packetHost.lastTarget.z, 0);
}

TEST(SubInterfacePackets, ChildRangesSetOneHalfOfEachPair) {
  InterfaceSideFixture f;
  f.LoadFrame();
  const int32_t holder = static_cast<int32_t>(kHolderUid);
  // Shows a child's pair as "flags/targetParam", or "none" when the manager has no pair for that
  // index. Index -1 is the component itself.
  auto pair = [&](int32_t index) {
    ComponentEventFlags flags;
    if (!f.manager.FindComponentEventFlags(holder, index, flags)) return std::string("none");
    return std::to_string(flags.flags) + "/" + std::to_string(flags.targetParam);
  };
  // 102: only the component itself, its own pair's first half kept.
  ASSERT_EQ(f.Run(102, Wire().LE16(65535).LE16(65535).O2301(kHolderUid).LE16(9)), test::kHandled);
  // 65535 is read as -1, so this range covers just the component. Its flags of 48 were there
  // before and stay, while the second half becomes 9.
  EXPECT_EQ(pair(-1), "48/9");
  EXPECT_EQ(pair(0), "none");
  // 102 from the component itself to child 2.
  ASSERT_EQ(f.Run(102, Wire().LE16(65535).LE16(2).O2301(kHolderUid).LE16(5)), test::kHandled);
  EXPECT_EQ(pair(-1), "48/5");
  // Child 0 had no pair until now, so one is created with its first half at 0.
  EXPECT_EQ(pair(0), "0/5");
  EXPECT_EQ(pair(2), "0/5");
  EXPECT_EQ(pair(3), "none");
  // 42: the first half; a range that ends before it starts changes nothing.
  ASSERT_EQ(f.Run(42, Wire().BE32(77).BE16Plus(1).LE32(kHolderUid).BE16(2)), test::kHandled);
  // The reverse of opcode 102: the first half is set and the 5 written earlier stays. Both ends
  // belong to the range, so children 1 and 2 change.
  EXPECT_EQ(pair(1), "77/5");
  EXPECT_EQ(pair(2), "77/5");
  ASSERT_EQ(f.Run(42, Wire().BE32(1).BE16Plus(3).LE32(kHolderUid).BE16(2)), test::kHandled);
  EXPECT_EQ(pair(3), "none");
  // Four packets were read whole, and the one with the empty range counts as well.
  EXPECT_EQ(f.State().properties.changeCount, 4);
  // The last field has one byte where two are needed, so the packet fails before it touches any
  // pair.
  EXPECT_EQ(f.Run(42, Wire().BE32(1).BE16Plus(3).LE32(kHolderUid).U8(0)), test::kFailed);
  EXPECT_EQ(f.Run(102, Wire().LE16(1).LE16(2).O2301(kHolderUid).U8(0)), test::kFailed);
  EXPECT_EQ(f.State().properties.changeCount, 4);
}

TEST(SubInterfacePackets, ValueListReadsNoMoreThanItsPayload) {
  InterfaceSideFixture f;
  f.LoadFrame();
  // Interface, first index, end index, then three bytes per value. The end is not included: 1 to 3
  // carries two values, for components 1 and 2.
  ASSERT_EQ(f.Run(81, Wire().BE16(kPanel).BE16(1).BE16(3).BE24(0x123456).BE24(0xABCDEF)), test::kHandled);
  SharedRef<Component> text;
  SharedRef<Component> sprite;
  f.manager.Set().GetComponent(static_cast<int32_t>(kTextUid), text);
  f.manager.Set().GetComponent(static_cast<int32_t>(kSpriteUid), sprite);
  // The status of the two lookups is not checked, so this guards the accesses that follow.
  ASSERT_TRUE(text && sprite);
  EXPECT_EQ(text->serverValue, 0x123456);
  EXPECT_EQ(sprite->serverValue, 0xABCDEF);
  // First index equal to the end reads no values.
  EXPECT_EQ(f.Run(81, Wire().BE16(kPanel).BE16(5).BE16(5)), test::kHandled);
  // A range longer than the payload is dropped whole, nothing stored.
  EXPECT_EQ(f.Run(81, Wire().BE16(kPanel).BE16(1).BE16(3).BE24(1).BE16(2)), test::kFailed);
  EXPECT_EQ(f.Run(81, Wire().BE16(kPanel).BE16(0).BE16(65535).BE24(1)), test::kFailed);
  // The short packet did hold a complete first value of 1 for this component. That it is still
  // 0x123456 shows the length is checked before anything is stored.
  EXPECT_EQ(text->serverValue, 0x123456);
  // The first packet and the one with no values count; the two that were dropped do not.
  EXPECT_EQ(f.State().properties.changeCount, 2);
}

TEST(SubInterfacePackets, WebImageSetsTheSpriteComponentOnly) {
  InterfaceSideFixture f;
  f.LoadFrame();
  EXPECT_EQ(f.Run(22, Wire().LE32(31).Raw({1, 2, 3})), test::kFailed);
  ASSERT_EQ(f.Run(22, Wire().LE32(31).O1032(kSpriteUid)), test::kHandled);
  // The target is a text component, which has no image to set. The packet is still handled and
  // counted.
  ASSERT_EQ(f.Run(22, Wire().LE32(32).O1032(kTextUid)), test::kHandled);
  SharedRef<Component> sprite;
  f.manager.Set().GetComponent(static_cast<int32_t>(kSpriteUid), sprite);
  ASSERT_TRUE(sprite);
  // The 31 of the packet sent to this component, not the 32 sent to the text component after it.
  EXPECT_EQ(static_cast<SpriteComponent*>(sprite.get())->webImageId, 31);
  EXPECT_EQ(f.State().properties.changeCount, 2);
}

TEST(SubInterfacePackets, PlayerOptionSlotsKeepTheAttackSlot) {
  InterfaceSideFixture f;
  // The attack slot is recognised by its text, so the test takes the wording from the menu itself.
  const std::string attack = f.menu.Texts().attack;
  // Builds the payload in wire order: the priority byte, the cursor, the slot counted from 1, and
  // the text.
  auto option = [](uint32_t top, uint32_t cursor, uint32_t slot, const std::string& text) {
    return std::vector<uint8_t>(Wire().U8(top).LE16(cursor).U8(slot).Str(text));
  };
  EXPECT_EQ(f.Run(39, Wire().U8(128).LE16(0xFFFF).U8(1)), test::kFailed);
  ASSERT_EQ(f.Run(39, option(128, 0xFFFF, 1, attack)), test::kHandled);
  // Slot 1 on the wire is index 0 in the menu. The cursor 0xFFFF becomes -1, and a first byte of
  // 128 sets deprioritise, while the 1 sent further down leaves it at 0.
  EXPECT_EQ(f.menu.playerOptions[0].text, attack);
  EXPECT_EQ(f.menu.playerOptions[0].cursor, -1);
  EXPECT_EQ(f.menu.playerOptions[0].deprioritise, 1);
  EXPECT_EQ(f.menu.attackOptionIndex, 0);
  ASSERT_EQ(f.Run(39, option(1, 0x1234, 2, attack)), test::kHandled);
  EXPECT_EQ(f.menu.playerOptions[1].cursor, 0x1234);
  EXPECT_EQ(f.menu.playerOptions[1].deprioritise, 0);
  // A second option with the attack text is stored, but the slot that was marked first keeps the
  // mark.
  EXPECT_EQ(f.menu.attackOptionIndex, 0);
  ASSERT_EQ(f.Run(39, option(0, 0, 1, "null")), test::kHandled);
  // The word "null" clears the slot. As that was the attack slot, the mark goes back to -1 and
  // does not pass to slot 2, although its text matches.
  EXPECT_EQ(f.menu.playerOptions[0].text, "");
  EXPECT_EQ(f.menu.attackOptionIndex, -1);
  // With no slot marked, sending the attack text to slot 2 again now marks index 1.
  ASSERT_EQ(f.Run(39, option(0, 0, 2, attack)), test::kHandled);
  EXPECT_EQ(f.menu.attackOptionIndex, 1);
  // Slots just outside the range are read in full and reported as handled, but they must not write
  // to any option.
  for (uint32_t slot : {0u, 9u}) {
    ASSERT_EQ(f.Run(39, option(0, 0, slot, "Trade")), test::kHandled);
  }
  for (const auto& o : f.menu.playerOptions) EXPECT_NE(o.text, "Trade");
}

}  // namespace
}  // namespace hlx
