// The running client animates its actors from the test world's data: an
// NPC's character definition names its animation set, whose standing and
// walking animations come from the animation definitions, their frames from
// the frame archives; the walk's frames play their step sound through the
// client's sound manager, which decodes the sound from the cache. The local
// player stands with the animation set its appearance names.
#include <algorithm>
#include <set>
#include <utility>

#include "app/boot/FrameRenderer.h"
#include "app/init/audio/ActorSoundWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/models/AppearanceModelWiring.h"
#include "app/init/world/EntityWiring.h"
#include "audio/SoundAsset.h"
#include "audio/SoundManager.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/Actor.h"
#include "scene/actors/MovementAnimationChoice.h"
#include "scene/sound/SceneSounds.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"
#include "world/update/ActorAnimator.h"

namespace hlx {
namespace {

// The test world's animation data (tools/defgen/animgen.py) and the pacing
// character (tools/defgen/worldkinds.py), which names the set.
constexpr int32_t kWorldAnimationSet = 1;
constexpr int32_t kWorldStand = 10;
constexpr int32_t kWorldWalk = 11;
constexpr int32_t kWorldStepSound = 1;
constexpr int32_t kSentryCharacter = 8;
constexpr int32_t kAnimatedNpc = 31020;

const AnimationChannel* BaseChannelOf(Actor& actor) {
  auto* animator = dynamic_cast<ActorAnimator*>(actor.animation.driver.get());
  return animator != nullptr ? &animator->base.current : nullptr;
}

int32_t BaseFrameOf(Actor& actor) {
  const AnimationChannel* channel = BaseChannelOf(actor);
  return channel != nullptr && channel->set ? channel->set->CurrentFrame() : -1;
}

// The frame and the tick it began on: on a loaded machine a frame may run a
// whole number of the sequence's loops, so the frame alone can look still.
std::pair<int32_t, int32_t> BaseFrameStepOf(Actor& actor) {
  const AnimationChannel* channel = BaseChannelOf(actor);
  if (channel == nullptr || !channel->set || !channel->set->state) return {-1, -1};
  return {channel->set->state->currentFrame, channel->set->state->frameStartTick};
}

int32_t BaseSequenceOf(Actor& actor) {
  const AnimationChannel* channel = BaseChannelOf(actor);
  return channel != nullptr && channel->set ? channel->sequenceId : -1;
}

TEST_F(HostCensus, AnNpcWalksWithItsDefinitionsAnimationsAndItsStepSoundPlays) {
  ClientEntities& entities = *Members().entities;
  const int32_t index = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const SharedRef<PlayerActor>& player = entities.players.Find(index);
  ASSERT_TRUE(player);
  SoundManager* sounds = SoundManager::Current();
  ASSERT_NE(sounds, nullptr);

  // An NPC of the pacing character, added the way the entity decoder adds
  // one, beside the player; it walks one tile east.
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), kAnimatedNpc);
  ASSERT_TRUE(npc);
  npc->definitionId = kSentryCharacter;
  npc->level = player->level;
  const float x = player->tickPosition[0];
  const float z = player->tickPosition[2];
  npc->MoveTo(Step{npc->level, x, 0.0f, z, &MoveKind::None}, true);
  npc->AttachToScene(entities.world->RootTransform());
  entities.npcs.Insert(kAnimatedNpc, npc);
  entities.npcs.AddLocal(kAnimatedNpc);

  // Until its definition is held the NPC is not heard.
  ASSERT_NE(BoundNodeSoundHost(), nullptr);
  EXPECT_FALSE(npc->IsDefinitionReady());
  EXPECT_FALSE(BoundNodeSoundHost()->IsAudible(*npc));
  ASSERT_TRUE(Client().RunUntil([&] { return npc->hasDefinition; }, 60)) << "the character definition applies";
  EXPECT_EQ(npc->animationSetId, kWorldAnimationSet) << "from the character definition";
  EXPECT_TRUE(BoundNodeSoundHost()->IsAudible(*npc));
  // Its step queue is the kind its definition's smooth-movement flag asks for.
  EXPECT_EQ(npc->steps->curved != 0, npc->UsesTileSteps());

  // It paces four tiles east and back again, without stopping: its queue is
  // kept long enough to outlast a frame, which on a loaded machine runs up to
  // its catch-up limit of ticks and would otherwise end every walk standing.
  // Its walk plays, frame after frame, and the walk's frames sound.
  int32_t tile = 0;
  int32_t direction = 1;
  auto pace = [&] {
    for (int added = 0; added < 8 && npc->steps->Count() < 16; ++added) {
      if (tile + direction < 0 || tile + direction > 4) direction = -direction;
      tile += direction;
      npc->MoveTo(Step{npc->level, x + 512.0f * static_cast<float>(tile), 0.0f, z, &MoveKind::Walk}, false);
    }
  };
  std::set<std::pair<int32_t, int32_t>> walkFrames;
  SceneVoice* voice = nullptr;
  const bool heard = Client().RunUntil(
      [&] {
        pace();
        if (BaseSequenceOf(*npc) == kWorldWalk) walkFrames.insert(BaseFrameStepOf(*npc));
        if (voice == nullptr) voice = npc->FindVoice(kWorldStepSound);
        return voice != nullptr && walkFrames.size() >= 2;
      },
      // Bounded generously: on two busy cores the walk's animation data
      // come from the asset workers behind the world's own.
      180);
  ASSERT_TRUE(heard) << "walk frames seen " << walkFrames.size() << ", sequence " << BaseSequenceOf(*npc)
                     << ", frame " << BaseFrameOf(*npc) << ", voice " << (voice != nullptr);
  EXPECT_EQ(voice->SoundId(), kWorldStepSound);

  // The sound manager holds the step sound, decoded from the cache's file.
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        if (!sounds->IsCached(SoundAsset::KeyOf(kWorldStepSound, false))) return false;
        std::shared_ptr<SoundAsset> asset = sounds->GetSound(kWorldStepSound, false);
        return asset && (asset->State() == kSoundReady || asset->IsFailed());
      },
      60))
      << "the step sound never finished loading";
  std::shared_ptr<SoundAsset> asset = sounds->GetSound(kWorldStepSound, false);
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->State(), kSoundReady) << "the step sound's file decodes";

  // Standing still, it plays the standing animation, whose frames advance too.
  std::set<std::pair<int32_t, int32_t>> standFrames;
  EXPECT_TRUE(Client().RunUntil(
      [&] {
        if (npc->steps && npc->steps->Count() != 0) return false;
        if (BaseSequenceOf(*npc) == kWorldStand) standFrames.insert(BaseFrameStepOf(*npc));
        return standFrames.size() >= 2;
      },
      60))
      << "standing frames seen " << standFrames.size() << ", sequence " << BaseSequenceOf(*npc);

  npc->StopSounds();
  entities.npcs.Remove(kAnimatedNpc);
  int32_t* end = std::remove(entities.npcs.local, entities.npcs.local + entities.npcs.localCount, kAnimatedNpc);
  entities.npcs.localCount = static_cast<int32_t>(end - entities.npcs.local);
}

// Switching texturing off and on again rebuilds an NPC's model: each
// change drops the model the NPC shows and the built definition models, and
// the definition step builds a new model under the new setting.
TEST_F(HostCensus, TurningTexturingOffAndOnRebuildsAnNpcsModel) {
  ClientEntities& entities = *Members().entities;
  ASSERT_TRUE(entities.npcDefinitions);
  ASSERT_EQ(Inside(App()).rendering.frameRenderer->entitySource(), &entities);
  const int32_t index = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const SharedRef<PlayerActor>& player = entities.players.Find(index);
  ASSERT_TRUE(player);
  constexpr int32_t kRebuiltNpc = kAnimatedNpc + 1;
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), kRebuiltNpc);
  ASSERT_TRUE(npc);
  npc->definitionId = kSentryCharacter;
  npc->level = player->level;
  npc->MoveTo(Step{npc->level, player->tickPosition[0], 0.0f, player->tickPosition[2], &MoveKind::None}, true);
  npc->AttachToScene(entities.world->RootTransform());
  entities.npcs.Insert(kRebuiltNpc, npc);
  entities.npcs.AddLocal(kRebuiltNpc);
  ASSERT_TRUE(Client().RunUntil([&] { return npc->model.Ready(); }, 60)) << "the NPC's model is built";

  Setting& texturing = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::Texturing);
  const int before = texturing.GetValue();
  FrameRenderer& host = *Inside(App()).rendering.frameRenderer;
  // Off (from any value: an old or new value of 0 rebuilds), then back.
  for (const int value : {0, before}) {
    SCOPED_TRACE(value);
    const RenderModel* shown = npc->model.model.get();
    ASSERT_NE(shown, nullptr);
    texturing.SetValue(value, &host, &host, true);
    EXPECT_FALSE(npc->model.model) << "the old model went";
    EXPECT_EQ(entities.npcDefinitions->mainModels.PendingCount(), 0u);
    ASSERT_TRUE(Client().RunUntil([&] { return npc->model.Ready(); }, 60)) << "the NPC's model is built again";
    EXPECT_NE(npc->model.model.get(), shown);
  }

  npc->StopSounds();
  entities.npcs.Remove(kRebuiltNpc);
  int32_t* end = std::remove(entities.npcs.local, entities.npcs.local + entities.npcs.localCount, kRebuiltNpc);
  entities.npcs.localCount = static_cast<int32_t>(end - entities.npcs.local);
}

// An NPC the table holds but the last update left out of the local list
// still had its model built under the old setting: it goes too, and the
// definition step builds it again once the NPC is local again.
TEST_F(HostCensus, TurningTexturingOffDropsTheModelOfAnNpcOutsideTheLocalList) {
  ClientEntities& entities = *Members().entities;
  ASSERT_TRUE(entities.npcDefinitions);
  const int32_t index = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const SharedRef<PlayerActor>& player = entities.players.Find(index);
  ASSERT_TRUE(player);
  constexpr int32_t kAwayNpc = kAnimatedNpc + 2;
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), kAwayNpc);
  ASSERT_TRUE(npc);
  npc->definitionId = kSentryCharacter;
  npc->level = player->level;
  npc->MoveTo(Step{npc->level, player->tickPosition[0], 0.0f, player->tickPosition[2], &MoveKind::None}, true);
  npc->AttachToScene(entities.world->RootTransform());
  entities.npcs.Insert(kAwayNpc, npc);
  entities.npcs.AddLocal(kAwayNpc);
  auto leaveLocal = [&] {
    int32_t* end = std::remove(entities.npcs.local, entities.npcs.local + entities.npcs.localCount, kAwayNpc);
    entities.npcs.localCount = static_cast<int32_t>(end - entities.npcs.local);
  };
  ASSERT_TRUE(Client().RunUntil([&] { return npc->model.Ready(); }, 60)) << "the NPC's model is built";
  leaveLocal();
  ASSERT_TRUE(npc->model.model);

  Setting& texturing = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::Texturing);
  const int before = texturing.GetValue();
  FrameRenderer& host = *Inside(App()).rendering.frameRenderer;
  texturing.SetValue(0, &host, &host, true);
  EXPECT_FALSE(npc->model.model) << "the model of the NPC out of the local list went";
  texturing.SetValue(before, &host, &host, true);
  entities.npcs.AddLocal(kAwayNpc);
  EXPECT_TRUE(Client().RunUntil([&] { return npc->model.Ready(); }, 60)) << "built again once it is local";

  npc->StopSounds();
  entities.npcs.Remove(kAwayNpc);
  leaveLocal();
}

// A player's model is the build of its look that the appearance models keep;
// the switch drops every look they built, so the player takes a new build of
// the same look (a new model with a new serial) and shows its old model
// until then.
TEST_F(HostCensus, TurningTexturingOffAndOnRebuildsAPlayersModel) {
  ClientEntities& entities = *Members().entities;
  const int32_t index = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const SharedRef<PlayerActor>& player = entities.players.Find(index);
  ASSERT_TRUE(player);
  ASSERT_TRUE(entities.appearances);
  ClientAppearanceModels* looks = entities.appearances();
  ASSERT_NE(looks, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return player->model.model && player->model.Ready(); }, 60))
      << "the local player's model is built";
  ASSERT_EQ(player->updates.look.npcId, -1) << "the local player shows its appearance";
  const AppearanceComponent* whole = looks->Appearance(AppearanceSelection{});
  ASSERT_NE(whole, nullptr) << "the players' whole-body appearance";

  Setting& texturing = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::Texturing);
  const int before = texturing.GetValue();
  FrameRenderer& host = *Inside(App()).rendering.frameRenderer;
  for (const int value : {0, before}) {
    SCOPED_TRACE(value);
    const RenderModel* shown = player->model.model.get();
    ASSERT_NE(shown, nullptr);
    const int32_t serial = ClientAppearanceModels::SerialOf(*shown);
    texturing.SetValue(value, &host, &host, true);
    EXPECT_EQ(whole->primaryCache.Used(), 0u) << "the looks built before went";
    EXPECT_FALSE(whole->primaryModel.model) << "and the appearance's model";
    EXPECT_EQ(player->model.model.get(), shown) << "the player shows its model until the new one is built";
    ASSERT_TRUE(Client().RunUntil(
        [&] { return player->model.model && player->model.model.get() != shown && player->model.Ready(); }, 60))
        << "the player's model is built again";
    EXPECT_NE(ClientAppearanceModels::SerialOf(*player->model.model), serial);
    EXPECT_GE(whole->primaryCache.Used(), 1u) << "the new build is a look the cache keeps";
  }
}

TEST_F(HostCensus, TheLocalPlayerStandsWithItsAppearancesAnimationSet) {
  const int32_t index = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const SharedRef<PlayerActor>& player = Members().entities->players.Find(index);
  ASSERT_TRUE(player);
  ASSERT_TRUE(Client().RunUntil([&] { return player->updates.look.animationSetId == kWorldAnimationSet; }, 60))
      << "the appearance names the test world's set";
  std::set<std::pair<int32_t, int32_t>> frames;
  EXPECT_TRUE(Client().RunUntil(
      [&] {
        if (BaseSequenceOf(*player) == kWorldStand) frames.insert(BaseFrameStepOf(*player));
        return frames.size() >= 2;
      },
      60))
      << "standing frames seen " << frames.size() << ", sequence " << BaseSequenceOf(*player);
}

// A player's movement sound is chosen by its render definition, the
// animation set its appearance names: the set's normal sequences pick
// moving set A's sound, its fast ones set B's. While the set named is not
// there, the player's voices follow it but no movement sound starts.
TEST_F(HostCensus, APlayersMovementSoundFollowsItsAppearancesRenderDefinition) {
  ClientEntities& entities = *Members().entities;
  const int32_t index = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const SharedRef<PlayerActor>& player = entities.players.Find(index);
  ASSERT_TRUE(player);
  ASSERT_NE(SoundManager::Current(), nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return player->updates.look.animationSetId == kWorldAnimationSet; }, 60));
  EXPECT_EQ(player->GetRenderDefinitionId(), kWorldAnimationSet);
  ASSERT_TRUE(entities.movementSets);
  const MovementAnimationSet* set = entities.movementSets(kWorldAnimationSet);
  ASSERT_NE(set, nullptr) << "the test world's set is loaded";
  PlayerSoundDefinition definition;
  ASSERT_TRUE(PlayerSoundDefinitionOf(entities, *player, definition));
  const int32_t normal[6] = {set->normalForward, set->normalBackward, set->normalSideB,
                             set->normalSideA,   set->normalTurnA,    set->normalTurnB};
  const int32_t fast[6] = {set->fastForward, set->fastBackward, set->fastSideB,
                           set->fastSideA,   set->fastTurnA,    set->fastTurnB};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(definition.movementA[i], normal[i]) << i;
    EXPECT_EQ(definition.movementB[i], fast[i]) << i;
  }
  EXPECT_NE(std::find(std::begin(definition.movementA), std::end(definition.movementA), kWorldWalk),
            std::end(definition.movementA))
      << "the walk is one of the normal sequences";

  // The player's look gives it sounds: the step sound both standing and for
  // any other sequence. With its render definition the frame's sound step
  // starts it.
  PlayerLook& look = player->updates.look;
  const PlayerLook saved = look;
  look.hasSounds = true;
  look.soundIds[0] = kWorldStepSound;
  look.soundIds[3] = kWorldStepSound;
  player->StopSounds();
  UpdateActorSounds(entities);
  EXPECT_NE(player->FindVoice(kWorldStepSound), nullptr) << "standing, the player's movement sound starts";

  // A set that is not there: no movement sound is chosen.
  player->StopSounds();
  look.animationSetId = 54321;
  EXPECT_FALSE(PlayerSoundDefinitionOf(entities, *player, definition));
  UpdateActorSounds(entities);
  EXPECT_EQ(player->FindVoice(kWorldStepSound), nullptr);

  player->StopSounds();
  look = saved;
}

}  // namespace
}  // namespace hlx
