// An NPC's walk plays the sounds bound to its sequence's frames: the
// client's entity tick gives the NPC its animator, whose frame sounds go
// through the NPC's play-sound callback (the client's node sound host) to
// the sound manager, here on SDL's disk driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/init/models/ActorAnimationWiring.h"
#include "app/init/audio/ActorSoundWiring.h"
#include "app/init/world/EntityWiring.h"
#include "audio/SoundManager.h"
#include "core/threads/WorkerRegistry.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/CacheGen.h"
#include "tests/world/SequenceTestData.h"
#include "tests/support/ScopedVariable.h"
#include "world/update/ActorAnimator.h"

namespace hlx {
namespace {

constexpr int32_t kWalk = 3;       // four frames of two ticks, looping over the last two
constexpr int32_t kStepSound = 5;  // its frames' sound

// The test sequences, with a sound on every frame of the walk: the sound
// id, played once (3-bit value 0), heard within 3 tiles (5-bit value).
class SoundingSequences final : public SequenceAssetSource {
 public:
  bool Ready() override { return inner.Ready(); }
  std::shared_ptr<SequenceAssets> GetSequenceAssets(int32_t id) override { return inner.GetSequenceAssets(id); }
  std::shared_ptr<const SequenceDefinitionView> GetSequenceDefinition(int32_t id) override {
    std::shared_ptr<const SequenceDefinitionView> plain = inner.GetSequenceDefinition(id);
    if (!plain || id != kWalk) return plain;
    auto view = std::make_shared<SequenceDefinitionView>(*plain);
    auto sounds = std::make_shared<SequenceFrameSounds>();
    for (int frame = 0; frame < 4; ++frame) sounds->frames.push_back({(kStepSound << 8) | 3});
    view->frameSounds = sounds;
    return view;
  }
  test::TestSequenceSource inner;
};

TEST(FrameSounds, AnNpcsWalkPlaysItsFrameSoundsThroughTheMixer) {
  test::ScratchFolder captureFolder;  // the disk driver's output goes with the test
  const std::string capture = captureFolder / "sounds.raw";
  test::ScopedVariable file("SDL_DISKAUDIOFILE", capture);  // for this test only
  test::ScopedVariable driver("SDL_AUDIODRIVER", "disk");
  WorkerRegistry registry;
  test::MemorySoundFiles files;
  files.pending.insert({SoundAsset::kDecodedArchive, kStepSound});  // the sound stays loading
  SoundManager manager;
  manager.Init(&files, {[] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; },
                        [] { return 1.0f; }},
               nullptr, registry);
  ASSERT_TRUE(manager.AudioRunning());
  {
    SoundingSequences sequences;
    AssetWorkerPool pool{nullptr, nullptr, 2};
    ClientEntities entities;
    entities.world->inGame = true;
    entities.animatorSequences = &sequences;
    entities.animatorWorkers = [&pool]() -> AssetWorkerPool* { return &pool; };
    entities.animationClock = &ActorAnimationClockNs;
    ClientNodeSounds nodeSounds([] { return int64_t{-1}; });
    BindNodeSoundHost(&nodeSounds);

    SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), 4);
    ASSERT_TRUE(npc);
    npc->model.model = MakeShared<RenderModel>();
    // It walks to the next tile; standing, it plays the same sequence, so
    // the sounds come however long the workers take to build it.
    npc->animation.base = BaseAnimationIds{kWalk, kWalk, -1};
    npc->MoveTo(Step{0, 5120.0f, 0.0f, 2560.0f, &MoveKind::None}, true);
    npc->MoveTo(Step{0, 5120.0f + 512.0f, 0.0f, 2560.0f, &MoveKind::Walk}, false);
    entities.npcs.Insert(4, npc);
    entities.npcs.AddLocal(4);
    // The listener stands beside it, on its level.
    manager.listenerPosition[0] = 5120.0f + 512.0f;
    manager.listenerPosition[2] = 2560.0f;
    manager.listenerLevel = 0;

    int32_t tick = 0;
    const bool heard = test::PumpUntil(pool, [&] {
      entities.TickActors(++tick);
      entities.UpdateFrame(static_cast<uint64_t>(tick) * 20, tick);
      manager.Update(0.02f);
      return npc->FindVoice(kStepSound) != nullptr;
    });
    auto* animator = dynamic_cast<ActorAnimator*>(npc->animation.driver.get());
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(heard) << "no frame sound after " << tick << " ticks; base playing " << animator->BasePlaying()
                       << " frame " << (animator->base.current.set ? animator->base.current.set->CurrentFrame() : -9)
                       << " sounds " << (animator->base.current.set && animator->base.current.set->frameSounds ? 1 : 0)
                       << " callback " << (animator->base.current.set && animator->base.current.set->frameSoundCallback ? 1 : 0)
                       << " gain4 " << manager.GetBusGain(4);
    EXPECT_TRUE(static_cast<bool>(static_cast<ActorAnimator&>(*npc->animation.driver).frameSoundCallback));
    EXPECT_GE(manager.InstanceCount(), 1) << "the sound manager plays it";

    // Unbound, a node's sounds go nowhere.
    BindNodeSoundHost(nullptr);
    npc->StopSounds();
    EXPECT_FALSE(PlaySoundAtNode(*npc, kStepSound, 0, 255, -1, 3, 256));
    pool.Stop();
  }
  manager.Reset();
}

}  // namespace
}  // namespace hlx
