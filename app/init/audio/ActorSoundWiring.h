// Owns: ClientNodeSounds (held by ClientMembers) and the actors' frame-sound callables.
// Binds: ClientNodeSounds as the process-wide NodeSoundHost; unbound before the members go.
// Order: made in the client init with the entity tables (steps 27 and 31); run once per frame after the
// sound manager (the boot's sound stage) exists.
//
// ActorSoundWiring: once per frame the players' voices follow them and their
// movement sounds play through the client's sound manager.
//
// A player's movement sounds come from its appearance record (its four
// sound ids, standing, moving set B, moving set A and other, and its range
// in tiles). The frame's sound step first moves the sound manager's
// listener to the local player (MoveSoundListener: x and z, height 0, and
// level); every sound of a scene object is heard from there. Which of a
// player's sounds plays follows its render definition (the movement
// animation set its appearance names): a sequence of the set's normal six
// plays moving set A's sound, of its fast six set B's, no sequence the
// standing sound, any other the other sound; while the set is not loaded
// (or the appearance names none) no movement sound is chosen.
//
// ClientNodeSounds is the client's NodeSoundHost: every scene node's
// play-sound callback starts its sound through the node's emitter on the
// process-wide sound manager, heard from the listener's level; the local
// player's own sounds play unpositioned and at full volume. The client init
// binds it and unbinds it before the members go. An actor's frame sounds
// (the sounds bound to the frames of the sequences it plays) reach that
// callback through the callable ActorFrameSounds makes for its animator.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "scene/sound/SceneSounds.h"
#include "world/mapsquare/EntityModelSet.h"

namespace hlx {

class Actor;
class PlayerActor;
class SoundManager;
struct ClientEntities;
struct PlayerSoundDefinition;

class ClientNodeSounds final : public NodeSoundHost {
 public:
  // The entity key of the local player (-1 without one), asked each time.
  explicit ClientNodeSounds(std::function<int64_t()> localPlayerKey) : localPlayerKey_(std::move(localPlayerKey)) {}

  int32_t ListenerLevel() override;
  // The sound manager's gain of the mixer bus; 0 without a sound system.
  float CategoryVolume(int32_t mixerCategory) override;
  bool SelectedEntity(uint32_t entityKey) override;
  bool ExemptEntity(uint32_t entityKey) override;
  // An NPC is heard once its definition has come (or when it has none).
  bool IsAudible(SceneNode& node) override;
  void PlaySound(SceneNode& node, const SceneSoundStart& start, int32_t group, int32_t category) override;

 private:
  bool IsLocalPlayer(uint32_t entityKey) const;
  std::function<int64_t()> localPlayerKey_;
};

// The frame sounds of the sequences an actor plays: the sound id, played
// as often as the 3-bit value says (0 once), the frame byte as its volume,
// within the 5-bit value in tiles, at the rate of the random value (256
// normal speed), through the actor's play-sound callback.
FrameSoundCallback ActorFrameSounds(Actor& actor);

void MoveSoundListener(ClientEntities& entities, SoundManager& sounds);
void UpdateActorSounds(ClientEntities& entities);
// The movement animation ids of the player's render definition; false while
// it has none or it is not loaded.
bool PlayerSoundDefinitionOf(ClientEntities& entities, PlayerActor& player, PlayerSoundDefinition& out);

}  // namespace hlx
