// Particle effects in the running client: the particle definitions of the
// test world's cache become the client particle system's type tables, the
// renderer's particle context is tied to that system and to the material
// context, and an emitter of a test-world model (model 4 of archive 47, whose
// triple anchor names particle type 9) is placed into a batch set of the
// renderer, updated by the client's frame pass and submitted, depth-sorted,
// into a forward pass's draw list. Emitters ask the world's scene manager
// for the ground heights of the tile they stand on.
#include <cmath>
#include <cstring>

#include "anim/ParticleSystem.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/tick/ParticleFrame.h"
#include "cache/CacheManager.h"
#include "cache/CacheTokens.h"
#include "model/RenderModel.h"
#include "protocol/LocalPlayer.h"
#include "renderer/batches/ParticleAnchorPlacement.h"
#include "renderer/batches/ParticleBatchSet.h"
#include "tests/app/InWorldClient.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

constexpr int32_t kModelArchive = 47;
constexpr int32_t kAnchorModel = 4;

// Model 4 of the test world as the client's cache holds it.
bool LoadAnchorModel(ClientApplication& app, test::InWorldClient& client, RenderModel& model) {
  CacheManager* cache = Inside(app).cacheUpdate.cacheManager.get();
  if (cache == nullptr) return false;
  const ArchiveInfo* archive = cache->Archive(kModelArchive);
  if (archive == nullptr) return false;
  SharedByteArray bytes;
  const bool fetched = client.RunUntil(
      [&] {
        return IsDone(cache->RequestFile(bytes, *archive, kAnchorModel, 0, archive->EffectivePriority(), true, false,
                                         false)) &&
               bytes;
      },
      30);
  if (!fetched) return false;
  ByteBuffer buffer;
  buffer.Resize(bytes->Capacity());
  std::memcpy(buffer.Data(), bytes->Data(), bytes->Capacity());
  buffer.SetPosition(0);
  return model.Decode(buffer);
}

TEST_F(HostCensus, ParticleDefinitionsOfTheCacheBecomeTheParticleSystemsTypes) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  ParticleSystem& system = ClientParticleSystem();
  ASSERT_TRUE(Client().RunUntil([&] { return !system.particleTypes.empty() && !system.effectorTypes.empty(); }, 30))
      << "the renderer's tick loads archive 27's emitter and effector groups";
  // Ten emitter definitions and one effector (tools/defgen/particlegen.py).
  EXPECT_EQ(system.particleTypes.size(), 10u);
  EXPECT_EQ(system.effectorTypes.size(), 1u);
  const ParticleType& visible = system.particleTypes[9];
  EXPECT_FLOAT_EQ(visible.lifetimeMin, 1.0f);
  EXPECT_FLOAT_EQ(visible.rateMax, 50.0f);
  EXPECT_FLOAT_EQ(visible.sizeMin, 64.0f);
  EXPECT_EQ(visible.materialIndex, -1);
  EXPECT_EQ(renderer->particleContext.system, &system);
  EXPECT_NE(renderer->particleContext.materials, nullptr);
  EXPECT_EQ(renderer->particleContext.programs, &renderer->programCache);
  EXPECT_NE(renderer->particleContext.placement, nullptr);
}

TEST_F(HostCensus, ATestWorldEmitterIsPlacedUpdatedEachFrameAndSubmitsItsBatch) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  ParticleSystem& system = ClientParticleSystem();
  ASSERT_TRUE(Client().RunUntil([&] { return !system.particleTypes.empty() && !system.effectorTypes.empty(); }, 30));
  RenderModel model;
  ASSERT_TRUE(LoadAnchorModel(App(), Client(), model));
  ASSERT_EQ(model.tripleAnchors.size(), 1u);
  ASSERT_EQ(model.tripleAnchors[0]->id, 9u);
  EXPECT_EQ(ParticleAnchorPlacement::AnchorModel(nullptr), nullptr);

  // The model 600 units in front of an identity camera, placed once per
  // frame as a drawn object places its anchors.
  ParticleBatchSetList sets(&renderer->particleContext);
  Matrix world;
  world.m[14] = -600.0f;
  for (int frame = 0; frame < 15; ++frame) {
    sets.Place(model, world);
    Client().RunFor(25);
  }
  ASSERT_EQ(sets.handles.size(), 1u) << "the renderer gave the anchor one batch set";
  ParticleBatchSet& set = *sets.handles[0].get();
  // The world's own emitters come and go beside it: the set itself is looked
  // for, not a count of batches.
  EXPECT_TRUE(system.Holds(&set)) << "the set is a batch of the client's particle system";
  ASSERT_EQ(set.emitters.size(), 1u);
  const ParticleEmitter& emitter = set.emitters[0];
  EXPECT_EQ(emitter.type, &system.particleTypes[9]);
  EXPECT_GE(emitter.updateCount, 10u) << "the client's frame pass updates the emitter every frame";
  EXPECT_FALSE(emitter.particles.empty()) << "50 particles a second";
  EXPECT_GT(set.particleTotal, 0);
  EXPECT_FALSE(set.bounds.IsEmpty());

  // Submission for a view with the forward pass: one record in sub-list 2,
  // the particles ordered far to near.
  RenderView view;
  RenderView::Reset(view);
  view.passes.push_back(ViewPass{kParticleForwardPass});
  view.passMask = 1u << kParticleForwardPass;
  DrawQueueTable lists;
  set.Submit(lists, view, &renderer->effectDefines);
  EXPECT_EQ(lists.Queue(kParticleForwardPass, kParticleSubList).Size(), 1u);
  EXPECT_GT(set.depthNear, 0.0f);
  EXPECT_LE(set.depthNear, set.depthFar);
  for (size_t i = 1; i < set.emitters[0].particles.size(); ++i) {
    EXPECT_GE(set.emitters[0].particles[i - 1].depthKey, set.emitters[0].particles[i].depthKey) << i;
  }
  lists.ReleaseAll();

  // The object's sets go with it: the particle system and the renderer's
  // context forget them.
  const ParticleBatch* gone = &set;
  sets.handles.clear();  // no frame runs before the look-up: nothing new takes its address
  EXPECT_FALSE(system.Holds(gone));
  Client().RunFor(50);
}


// An emitter beside the local player, then one tile (512 units) further
// east: each time the client's frame pass has it ask the renderer's particle
// ground, which is the world's scene manager, for the heights at the centre
// of the tile under it, and it gets the world's own ground there.
TEST_F(HostCensus, AnEmitterAsksTheScenesGroundForTheHeightsOfTheTileUnderIt) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  ParticleSystem& system = ClientParticleSystem();
  ASSERT_TRUE(Client().RunUntil([&] { return !system.particleTypes.empty() && !system.effectorTypes.empty(); }, 30));
  ClientMembers& members = *Inside(App()).clientMembers;
  ASSERT_TRUE(Client().RunUntil([&] { return members.world->Get() != nullptr; }, 30));
  EXPECT_EQ(system.worldQuery, &renderer->particleContext.ground);
  EXPECT_EQ(renderer->particleContext.ground.query.load(), &members.world->Scenes());
  const World& world = *members.world->Get();
  const SharedRef<PlayerActor>& player =
      members.entities->players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(player);
  RenderModel model;
  ASSERT_TRUE(LoadAnchorModel(App(), Client(), model));
  ParticleBatchSetList sets(&renderer->particleContext);
  const Vector3 at = player->GetPosition();
  for (const float east : {0.0f, 512.0f}) {
    SCOPED_TRACE(east);
    Matrix placed;
    placed.m[12] = at.x + east;
    placed.m[13] = at.y;
    placed.m[14] = at.z;
    // The world's heights at the centre of the tile under the emitter's anchor.
    auto expected = [&](const ParticleEmitter& emitter, int32_t out[4]) {
      const int32_t cx = (static_cast<int32_t>(emitter.centroid[0]) & ~0x1FF) | 0x100;
      const int32_t cz = (static_cast<int32_t>(emitter.centroid[2]) & ~0x1FF) | 0x100;
      for (int32_t level = 0; level < 4; ++level) {
        int32_t h = 0;
        out[level] = world.GroundHeightAt(level, cx, cz, h) ? h : -1;
      }
    };
    const bool asked = Client().RunUntil(
        [&] {
          sets.Place(model, placed);
          if (sets.handles.empty() || sets.handles[0].get()->emitters.empty()) return false;
          const ParticleEmitter& emitter = sets.handles[0].get()->emitters[0];
          const bool moved = std::abs(emitter.centroid[0] - (at.x + east)) < 256.0f;
          return moved && emitter.heightsPending == 0 && emitter.level >= 0;
        },
        30);
    ASSERT_TRUE(asked) << "the emitter never got the heights of its tile";
    const ParticleEmitter& emitter = sets.handles[0].get()->emitters[0];
    EXPECT_EQ(emitter.worldQuery, &renderer->particleContext.ground);
    int32_t heights[4];
    expected(emitter, heights);
    ASSERT_NE(heights[0], -1) << "the tile's square is built";
    for (int32_t level = 0; level < 4; ++level) EXPECT_EQ(emitter.groundHeights[level], heights[level]) << level;
    EXPECT_EQ(emitter.groundHeights[4], heights[3] + 4096);
  }
  sets.handles.clear();
  Client().RunFor(50);
}

}  // namespace
}  // namespace hlx
