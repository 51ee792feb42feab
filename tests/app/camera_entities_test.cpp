// The camera's entity resolver in the client: the server's camera control
// packet names an NPC (kind 1) or a player (kind 2) by index, and the
// cutscene camera's focus then follows that actor of the client's tables;
// once the actor has left, the next resolve leaves the camera without one.
#include <gtest/gtest.h>

#include <memory>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/camera/CameraEntities.h"
#include "app/init/camera/CameraWiring.h"
#include "app/init/world/EntityWiring.h"
#include "camera/CameraFocus.h"
#include "protocol/PacketDecoderSet.h"
#include "tests/app/CameraPacketBytes.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"

namespace hlx {
namespace {

class CameraEntitiesApp final : public ClientApplication {
 public:
  explicit CameraEntitiesApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

using test::EntityFocusPacket;
using test::kCameraControlOpcode;

TEST(CameraEntities, TheServersCameraPacketPointsTheCameraAtAnNpcOrAPlayer) {
  ManualClock clock;
  CameraEntitiesApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->cameraSystem &&
              Inside(app).clientMembers->entities);
  ASSERT_TRUE(Inside(app).gameProtocol.packetDecoders);
  CameraSystem& cameras = *Inside(app).clientMembers->cameraSystem;
  ClientEntities& entities = *Inside(app).clientMembers->entities;
  // The resolver the camera system and both controllers hold is the client's.
  for (const EntityResolver* resolver :
       {&cameras.entityResolver, &cameras.cutsceneCamera.entityResolver, &cameras.mainCamera.entityResolver}) {
    const CameraEntityResolver* client = resolver->target<CameraEntityResolver>();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->entities, cameras.entityResolver.target<CameraEntityResolver>()->entities);
  }

  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), 7);
  ASSERT_TRUE(npc);
  npc->SceneNode::SetPosition(Vector3{3200.0f * 512.0f, 100.0f, 3201.0f * 512.0f});
  entities.npcs.Insert(7, npc);
  SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(entities.world), 12);
  ASSERT_TRUE(player);
  player->SceneNode::SetPosition(Vector3{3100.0f * 512.0f, 0.0f, 3105.0f * 512.0f});
  entities.players.EnsureRecord(12)->actor = player;

  // A fresh controller records focus type 1 without a focus object; the
  // server first sets another type (a fixed focus), then the entity focus.
  ByteBuffer first = test::FixedFocusPacket();
  Inside(app).gameProtocol.packetDecoders->Handler(kCameraControlOpcode)(first, static_cast<int32_t>(first.Capacity()),
                                                                         nullptr);
  ASSERT_TRUE(cameras.cutsceneCamera.focus);
  EXPECT_EQ(cameras.cutsceneCamera.focus->type, 0);

  const struct {
    int32_t kind, index;
    Vector3 at;
  } cases[] = {
      {CameraEntities::kNpcKind, 7, {3200.0f * 512.0f, 100.0f, 3201.0f * 512.0f}},
      {CameraEntities::kPlayerKind, 12, {3100.0f * 512.0f, 0.0f, 3105.0f * 512.0f}},
  };
  for (const auto& c : cases) {
    ByteBuffer packet = EntityFocusPacket(c.kind, c.index, 256.0f);
    const int32_t size = static_cast<int32_t>(packet.Capacity());
    EXPECT_EQ(Inside(app).gameProtocol.packetDecoders->Handler(kCameraControlOpcode)(packet, size, nullptr).code,
              PacketStatus::Handled.code);
    ASSERT_TRUE(cameras.cutsceneCamera.focus);
    ASSERT_EQ(cameras.cutsceneCamera.focus->type, 1);
    auto& focus = static_cast<EntityCameraFocus&>(*cameras.cutsceneCamera.focus);
    const std::shared_ptr<CameraEntity> seen = focus.entity.lock();
    ASSERT_TRUE(seen) << "kind " << c.kind;
    const Vector3d p = seen->CameraPosition();
    EXPECT_EQ(p.x, c.at.x);
    EXPECT_EQ(p.y, c.at.y);
    EXPECT_EQ(p.z, c.at.z);
    // Without an acceleration the focus jumps to the actor (plus its offset).
    cameras.cutsceneCamera.Update(nullptr, 600, 800, 0.02f);
    Vector3d looked;
    ASSERT_TRUE(cameras.cutsceneCamera.GetFocusPosition3d(looked));
    EXPECT_EQ(looked.x, c.at.x);
    EXPECT_EQ(looked.y, c.at.y + 256.0);
    EXPECT_EQ(looked.z, c.at.z);
  }

  // An index nobody holds resolves to no entity.
  ByteBuffer nobody = EntityFocusPacket(CameraEntities::kNpcKind, 8, 0.0f);
  Inside(app).gameProtocol.packetDecoders->Handler(kCameraControlOpcode)(
      nobody, static_cast<int32_t>(nobody.Capacity()), nullptr);
  EXPECT_FALSE(static_cast<EntityCameraFocus&>(*cameras.cutsceneCamera.focus).entity.lock());

  // The NPC again; then it leaves its table: the next resolve (after the
  // entity update) leaves the camera without it, and the actor is not kept.
  ByteBuffer again = EntityFocusPacket(CameraEntities::kNpcKind, 7, 0.0f);
  Inside(app).gameProtocol.packetDecoders->Handler(kCameraControlOpcode)(again, static_cast<int32_t>(again.Capacity()),
                                                                         nullptr);
  auto& focus = static_cast<EntityCameraFocus&>(*cameras.cutsceneCamera.focus);
  ASSERT_TRUE(focus.entity.lock());
  entities.npcs.Remove(7);
  npc.Reset();
  cameras.cutsceneCamera.ResolveTargets();
  EXPECT_FALSE(focus.entity.lock());
  EXPECT_EQ(focus.entityKind, CameraEntities::kNpcKind);
  EXPECT_EQ(focus.entityId, 7) << "the identity stays for a later resolve";
  app.ReleaseClientMembers();
}

}  // namespace
}  // namespace hlx
