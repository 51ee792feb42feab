// The server's top-level interface packets against a real interface manager:
// packet 33 chooses the interface that the next tick loads, packet 101 runs
// the top-level tree's event-40 hooks only while one is chosen.
#include <gtest/gtest.h>

#include <vector>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/InterfaceSet.h"
#include "interface/InterfaceManager.h"
#include "protocol/InterfacePackets.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/protocol/GameStateTestSupport.h"

namespace hlx {
namespace {

// Packet 33 with the filler fields the table lists around the interface id.
std::vector<uint8_t> TopLevelSet(uint16_t id) {
  std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  bytes.push_back(static_cast<uint8_t>(id >> 8));
  bytes.push_back(static_cast<uint8_t>(id));
  for (uint8_t b : {14, 15, 16, 17}) bytes.push_back(b);
  return bytes;
}

struct InterfacePacketFixture : test::GameStateFixture {
  InterfacePacketFixture() {
    test::RecordSpec root;
    root.type = 0;
    root.modes[0] = root.modes[1] = 1;
    root.extra = test::LayerExtra(0, 0);
    source.Add(12, {root});
    RegisterInterfacePackets(decoders, client, [this]() -> InterfaceManager* { return present ? &manager : nullptr; });
  }
  test::MemoryInterfaces source;
  test::TestHost host;
  InterfaceManager manager{host, &source, &CreateComponent, nullptr};
  bool present = true;
};

TEST(InterfacePackets, TopLevelSetChoosesTheInterfaceTheNextTickLoads) {
  InterfacePacketFixture f;
  ASSERT_EQ(TopLevelSet(12).size(), 19u);
  EXPECT_EQ(f.Run(kTopLevelEventOpcode, {}), PacketStatus::Handled.code) << "no top-level interface: nothing";
  EXPECT_EQ(f.Run(kTopLevelSetOpcode, TopLevelSet(12)), PacketStatus::Handled.code);
  EXPECT_EQ(f.manager.TopLevelId(), 12);
  EXPECT_EQ(f.State().properties.changeCount, 1);
  f.manager.Tick(true);
  ASSERT_TRUE(f.manager.TopLevel());
  EXPECT_EQ(f.Run(kTopLevelEventOpcode, {}), PacketStatus::Handled.code);
  EXPECT_FALSE(f.decoders.IsSkipped(kTopLevelSetOpcode));
  EXPECT_FALSE(f.decoders.IsSkipped(kTopLevelEventOpcode));
}

TEST(InterfacePackets, AShortPacketOrNoManagerChangesNothing) {
  InterfacePacketFixture f;
  std::vector<uint8_t> cut = TopLevelSet(12);
  cut.pop_back();
  EXPECT_EQ(f.Run(kTopLevelSetOpcode, cut), PacketStatus::Failed.code);
  EXPECT_EQ(f.manager.TopLevelId(), -1);
  EXPECT_EQ(f.State().properties.changeCount, 0);
  f.present = false;
  EXPECT_EQ(f.Run(kTopLevelSetOpcode, TopLevelSet(12)), PacketStatus::Handled.code);
  EXPECT_EQ(f.Run(kTopLevelEventOpcode, {}), PacketStatus::Handled.code);
  EXPECT_EQ(f.manager.TopLevelId(), -1);
}

// Packet 33 starts the animations of the chosen interface's model
// components again; a model component without an animation is left alone.
TEST(InterfacePackets, TopLevelSetRestartsTheModelComponentsAnimations) {
  InterfacePacketFixture f;
  test::RecordSpec model;
  model.type = 6;
  model.extra = test::Bytes().u16(300).u8(0).u16(7).b;  // model 300, no view block, animation 7
  f.source.Add(13, {model, model});
  SharedRef<Interface> loaded;
  ASSERT_EQ(f.manager.Set().Get(13, loaded), InterfaceStatus::Ready);
  auto* playing = static_cast<ModelComponent*>(loaded->components[0].component.get());
  auto* still = static_cast<ModelComponent*>(loaded->components[1].component.get());
  ASSERT_TRUE(playing != nullptr && still != nullptr);
  EXPECT_EQ(playing->animationId, 7);
  still->animationId = -1;
  for (ModelComponent* m : {playing, still}) {
    m->modelDirty = false;
    m->animationDirty = true;  // mid-way through its animation
  }
  EXPECT_EQ(f.Run(kTopLevelSetOpcode, TopLevelSet(13)), PacketStatus::Handled.code);
  EXPECT_EQ(f.manager.TopLevelId(), 13);
  EXPECT_TRUE(playing->modelDirty);
  EXPECT_FALSE(playing->animationDirty) << "from its beginning";
  EXPECT_FALSE(still->modelDirty);
  EXPECT_TRUE(still->animationDirty);
  // An interface that cannot be had restarts nothing and is still chosen.
  EXPECT_EQ(f.Run(kTopLevelSetOpcode, TopLevelSet(99)), PacketStatus::Handled.code);
  EXPECT_EQ(f.manager.TopLevelId(), 99);
}

}  // namespace
}  // namespace hlx
