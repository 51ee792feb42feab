#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/GameStateWiring.h"
#include "app/client/ItemContainerStore.h"
#include "core/buffer/ByteBuffer.h"
#include "tests/protocol/ProtocolTestSupport.h"

namespace hlx {
namespace {

int32_t Deliver(test::DecoderFixture& f, int32_t opcode, const std::vector<uint8_t>& bytes) {
  ByteBuffer payload;
  payload.Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(payload.Data(), bytes.data(), bytes.size());
  payload.SetPosition(0);
  const PacketStatus& status = f.decoders.Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr);
  return payload.Failed() ? PacketStatus::Failed.code : status.code;
}

// The container packets, through the adapter, fill the application's store.
TEST(ApplicationItemContainers, ContainerPacketsFillTheApplicationsStore) {
  test::DecoderFixture f;
  ItemContainerStore store;
  ApplicationItemContainers containers(store);
  f.client.gameState.containers = &containers;
  // Container 7: slot 0 item 4 x 3 with variable 9 = 2, slot 1 empty.
  ASSERT_EQ(Deliver(f, 98, {0, 7, 2, 0, 2, 0, 5, 3, 1, 0, 9, 0, 0, 0, 2, 0, 0, 0, 0}), 0);
  ASSERT_EQ(Deliver(f, 98, {0, 7, 1, 0, 1, 0, 2, 1}), 0);  // the same id, flag 1
  const ItemContainer* container = store.Find(7, 0);
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(container->slots.size(), 2u);
  EXPECT_EQ(container->slots[0].objectId, 4);
  EXPECT_EQ(container->slots[0].count, 3);
  EXPECT_EQ(container->slots[1].objectId, -1);
  ASSERT_EQ(container->slotVariables.size(), 2u);
  ASSERT_TRUE(container->slotVariables[0]);
  VariableDefinition nine;
  nine.id = 9;
  EXPECT_EQ(container->slotVariables[0]->Get(nine).intValue, 2);
  // Slot 0 emptied (item 0): its variables go.
  ASSERT_EQ(Deliver(f, 72, {0, 7, 2, 0, 0, 0}), 0);
  EXPECT_EQ(store.ReadSlot(7, 0, 0).objectId, -1);
  EXPECT_FALSE(container->slotVariables[0]);
  ASSERT_EQ(Deliver(f, 20, {0, 0, 7}), 0);
  EXPECT_EQ(store.Find(7, 0), nullptr);
  EXPECT_NE(store.Find(7, 1), nullptr);
  EXPECT_FALSE(store.Remove(7, 0));
}

}  // namespace
}  // namespace hlx
