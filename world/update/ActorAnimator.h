// ActorAnimator, NpcAnimator and PlayerAnimator: the entity animator of the
// actors. Each NPC and player owns one (through its ActorAnimation, as the
// sequence driver); it answers the animator's questions for its actor: the
// model a base or action sequence is played over is the actor's model (the
// NPC's definition model, the player's built appearance), and an action
// that ended clears the actor's action id. The actor's tick says what it
// wants (the movement sequence from how it moved, the action of the
// server's animation set with its delay); once per frame StepFrame runs the
// animator's update, which switches the channels when their model sets are
// ready, advances them, builds the pose into the animator's player, whose
// clock is the actors' animation clock, and copies the player's last sampled
// bones into the built model's meshes.
//
// When the actor's model changes, the playing sequences are asked again over
// the new model at the frame they reached; when it goes, the channels empty
// and the movement sequence waits for the next model. An action whose model
// set is still not ready after kActionWaitTicks (an id the definitions do not
// know) is dropped, so that it does not hold the movement sequences back;
// the ticks are counted from when the actor's look has loaded
// (Actor::IsLoadPending), so a slow definition or look loses no action.
//
// Ownership: owned by the actor's ActorAnimation and never outlives the
// actor; the asset worker pool and the sequence source are the client's and
// outlive it. The model the animator posed last is detached from its player
// when it changes and when the animator goes. An actor that goes lets its
// animator go to the animators kept for the next actor of its kind (at most
// kKeptPerKind a kind, beyond that it is deleted): kept, it holds nothing of
// its last actor (no actor, model, channel, cached set, sound callable, or
// pose, sequence or sample in its player), only the room its cache and its
// player had, so that an actor coming into view takes nothing from the heap
// for its animator. The kept animators are the process's, made on first use
// and deleted at exit. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/actors/Actor.h"
#include "world/mapsquare/EntityAnimator.h"

namespace hlx {

class ActorAnimator : public EntityAnimator, public ActorSequenceDriver {
 public:
  static constexpr int32_t kActionWaitTicks = 500;
  // The animators kept a kind: a crowd's actors leave and arrive a few a
  // tick, which this covers many times over; a larger wave (a region
  // change letting every actor go) deletes the rest, so that at most twice
  // this many players of the player pool's 4096 wait unused.
  static constexpr size_t kKeptPerKind = 128;
  using Ptr = std::unique_ptr<ActorAnimator, ActorSequenceDriver::Release>;

  ActorAnimator(Actor& actor, AssetWorkerPool* workers, SequenceAssetSource* definitions, uint64_t (*clock)());
  ~ActorAnimator() override;

  // The entity animator's questions.
  void OnSequenceEnded(int32_t sequenceId) override;
  bool OnActionFinished(int32_t sequenceId, const SharedRef<EntityModelSet>& set) override;
  bool RequestBaseModelSet(ModelSetRequestOutput& out, int32_t sequenceId) override;
  bool RequestActionModelSet(ModelSetRequestOutput& out, int32_t sequenceId) override;

  // The actor's wanted sequences and its frame.
  void WantBase(int32_t id) override;
  void WantAction(int32_t id, int32_t delay) override;
  bool BasePlaying() const override;
  bool StepFrame(uint64_t now, int32_t tick) override;
  // Kept for the next actor of its kind while there is room, else deleted.
  void LetGo() override;

  // The animator of the actor's kind: one kept from an actor that left,
  // else a new one.
  static Ptr ForActor(Actor& actor, AssetWorkerPool* workers, SequenceAssetSource* definitions,
                      uint64_t (*clock)());
  // The animators kept for NPCs or for players now.
  static size_t Kept(bool players);

 protected:
  // The model the actor's sequences play over now; empty while it has none.
  virtual SharedRef<RenderModel> ActorModel() = 0;

  Actor* actor;  // never null while an actor holds the animator

 private:
  // Lets go of everything of the last actor (see the ownership above).
  void Retire();
  const bool players_;  // the kind of actor it animates
  bool RequestOverActorModel(ModelSetRequestOutput& out);
  // The actor's model changed: the playing sequences again over the new one.
  void Rebind();
  // The actor's model went: the channels empty, the movement waits.
  void Drop();
  // The bones the player sampled last into the built model's meshes, so
  // that the frame draws the actor, and a click tests it, where its
  // animation puts it rather than where its unposed model stands.
  void PoseBuiltModel();

  uint64_t (*clock_)();
  SharedRef<RenderModel> askedModel_;  // the model of the last request
  SharedRef<RenderModel> posedModel_;  // the model whose meshes read the player
  int32_t actionAskedTick_ = 0;
  int32_t actionWaitingId_ = -1;
};

class NpcAnimator final : public ActorAnimator {
 public:
  NpcAnimator(NpcActor& npc, AssetWorkerPool* workers, SequenceAssetSource* definitions, uint64_t (*clock)())
      : ActorAnimator(npc, workers, definitions, clock) {}

 protected:
  // The model built from the NPC's definition.
  SharedRef<RenderModel> ActorModel() override { return actor->model.model; }
};

class PlayerAnimator final : public ActorAnimator {
 public:
  PlayerAnimator(PlayerActor& player, AssetWorkerPool* workers, SequenceAssetSource* definitions,
                 uint64_t (*clock)())
      : ActorAnimator(player, workers, definitions, clock) {}

 protected:
  // The player's built appearance; a hidden player shows none.
  SharedRef<RenderModel> ActorModel() override {
    return actor->IsModeOne() ? SharedRef<RenderModel>{} : actor->model.model;
  }
};

}  // namespace hlx
