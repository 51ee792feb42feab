// The sound listener of the running client: the frame's sound step moves the
// sound manager's listener to the local player (height 0, the player's
// level), and the sounds started at tiles are heard from there.
#include <gtest/gtest.h>

#include "app/init/audio/ActorSoundWiring.h"
#include "app/init/world/EntityWiring.h"
#include "audio/SoundManager.h"
#include "core/threads/WorkerRegistry.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/ScopedVariable.h"

namespace hlx {
namespace {

TEST(ActorSoundWiring, TheListenerFollowsTheLocalPlayerAndTileSoundsHearFromIt) {
  test::ScopedVariable driver("SDL_AUDIODRIVER", "dummy");
  WorkerRegistry registry;
  test::MemorySoundFiles files;
  files.pending.insert({SoundAsset::kDecodedArchive, 5});  // the sound stays loading
  SoundManager manager;
  manager.Init(&files, {[] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; },
                        [] { return 1.0f; }},
               nullptr, registry);
  ASSERT_TRUE(manager.AudioRunning());
  {
    ClientEntities entities;
    SharedRef<PlayerActor> other = PlayerActor::Create(SharedRef<SceneOwner>(entities.world), 3);
    SharedRef<PlayerActor> local = PlayerActor::Create(SharedRef<SceneOwner>(entities.world), 4);
    ASSERT_TRUE(other && local);
    entities.players.EnsureRecord(3)->actor = other;
    entities.players.EnsureRecord(4)->actor = local;
    entities.players.inView = {3, 4};
    other->SceneNode::SetPosition(Vector3{99999.0f, 50.0f, 99999.0f});  // where it is drawn
    other->level = 2;
    local->SceneNode::SetPosition(Vector3{5120.0f, 300.0f, 2560.0f});
    local->level = 1;
    local->isLocal = true;

    MoveSoundListener(entities, manager);
    EXPECT_FLOAT_EQ(manager.listenerPosition[0], 5120.0f);
    EXPECT_FLOAT_EQ(manager.listenerPosition[1], 0.0f);  // the player's height does not count
    EXPECT_FLOAT_EQ(manager.listenerPosition[2], 2560.0f);
    EXPECT_EQ(manager.listenerLevel, 1);

    struct Case {
      int32_t x, z, level;
      bool heard;
    };
    ClientSceneObjects& objects = entities.sceneObjects;
    int32_t started = 0;
    for (const Case c : {Case{5120 + 1024, 2560, 1, true}, Case{5120 + 1024, 2560, 0, false},
                         Case{5120, 2560 + 5 * 512, 1, false}, Case{5120, 2560 + 5 * 512 - 1, -1, true}}) {
      SCOPED_TRACE(testing::Message() << c.x << "," << c.z << " level " << c.level);
      objects.PlayTileSound(5, 1, 255, 6, 5 * 512, c.x, c.z, c.level, 256, 0);
      if (c.heard) ++started;
      EXPECT_EQ(objects.tileSoundsStarted, started);
    }
  }
  manager.Reset();
}

}  // namespace
}  // namespace hlx
