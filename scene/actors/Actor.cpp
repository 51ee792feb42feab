/*
 * Carries scene actors from game ticks to drawn frames. MoveTo feeds a step queue, UpdateMovement
 * takes from that queue or from a timed exact move, and the outcome lands in two places:
 * tickPosition, the logical place, and renderBlend, the gliding one. PlaceForFrame later reads the
 * blend into the transform, while UpdateFacing writes the transform's rotation. Positions are in
 * world units, 512 to a tile, and the x and z of an actor are the centre of its footprint. The NPC
 * and player parts add pooled creation, definition data and reuse of list storage.
 */
#include "scene/actors/Actor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "scene/actors/PlayerCameraReset.h"

namespace hlx {

namespace {
constexpr float kPi = static_cast<float>(M_PI);
constexpr int32_t kRoofFlag = 4;

// Drops the fraction before the reach tests compare, so a distance of 512.9 counts as 512.
int64_t TruncAbs(float a) { return static_cast<int64_t>(std::fabs(a)); }
}  // namespace

// Before the start time, or with an empty interval, the start point is returned; from the end time
// on, the end point. Between them the mix is linear: from 0 to 512 over times 100 to 300, time 150
// gives t = 0.25 and 128. The unsigned subtractions cannot wrap because both bounds are checked
// first.
Vector3 TimedVectorBlend::Evaluate(uint64_t nowNs) const {
  double p[3];
  if (nowNs < endNs) {
    if (nowNs < startNs || endNs <= startNs) {
      for (int i = 0; i < 3; ++i) p[i] = start[i];
    } else {
      const double t = static_cast<double>(nowNs - startNs) / static_cast<double>(endNs - startNs);
      for (int i = 0; i < 3; ++i) p[i] = start[i] + (end[i] - start[i]) * t;
    }
  } else {
    for (int i = 0; i < 3; ++i) p[i] = end[i];
  }
  return Vector3{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

// An end time of zero is never later than the clock, so Evaluate returns the end point whatever
// the time. The start fields keep old values, which are not read until a new glide sets them.
void TimedVectorBlend::SetImmediate(float x, float y, float z) {
  end[0] = x;
  end[1] = y;
  end[2] = z;
  endNs = 0;
}

Actor::Actor(TransformNode* t, SharedRef<SceneOwner> o, int32_t k, int32_t i)
    : SceneNode(t, std::move(o), k, -1), DeviceResource(kDeviceCategory), index(i) {
  ownsTransform = true;
  // Has to be set before BindStepCallback and QueueStep, which both go through this pointer.
  steps = &curvedSteps_;
  t->SetFlags(static_cast<uint8_t>(t->Flags() & ~0x80));
  BindStepCallback();
  QueueStep(Step{0, 0.0f, 0.0f, 0.0f, &MoveKind::None}, &MoveKind::None, false);
  facing.turnRate = kPi / 32.0f;
}

Actor::~Actor() {
  // The model may outlive the actor elsewhere: its meshes must not keep
  // pointing at this actor's player.
  if (attachedModel_) attachedModel_->ClearAnimationPlayer();
}

// The callback is stored in the queue object that steps points to, so it must be bound again
// whenever that object is replaced, as SetCurvedSteps does.
void Actor::BindStepCallback() {
  steps->onStepConsumed = [this] { OnStepTaken(); };
}

// Nothing is freed here: a shown model gets a fade request, and the refresh mark is set whether or
// not there was one.
void Actor::ReleaseModels() {
  if (model.model) fadeRequest = 1;
  refresh = 1;
  StopSounds();
}

// The bridge flag is read from level 1 whatever level is asked for, and a flagged tile takes its
// height from one level up. Level 3 skips the test, having no level above. The result is cut to
// whole units and raised by 5, so a ground height of 100.7 gives 105.
int32_t Actor::GroundHeightAt(int32_t lvl, float x, float z) {
  if (!owner) return 0;
  int32_t used = lvl;
  if (lvl < 3) {
    const int32_t f = owner->GetTileFlags(1, static_cast<int32_t>(x) / 512, static_cast<int32_t>(z) / 512);
    // -1 has every bit set and would pass the mask, so it is ruled out first.
    if (f != -1 && (f & kBridgeFlag) != 0) used = lvl + 1;
  }
  float h = 0.0f;
  owner->GetGroundHeight(h, used, x, z);
  return static_cast<int32_t>(h) + 5;
}

// Uses the actor's current level, so callers that change level must do so before asking. Unlike
// GroundHeightAt it keeps the fraction and adds no lift.
float Actor::GroundHeight(float x, float z) {
  if (!owner) return 0.0f;
  int32_t used = level;
  const int32_t f = owner->GetTileFlags(1, static_cast<int32_t>(x) / 512, static_cast<int32_t>(z) / 512);
  if (f != -1 && (f & kBridgeFlag) != 0) used = level + 1;
  float h = 0.0f;
  // Without a Done status the height is held at zero or above; a Done height is returned as it is,
  // even when negative.
  if (owner->GetGroundHeight(h, used, x, z) != SceneStatus::Done) return h < 0.0f ? 0.0f : h;
  return h;
}

// Within one tick either side of an exact move's start the start point is used in place of the
// blend. The height always comes from the ground under the chosen x and z, so the y of either
// source is discarded.
Vector3 Actor::GetRenderPosition() {
  Vector3 p;
  const int32_t d = exactMove.startTick - lastTick;
  if (exactMove.startTick != -1 && d >= -1 && d <= 1) {
    p = Vector3{exactMove.start[0], exactMove.start[1], exactMove.start[2]};
  } else {
    p = renderBlend.Evaluate(owner ? owner->FrameTimeNs() : 0);
  }
  p.y = GroundHeight(p.x, p.z) + 5.0f;
  return p;
}

// The logical position changes at once and the drawn one follows. The y passed in is ignored in
// favour of the ground height.
void Actor::SetPosition(const Vector3& position) {
  tickPosition[0] = position.x;
  tickPosition[1] = GroundHeight(position.x, position.z) + 5.0f;
  tickPosition[2] = position.z;
  // A sequence that carries the actor itself keeps the drawn position.
  if (IsMovementHeld()) return;
  const uint64_t now = owner ? owner->FrameTimeNs() : 0;
  const int32_t tickMs = owner ? owner->TickLengthMs() : 0;
  const Vector3 cur = renderBlend.Evaluate(now);
  const float dx = cur.x - tickPosition[0], dy = cur.y - tickPosition[1], dz = cur.z - tickPosition[2];
  // 65536 is 256 squared, so the actor glides when the new place is less than half a tile from the
  // drawn one, and otherwise jumps. A drawn x and z of exactly zero counts as not placed yet,
  // which stops a new actor sliding in from the origin.
  if ((cur.x != 0.0f || cur.z != 0.0f) && dx * dx + dy * dy + dz * dz < 65536.0f && tickMs != 0) {
    renderBlend.startNs = now;
    renderBlend.start[0] = cur.x;
    renderBlend.start[1] = cur.y;
    renderBlend.start[2] = cur.z;
    // The glide lasts two ticks, so with 20 ms ticks it ends 40,000,000 ns from now. A call one
    // tick later starts again from the point reached by then, which keeps the motion unbroken.
    renderBlend.endNs = now + static_cast<uint64_t>(2 * tickMs) * 1000000ull;
    for (int i = 0; i < 3; ++i) renderBlend.end[i] = tickPosition[i];
  } else {
    renderBlend.SetImmediate(tickPosition[0], tickPosition[1], tickPosition[2]);
  }
  roofLevelDirty = 1;
}

Step Actor::GetLastStepPosition() const {
  if (steps->Count() != 0) return steps->Newest();
  return Step{level, tickPosition[0], tickPosition[1], tickPosition[2], nullptr};
}

// False steps back by size / 2 tiles to the lowest-numbered corner tile; true gives the tile under
// the centre. For size 3 at x = 2816 the centre is at 5.5 tiles: true gives 5, false gives 5.5 - 1
// = 4.5, cut to 4. The halving is an integer one, so size 1 moves by nothing.
TileCoord Actor::GetTileCoord(bool anchored) const {
  const float h = anchored ? 0.0f : static_cast<float>(size / 2);
  return TileCoord{level, static_cast<int32_t>(tickPosition[0] / 512.0f - h),
                   static_cast<int32_t>(tickPosition[2] / 512.0f - h)};
}

// The actor's current place goes along with the step, so level and tickPosition must be up to date
// before the call. The last argument is not read.
void Actor::QueueStep(const Step& step, const MoveKind* kind, bool) {
  steps->Push(Step{level, tickPosition[0], tickPosition[1], tickPosition[2], nullptr}, step, kind);
}

// A near position on the same level becomes a walking step; anything else, or a forced move,
// empties the queue and places the actor there directly.
void Actor::MoveTo(const Step& position, bool force) {
  if (!force) {
    const Step last = GetLastStepPosition();
    // Reach is measured from the newest queued step, not from where the actor is drawn, so several
    // walking steps can be queued one after another.
    if (position.level == level && TruncAbs(position.x - last.x) <= kWalkReach &&
        TruncAbs(position.z - last.z) <= kWalkReach) {
      QueueStep(position, &MoveKind::Walk, true);
      return;
    }
  }
  steps->Clear();
  pendingSteps = 0;
  steps->catchUpTicks = 0;
  // GroundHeight reads level, and QueueStep hands level and tickPosition to the queue, so all of
  // them are written before the calls that need them.
  level = position.level;
  const float oldX = tickPosition[0], oldZ = tickPosition[2];
  tickPosition[0] = position.x;
  tickPosition[1] = GroundHeight(position.x, position.z) + 5.0f;
  tickPosition[2] = position.z;
  QueueStep(position, &MoveKind::None, true);
  // A blend end of exactly zero on all axes stands for an actor not drawn anywhere yet; it is
  // placed at once even when the hop is short.
  const bool neverPlaced = renderBlend.end[0] == 0.0 && renderBlend.end[1] == 0.0 && renderBlend.end[2] == 0.0;
  if (!neverPlaced && !force && TruncAbs(tickPosition[0] - oldX) <= kShortHop &&
      TruncAbs(tickPosition[2] - oldZ) <= kShortHop) {
    return;  // a short hop keeps the drawn position gliding
  }
  renderBlend.SetImmediate(tickPosition[0], tickPosition[1], tickPosition[2]);
}

float Actor::GetLoadProgress() {
  RenderModel* m = model.model.get();
  if (m == nullptr || m->buildStage < 4) {
    // Nothing shown yet. A build in flight is waited for; with none (no
    // model asked for) or a failed one there is nothing to wait for: the
    // upkeep builds again, and loading must not wait on a model that may
    // never come.
    if (!model.request) return 1.0f;
    const AssetRequest& r = *model.request;
    const bool failed = r.IsCancelled() || (r.State() >= kAssetStateCompleted && r.Error() != kAssetErrorNone &&
                                            r.Error() != kAssetErrorUnset);
    return failed ? 1.0f : 0.0f;
  }
  const bool textures = m->TexturesReady();
  // A model with meshes reports 0 until its textures are ready, whether or not the owner's flags
  // ask for textures. Only a model without meshes can go on to the fraction below with textures
  // unready.
  if (!m->meshes.empty() && !textures) return 0.0f;
  const uint32_t f = owner ? owner->GetLoadFlags() : 0u;
  const bool wantTextures = (f & 0x08u) != 0;
  const bool wantMaterials = (f & 0x10u) != 0;
  // The built model counts as one part and each requested item as another. With both flags set,
  // textures ready and pass states not, the result is 2 / 3.
  const float parts = 1.0f + (wantTextures ? 1.0f : 0.0f) + (wantMaterials ? 1.0f : 0.0f);
  const float ready =
      1.0f + (wantTextures && textures ? 1.0f : 0.0f) + (wantMaterials && m->PassStatesReady() ? 1.0f : 0.0f);
  return ready / parts;
}

// Does nothing once the transform has a parent, so repeated calls are harmless, and an attached
// actor is not moved to another root.
void Actor::AttachToScene(TransformNode* root) {
  if (root != nullptr && transform->Parent() == nullptr) TransformNode::AddChild(root, transform);
}

// Runs one tick. A pending or running exact move comes before the step queue, which is left
// unadvanced meanwhile. The result is false when there is no current world or a sequence holds the
// movement, and true otherwise.
bool Actor::UpdateMovement(int32_t tick) {
  if (!owner || !owner->HasCurrentWorld()) return false;
  if (transform->Parent() == nullptr) AttachToScene(owner->RootTransform());
  ExactMove& em = exactMove;
  if (em.startTick != -1) {
    if (tick < em.startTick) {
      // Covers one share of the gap for each tick left: a gap of 300 with 3 ticks left moves 100,
      // and the remaining 200 with 2 left moves 100 again. The divisor is at least 1, because tick
      // is before the start here.
      const float t = 1.0f / static_cast<float>(em.startTick - tick);
      const float* p = transform->position;
      const float x = p[0] + (em.start[0] - p[0]) * t;
      const float z = p[2] + (em.start[2] - p[2]) * t;
      const float g = static_cast<float>(GroundHeightAt(em.startLevel, x, z));
      const float y = (em.start[1] - p[1]) * t + g;
      renderBlend.SetImmediate(x, y, z);
      // The logical position takes the end point straight away; only the drawn one travels.
      for (int i = 0; i < 3; ++i) tickPosition[i] = em.end[i];
      steps->catchUpTicks = 0;
      facing.movementFacing = em.angle;
      UpdateFacing();
      return true;
    }
    if (tick <= em.endTick) {
      // On the start tick of a move with some length nothing is written. A move whose start and
      // end ticks are equal passes both tests and is finished below.
      if (tick == em.startTick && tick < em.endTick) return true;
      if (tick > em.startTick) {
        // The ground is sampled again on each tick, so the heights blended between are current
        // ones.
        em.start[1] = static_cast<float>(GroundHeightAt(em.startLevel, em.start[0], em.start[2]));
        em.end[1] = static_cast<float>(GroundHeightAt(em.endLevel, em.end[0], em.end[2]));
        for (int i = 0; i < 3; ++i) tickPosition[i] = em.end[i];
        // Here start < tick <= end, so the divisor is positive. From tick 100 to 104, tick 101
        // gives 0.25 and tick 104 gives 1.
        const float t = static_cast<float>(tick - em.startTick) / static_cast<float>(em.endTick - em.startTick);
        renderBlend.SetImmediate(em.start[0] + (em.end[0] - em.start[0]) * t, em.start[1] + (em.end[1] - em.start[1]) * t,
                                 em.start[2] + (em.end[2] - em.start[2]) * t);
        steps->catchUpTicks = 0;
        SetOrientation(em.angle);
        if (tick < em.endTick) return true;
      }
      // -1 marks that no exact move is set, and the next tick goes back to the step queue.
      em.startTick = em.endTick = -1;
      for (int i = 0; i < 3; ++i) tickPosition[i] = em.end[i];
      return true;
    }
    // A missed end tick: the exact move no longer applies.
  }
  if (IsMovementHeld()) {
    // While this count is above zero UpdateFacing does not treat the actor as walking, so a
    // pending face position or angle can take effect during the hold.
    ++steps->catchUpTicks;
    return false;
  }
  StepResult r;
  steps->Advance(r, Step{level, tickPosition[0], tickPosition[1], tickPosition[2], nullptr}, &facing, size,
                 static_cast<int64_t>(owner->FrameTimeNs() / 1000000u));
  // Status 0 takes the position without a new direction, 2 teleports to the newest step, and any
  // other status also passes on the direction of travel for UpdateFacing to use.
  if (r.status == 0) {
    steps->catchUpTicks = 0;
    SetPosition(Vector3{r.x, r.y, r.z});
  } else if (r.status == 2) {
    Step newest = steps->Newest();
    Teleport(tick, newest, true);
  } else {
    facing.movementFacing = r.facingAngle;
    SetPosition(Vector3{r.x, r.y, r.z});
  }
  return true;
}

// Offsets are in tiles and delays in ticks from currentTick: at tick 100, delays 2 and 5 give
// ticks 102 and 105. The base is the newest queued step if there is one, otherwise the drawn
// place. An offset of -1 from x = 2816 gives 2304.
void Actor::SetExactMove(int32_t startDx, int32_t startDz, int32_t endDx, int32_t endDz, int32_t startLevelOffset,
                         float angle, int32_t endLevelOffset, int32_t startDelay, int32_t endDelay, int32_t currentTick) {
  exactMove.angle = angle;
  exactMove.startTick = currentTick + startDelay;
  exactMove.endTick = currentTick + endDelay;
  float bx = transform->position[0], bz = transform->position[2];
  if (steps->Count() != 0) {
    steps->KeepLast();
    bx = steps->Newest().x;
    bz = steps->Newest().z;
  }
  exactMove.startLevel = level + startLevelOffset;
  exactMove.start[0] = static_cast<float>(startDx * 512 + static_cast<int32_t>(bx));
  exactMove.start[2] = static_cast<float>(startDz * 512 + static_cast<int32_t>(bz));
  exactMove.endLevel = level + endLevelOffset;
  exactMove.end[0] = static_cast<float>(endDx * 512 + static_cast<int32_t>(bx));
  exactMove.end[2] = static_cast<float>(endDz * 512 + static_cast<int32_t>(bz));
  // Heights come last, since they depend on the level, x and z set above.
  exactMove.start[1] = static_cast<float>(GroundHeightAt(exactMove.startLevel, exactMove.start[0], exactMove.start[2]));
  exactMove.end[1] = static_cast<float>(GroundHeightAt(exactMove.endLevel, exactMove.end[0], exactMove.end[2]));
  pendingSteps = 0;
}

// The centre shifts by half the growth so that the corner tile stays put. Going from size 1 at x =
// 2816 to size 2 adds 256, giving 3072, and GetTileCoord(false) answers 5 on that axis both times.
void Actor::SetSize(int32_t newSize) {
  if (newSize == size) return;
  const float d = static_cast<float>((newSize - size) * 512) * 0.5f;
  SetPosition(Vector3{tickPosition[0] + d, tickPosition[1], tickPosition[2] + d});
  // Needs the old size as well as the new, so size is assigned after it.
  steps->ShiftForSize(size, newSize);
  size = newSize;
}

// Changing the kind of queue drops the waiting steps: the actor is first forced to the newest one,
// then a fresh queue takes over. Asking for the kind already in use changes nothing.
void Actor::SetCurvedSteps(bool curvedSteps) {
  if ((steps->curved != 0) == curvedSteps) return;
  if (steps->Count() != 0) {
    steps->KeepLast();
    const Step last = steps->Newest();
    MoveTo(last, true);
  }
  if (curvedSteps) {
    curvedSteps_ = CurvedStepQueue(StepQueue::kRingSteps);
    steps = &curvedSteps_;
  } else {
    linearSteps_ = LinearStepQueue(StepQueue::kRingSteps);
    steps = &linearSteps_;
  }
  // The queue just assigned is a new object, so the callback is attached to it again.
  BindStepCallback();
}

// A changed index or class empties the weak reference, so the old actor cannot be taken for the
// new target.
void Actor::SetTarget(int32_t newIndex, uint32_t newClass) {
  if (newIndex == targetIndex && newClass == targetClass) return;
  target = WeakRef<Actor>();
  targetIndex = newIndex;
  targetClass = newClass;
}

// Turning starts from the transform's present rotation. A rate of zero or less makes the target
// equal to the start, which holds the actor still.
void Actor::Aim(float yaw) {
  TurnController& tc = facing.turn;
  tc.start = Quat{transform->rotation[0], transform->rotation[1], transform->rotation[2], transform->rotation[3]};
  tc.rate = facing.turnRate * facing.turnMultiplier;
  if (tc.rate <= 0.0f) {
    tc.rate = 0.0f;
    tc.target = tc.start;
    return;
  }
  tc.SetTarget(yaw);
}

void Actor::AimAtPositions(const float targetPos[3], const float actorPos[3], float dx, float dz) {
  TurnController& tc = facing.turn;
  tc.start = Quat{transform->rotation[0], transform->rotation[1], transform->rotation[2], transform->rotation[3]};
  tc.rate = facing.turnRate * facing.turnMultiplier;
  if (tc.rate <= 0.0f) {
    tc.rate = 0.0f;
    tc.target = tc.start;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    // UpdateFacing compares against these to see whether the offset between the two has changed.
    // They are stored only when the turn rate is positive.
    facing.lastTargetPosition[i] = targetPos[i];
    facing.lastActorPosition[i] = actorPos[i];
  }
  // Two equal positions give no direction, so the present rotation is kept.
  if (targetPos[0] == actorPos[0] && targetPos[1] == actorPos[1] && targetPos[2] == actorPos[2]) {
    tc.target = tc.start;
    return;
  }
  tc.SetTarget(DirectionAngle(dx, dz));
}

void Actor::FaceEntity(const SharedRef<SceneNode>& entity, int32_t entityIndex) {
  facing.facedEntity = WeakRef<SceneNode>(entity);
  facing.facedEntityIndex = entityIndex;
}

// Picks one thing to face, in order: a living faced entity, a set position, a set angle, then the
// direction of movement. The mode records which won, as 0, 1, 3 and 2 in that order. Position and
// angle wait while the actor walks, and each is cleared once used.
void Actor::UpdateFacing() {
  const TileCoord tile = GetTileCoord(true);
  const bool walking = steps->Count() != 0 && steps->catchUpTicks == 0;
  const float move = facing.movementFacing;
  // Cleared before the choice is made, so a direction of travel serves a single call even when
  // something else wins.
  facing.movementFacing = FacingState::kUnset;
  bool step = false;  // go straight to the turning step
  bool tracking = false;
  SharedRef<SceneNode> entity = facing.facedEntity.Lock();
  if (entity) {
    const int32_t id = entity->GetIndex();
    // Aims afresh when the entity has just taken over from another mode, or when its index differs
    // from the one last faced and facedEntityIndex is not 255.
    if (facing.mode != 0 || (id != facing.facedEntityId && facing.facedEntityIndex != 255)) {
      const float* tp = entity->transform->position;
      const float* ap = transform->position;
      AimAtPositions(tp, ap, tp[0] - ap[0], tp[2] - ap[2]);
      facing.mode = 0;
      facing.facedEntityId = id;
    }
    tracking = true;
  } else if (facing.facePosition[0] != FacingState::kUnset && !walking) {
    const float tp[3] = {facing.facePosition[0], facing.facePosition[1], facing.facePosition[2]};
    // The actor's end is in tile coordinates, so facePosition has to be in tiles too.
    const float ap[3] = {static_cast<float>(tile.x), static_cast<float>(tile.level), static_cast<float>(tile.z)};
    AimAtPositions(tp, ap, tp[0] - ap[0], tp[2] - ap[2]);
    facing.mode = 1;
    facing.facePosition[0] = FacingState::kUnset;
  } else if (facing.faceAngle != FacingState::kUnset && !walking) {
    Aim(facing.faceAngle);
    facing.mode = 3;
    facing.faceAngle = FacingState::kUnset;
  } else if (move != FacingState::kUnset) {
    Aim(move);
    facing.mode = 2;
  } else {
    // With nothing new to face, an entity turn under way continues towards its last target, even
    // after the entity itself is gone.
    tracking = true;
  }
  if (tracking && facing.mode == 0) {
    if (entity && facing.turnRate * facing.turnMultiplier > 0.0f) {
      const float* tp = entity->transform->position;
      const float* ap = transform->position;
      bool changed = false;
      for (int i = 0; i < 3; ++i) {
        // Offsets are compared, not positions, so an actor and its target moving together by the
        // same amount cause no new aim.
        if (tp[i] - ap[i] != facing.lastTargetPosition[i] - facing.lastActorPosition[i]) changed = true;
      }
      if (changed) AimAtPositions(tp, ap, tp[0] - ap[0], tp[2] - ap[2]);
    }
    step = true;
  }
  if (!step && facing.turn.turning == 0) return;
  const Quat q = facing.turn.Step();
  transform->rotation[0] = q.x;
  transform->rotation[1] = q.y;
  transform->rotation[2] = q.z;
  transform->rotation[3] = q.w;
  MarkSubtreeDirty(transform, kTurned);
}

// The roof search runs only when SetPosition has marked it due, and stays due until there is a
// current world.
void Actor::PlaceForFrame() {
  const Vector3 p = GetRenderPosition();
  transform->position[0] = p.x;
  transform->position[1] = p.y;
  transform->position[2] = p.z;
  MarkSubtreeDirty(transform, kMoved);
  if (roofLevelDirty != 0 && owner && owner->HasCurrentWorld()) {
    const int32_t tx0 = static_cast<int32_t>(tickPosition[0] / 512.0f);
    const int32_t tz0 = static_cast<int32_t>(tickPosition[2] / 512.0f);
    bool stop = false;
    // Goes down from the level below the actor and ends at the first roofed tile. A tile without
    // flags, -1, ends the whole search, and is tested first because -1 would also pass the mask.
    for (int32_t l = level - 1; l >= 0 && !stop; --l) {
      for (int32_t x = tx0; x < tx0 + size && !stop; ++x) {
        for (int32_t z = tz0; z < tz0 + size && !stop; ++z) {
          const int32_t f = owner->GetTileFlags(l, x, z);
          if (f == -1) {
            stop = true;
          } else if ((f & kRoofFlag) != 0) {
            roofLevel = l;
            stop = true;
          }
        }
      }
    }
    roofLevelDirty = 0;
  }
}

// An odd size has its centre in the middle of a tile, 256, and an even one on a tile edge, 0. So
// size 1 at 2816 is on the grid (2816 % 512 = 256), as is size 2 at 3072. Fractions of a unit are
// ignored.
bool Actor::IsOffGrid() {
  const Vector3 p = ReadWorldPosition(transform);
  const int32_t mx = static_cast<int32_t>(p.x) % 512;
  const int32_t mz = static_cast<int32_t>(p.z) % 512;
  const int32_t on = (size % 2) != 0 ? 256 : 0;
  return !(mx == on && mz == on);
}

// Wraps eight times the value into -8191 to 8192, where 16384 is a full circle, and converts it to
// radians. A value of 32 gives 256, about 0.098, which equals the constructor's pi / 32; 1500
// gives 12000, wrapped to -4384, and Aim does not turn at a negative rate.
float NpcActor::TurnRateFromValue(int32_t turnValue) {
  int64_t d = (8 * static_cast<int64_t>(turnValue)) % 16384;
  if (d < 0) d += 16384;
  if (d > 8192) d -= 16384;
  return static_cast<float>(d) * 0.0003834952f;
}

NpcActor::NpcActor(TransformNode* t, SharedRef<SceneOwner> o, int32_t i) : Actor(t, std::move(o), 1, i) {}

SharedRef<NpcActor> NpcActor::Create(SharedRef<SceneOwner> owner, int32_t index) {
  TransformNode* t = TransformNode::Create(TransformNode::kInlineChildren);
  if (t == nullptr) return SharedRef<NpcActor>();
  SharedRef<NpcActor> ref = Pool::Acquire(t, std::move(owner), index);
  if (!ref) {
    // No actor took the transform, so it is destroyed here; the caller gets an empty reference.
    TransformNode::Destroy(t);
    return ref;
  }
  ref->SetSelf(SharedRef<Actor>(ref));
  return ref;
}

void NpcActor::SetDefinitionId(int32_t id) {
  if (id != definitionId) {
    definitionId = id;
    // The old definition no longer stands for the NPC: the next definition
    // step looks the new one up and applies it.
    DropDefinition();
    ReleaseModels();
  }
  // Whatever the id, the server's head-icon override goes with it.
  updates.hasOverride = false;
  // Emptied before ReconcileHeadIcons, so that the icons are worked out without the override.
  updates.headIconOverride.Init({}, {});
  ReconcileHeadIcons();
}

void NpcActor::ApplyDefinition(const NpcDefinitionView& d) {
  if (d.secondaryId != secondaryId) secondaryId = d.secondaryId;
  facing.turnRate = TurnRateFromValue(d.turnValue);
  if (name != d.name) name = d.name;
  lowPriority = d.lowPriority;
  highPriority = d.highPriority;
  noPriority = d.noPriority;
  animationSetId = d.animationSetId;
  heightOverride = d.heightOverride;
  highlightDefinition = d.highlight;
  soundDefinition = d.sounds;
  hasFixedBounds = d.hasFixedBounds;
  fixedBounds = d.fixedBounds;
  definitionHeadIconIndexes = d.headIconIndexes;
  definitionHeadIconSets = d.headIconSets;
  // Runs after the definition's icon lists are copied, so it works from the new ones.
  ReconcileHeadIcons();
  boundsDirty = 1;
  // The category is computed again from the new definition.
  highlight.categoryExpiry = 0;
  refresh = 1;
  smoothMovement = d.curvedSteps;
  hasDefinition = true;
  // Comes after smoothMovement and hasDefinition are set, so UsesTileSteps is asked with the new
  // definition in place. A change of queue kind moves the actor to its newest step at once.
  SetCurvedSteps(UsesTileSteps());
}

// The first id that is not -1 wins: override, secondary id, then the definition's own set, which
// may itself be -1.
int32_t NpcActor::GetRenderDefinitionId() {
  if (updates.animationSetOverride != -1) return updates.animationSetOverride;
  if (secondaryId != -1) return secondaryId;
  return animationSetId;
}

void PlayerActor::AttachToScene(TransformNode* root) {
  // Goes first, so the transform has its parent before any camera reset runs. The reset check is
  // made even if the actor was already attached.
  Actor::AttachToScene(root);
  PlayerCameraReset* reset = BoundPlayerCameraReset();
  if (reset != nullptr && reset->ResetPendingFor(index)) reset->ResetFor(*this);
}

namespace {

// The storage of a player actor's look, appearance bytes and head icons,
// kept from a player that left for the next that arrives: the crowd's
// players come into view and leave it all the time, and each copied its
// look into new lists. Main thread only, as the actors are; made on first
// use and never freed (a player let go of by a static destroyed late still
// finds it).
struct PlayerRoom {
  std::vector<int32_t> kitIds;
  std::vector<int32_t> itemIds;
  std::vector<std::shared_ptr<const AppearanceSlotOverride>> itemCustomisations;
  std::vector<uint8_t> appearanceBytes;
  std::vector<HeadIcon> headIcons;
};

std::vector<PlayerRoom>& KeptPlayerRooms() {
  static std::vector<PlayerRoom>* kept = [] {
    auto* made = new std::vector<PlayerRoom>;
    // The destructor stops adding at the same capacity, so the list does not grow past this
    // reservation.
    made->reserve(PlayerActor::kPoolCapacity);
    return made;
  }();
  return *kept;
}

}  // namespace

PlayerActor::PlayerActor(TransformNode* t, SharedRef<SceneOwner> o, int32_t i) : Actor(t, std::move(o), 2, i) {
  std::vector<PlayerRoom>& kept = KeptPlayerRooms();
  if (kept.empty()) return;
  PlayerRoom& room = kept.back();
  updates.look.kitIds = std::move(room.kitIds);
  updates.look.itemIds = std::move(room.itemIds);
  updates.look.itemCustomisations = std::move(room.itemCustomisations);
  updates.appearanceBytes = std::move(room.appearanceBytes);
  headIcons = std::move(room.headIcons);
  // Popped last, because room refers to this element until then. The lists moved out are empty and
  // bring only their allocated storage.
  kept.pop_back();
}

PlayerActor::~PlayerActor() {
  std::vector<PlayerRoom>& kept = KeptPlayerRooms();
  // With the store full, this player's lists are simply freed along with its members.
  if (kept.size() >= static_cast<size_t>(kPoolCapacity)) return;
  // Emptied first: nothing of this player (a worn item's customisation
  // above all, shared with its definition) outlives it.
  updates.look.kitIds.clear();
  updates.look.itemIds.clear();
  updates.look.itemCustomisations.clear();
  updates.appearanceBytes.clear();
  headIcons.clear();
  // Clearing a vector keeps its allocation, and moving it hands that allocation on.
  kept.push_back(PlayerRoom{std::move(updates.look.kitIds), std::move(updates.look.itemIds),
                            std::move(updates.look.itemCustomisations), std::move(updates.appearanceBytes),
                            std::move(headIcons)});
}

SharedRef<PlayerActor> PlayerActor::Create(SharedRef<SceneOwner> owner, int32_t index) {
  TransformNode* t = TransformNode::Create(TransformNode::kInlineChildren);
  if (t == nullptr) return SharedRef<PlayerActor>();
  SharedRef<PlayerActor> ref = Pool::Acquire(t, std::move(owner), index);
  if (!ref) {
    TransformNode::Destroy(t);
    return ref;
  }
  ref->SetSelf(SharedRef<Actor>(ref));
  return ref;
}

// The effects are deleted while the actor still has its owner. Afterwards the methods that test
// for an owner take their empty paths: GroundHeight returns 0 and UpdateMovement returns false.
void ReleaseActorEffectSlots(Actor& actor) {
  for (SharedRef<AnimatedEffect>& slot : actor.effectSlots) DeleteAnimatedEffect(slot);
  actor.owner = SharedRef<SceneOwner>();
}

}  // namespace hlx
