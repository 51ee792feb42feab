/*
 * Advances the actors, projectiles, markers and map objects by one tick, then lets the world load
 * around the focus. UpdateEntities is the entry point: it works out the local player's target key
 * once and hands it to the player and NPC passes, which compare it with each actor's own key. The
 * hint pass runs after both, so arrows turn toward positions the actors reached in this tick. The
 * loading gate links one tick to the next: the passes read its value, and the world's new
 * percentage is fed in at the end. The world's list of built regions crosses ticks too, so it is
 * replayed first, then cleared, then refilled.
 */
#include "world/update/WorldEntityUpdate.h"

#include <algorithm>
#include <cmath>

namespace hlx {

namespace {

constexpr float kRevealGrowPerSecond = 30000.0f;
constexpr float kRevealShrinkPerSecond = 10000.0f;
constexpr float kRevealInnerGap = 1000.0f;

// Packs the actor's target into the form compared with GetEntityKey(): index in the low 16 bits,
// class in the next 8. Class 1 with index 5 gives 0x00010005. Class 255 or a negative index means
// no target and gives kNoEntity.
uint32_t ActorTargetKey(const Actor& actor) {
  if (actor.targetClass == 255 || actor.targetIndex < 0) return WorldEntityUpdate::kNoEntity;
  return (static_cast<uint32_t>(actor.targetIndex) & 0xFFFF) | ((actor.targetClass & 0xFF) << 16);
}

}  // namespace

// Keeps the derived values in step with the radius. The inner radius trails by 1000 and stops at
// zero: 1200 gives an inner radius of 200, while 600 gives 0.
void RevealRadius::Store(float r) {
  radius = r;
  radiusSquared = r * r;
  if (r > kRevealInnerGap) {
    innerRadius = r - kRevealInnerGap;
    innerRadiusSquared = innerRadius * innerRadius;
  } else {
    innerRadius = 0.0f;
    innerRadiusSquared = 0.0f;
  }
}

// Growing from 0 with dt 0.02 gives 600, then 1200, until the radius is pinned at 5000; mode stays
// 1 there, and further steps store nothing. Shrinking is three times slower: 5000 becomes 4800 in
// the same step, so a full shrink takes half a second.
void RevealRadius::Step(float dt) {
  if (mode == 1) {
    const float r = radius + kRevealGrowPerSecond * dt;
    if (r < kMaxRadius) {
      if (r != radius) Store(r);
    } else if (radius != kMaxRadius) {
      Store(kMaxRadius);
    }
  } else if (mode == 2) {
    float r = radius - kRevealShrinkPerSecond * dt;
    if (r >= kMaxRadius) {
      if (radius != kMaxRadius) Store(kMaxRadius);
      r = kMaxRadius;
    } else {
      Store(r);
    }
    if (r <= 0.0f) {
      radius = 0.0f;
      // Reaching zero ends the shrink, so later steps do nothing until mode is set again.
      mode = 0;
    }
  }
}

// The angle is measured from the +z axis toward +x, hence x comes first in atan2. An arrow at (0,
// 0) with a target at (10, 0) adds a quarter turn to the parent's yaw; without a target the
// parent's yaw is returned alone.
float HintArrowYaw(const Matrix& parentWorld, float ax, float az, bool hasTarget, float tx, float tz) {
  const float p = std::atan2(parentWorld.m[2], parentWorld.m[0]);
  return hasTarget ? p + std::atan2(tx - ax, tz - az) : p;
}

// Looks the target up again only when the held reference no longer locks. Both tables must be
// present, because the lookup takes them by reference.
void WorldEntityUpdate::RefreshTarget(Actor& actor) {
  if (actor.targetClass == 255 || parts.players == nullptr || parts.npcs == nullptr) return;
  if (actor.target.Lock()) return;
  ResolveTarget(actor, *parts.players, *parts.npcs);
}

void WorldEntityUpdate::SetGroundHeight(Actor& actor, uint32_t tick) {
  World* world = parts.world;
  if (world == nullptr) return;
  const ExactMove& move = actor.exactMove;
  const int32_t t = static_cast<int32_t>(tick);
  const bool forcedMoveDone = t >= move.startTick && t >= move.endTick;
  // During a forced move between two levels the ground must not override the height. With
  // startTick 100, endTick 130 and levels 0 to 1, tick 110 returns here and tick 130 goes on. A
  // move within one level follows the ground throughout.
  if (!forcedMoveDone && move.startLevel != move.endLevel) return;
  if (actor.transform == nullptr || actor.transform->Parent() == nullptr) return;
  const Vector3 at = actor.GetPosition();
  // A position of exactly zero on all three axes is treated as not placed.
  if (at.x == 0.0f && at.y == 0.0f && at.z == 0.0f) return;
  int32_t level = actor.level;
  // Tiles are 512 units wide, so x = 1300 lies on tile 2. On a bridge tile the ground is read one
  // level up; level 3 is not raised further.
  if (level < 3 && world->TileFlags().IsBridgeTile(static_cast<int32_t>(at.x / 512.0f), static_cast<int32_t>(at.z / 512.0f))) {
    ++level;
  }
  int32_t height = 0;
  // Where the ground is not built yet the actor keeps the height it has.
  if (!world->GroundHeightAt(level, static_cast<int32_t>(at.x), static_cast<int32_t>(at.z), height)) return;
  actor.SetHeight(static_cast<float>(height + 5));
}

void WorldEntityUpdate::PlayerPass(const WorldTickInput& in, int32_t localIndex, uint32_t localTarget) {
  PlayerActorTable& players = *parts.players;
  // The size is read again on each round and the list is accessed by index, so no iterator is held
  // across a step.
  for (size_t i = 0; i < players.inView.size(); ++i) {
    const int32_t index = players.inView[i];
    PlayerActorRecord* record = players.Record(index);
    if (record == nullptr || !record->actor) continue;
    const SharedRef<PlayerActor> player = record->actor;  // the step may drop the record
    RefreshTarget(*player);
    player->lastTick = static_cast<int32_t>(in.tick);
    ActorTickFlags flags;
    flags.tick = in.tick;
    // Above 94 on the loading gate, camera movement is withheld from the actor's step.
    flags.cameraMoved = loadGate.current > 94 ? 0 : in.cameraMoved;
    flags.serverCamera = in.serverCamera;
    flags.isLocalTarget = player->GetEntityKey() == localTarget;
    flags.isLocalPlayer = index == localIndex;
    if (parts.actorStep != nullptr) parts.actorStep->StepActor(*player, flags);
    SetGroundHeight(*player, in.tick);
    // The player's priority on its tiles: the local player above all, a
    // target of the local player above the others.
    const uint64_t priorityFlags = (flags.isLocalPlayer ? uint64_t{1} << 48 : 0) | (flags.isLocalTarget ? 1u : 0u);
    player->priority = static_cast<int16_t>(player->ComputeDrawPriority(static_cast<int32_t>(in.tick), priorityFlags));
    player->UpdateModelNode(in.nowMs);
    if (parts.effectHost != nullptr) {
      player->UpdateEffectSlots(*parts.effectHost, parts.startGroups, static_cast<int32_t>(in.tick));
    }
    player->ExpireOverheadText(in.nowMs);
  }
}

void WorldEntityUpdate::NpcPass(const WorldTickInput& in, uint32_t localTarget) {
  NpcTable& npcs = *parts.npcs;
  // The count is capped at kLocalMax so that it cannot run past the local list.
  for (int32_t i = 0; i < std::min(npcs.localCount, NpcTable::kLocalMax); ++i) {
    const int32_t index = npcs.local[i];
    // An index the table does not hold is passed over; the others still move.
    const SharedRef<NpcActor> npc = npcs.Find(index);
    if (!npc) continue;
    ActorTickFlags flags;
    flags.tick = in.tick;
    flags.cameraMoved = loadGate.current > 94 ? 0 : in.cameraMoved;
    flags.serverCamera = in.serverCamera;
    if (parts.hints != nullptr) {
      for (const auto& icon : parts.hints->icons) {
        if (icon && icon->request.targetIndex == index) flags.isHintTarget = true;
      }
    }
    flags.isLocalTarget = npc->GetEntityKey() == localTarget;
    RefreshTarget(*npc);
    npc->lastTick = static_cast<int32_t>(in.tick);
    if (parts.actorStep != nullptr) parts.actorStep->StepActor(*npc, flags);
    SetGroundHeight(*npc, in.tick);
    npc->stateByte = npc->ComputeStateByte(static_cast<int32_t>(in.tick),
                                           NpcStateFlags{0, flags.isLocalTarget, flags.isHintTarget, false});
    // The state value is the NPC's priority on its tiles (0xFFFF: none).
    npc->priority = static_cast<int16_t>(static_cast<uint16_t>(npc->stateByte));
    npc->UpdateModelNode(in.nowMs);
    if (parts.effectHost != nullptr) {
      npc->UpdateEffectSlots(*parts.effectHost, parts.startGroups, static_cast<int32_t>(in.tick));
    }
    npc->ExpireOverheadText(in.nowMs);
  }
}

void WorldEntityUpdate::HintPass(const WorldTickInput& in, Actor* localPlayer) {
  HintSlots& hints = *parts.hints;
  // Kind 1 looks in the NPC table and kind 10 in the player table. The result is null when the
  // table or actor is absent, and callers must check it. The pointer is borrowed, so it should not
  // be kept beyond this pass.
  auto targetNode = [&](int32_t kind, int32_t index) -> Actor* {
    if (kind == 1 && parts.npcs != nullptr) return parts.npcs->Find(index).get();
    if (kind == 10 && parts.players != nullptr && index != -1) return parts.players->Find(index).get();
    return nullptr;
  };
  // Arrows still without their model ask for it again.
  for (auto& arrow : hints.arrows) {
    if (arrow && !arrow->HasModel()) arrow->LoadModel(parts.arrowModels);
  }
  // Arrows turn toward their targets.
  for (auto& arrow : hints.arrows) {
    if (!arrow || arrow->transform == nullptr || arrow->transform->Parent() == nullptr) continue;
    // The parent's world matrix must be current before its yaw is read below.
    TransformNode* parent = TransformNode::UpdateWorldTransform(arrow->transform->Parent());
    const Vector3 a = SceneNode::GetWorldPosition(arrow->transform);
    const HintRequest& r = arrow->request;
    bool hasTarget = false;
    float tx = 0.0f, tz = 0.0f;
    if (r.targetKind == 2) {
      hasTarget = true;
      tx = r.x;
      tz = r.z;
    } else if (Actor* target = targetNode(r.targetKind, r.targetIndex); target != nullptr && target->transform) {
      const Vector3 t = SceneNode::GetWorldPosition(target->transform);
      hasTarget = true;
      tx = t.x;
      tz = t.z;
    }
    const float yaw = HintArrowYaw(parent->world, a.x, a.z, hasTarget, tx, tz);
    // A quaternion turning about the y axis, hence the half angles: a yaw of 90 degrees gives
    // about (0, 0.707, 0, 0.707).
    float* q = arrow->transform->rotation;
    q[0] = 0.0f;
    q[1] = std::sin(yaw / 2.0f);
    q[2] = 0.0f;
    q[3] = std::cos(yaw / 2.0f);
    // The rotation was written directly into the node, so the subtree has to be told that it
    // turned.
    SceneNode::MarkSubtreeDirty(arrow->transform, SceneNode::kTurned);
  }
  // Pending hints wait for the local player.
  if (parts.pendingHints != nullptr && localPlayer != nullptr) {
    for (HintRequest& request : *parts.pendingHints) {
      // Slot -1 marks an empty request.
      if (request.slot == -1) continue;
      TransformNode* parent = nullptr;
      if (request.targetKind == 2) {
        parent = parts.sceneRoot;
      } else if (Actor* target = targetNode(request.targetKind, request.targetIndex)) {
        parent = target->transform;
      }
      // A slot outside 0..7 is dropped by the slots (and the request cleared);
      // a tile marker takes its position from the request.
      const int32_t slot = request.slot;
      if (!hints.Apply(request, parts.sceneOwner, parent, localPlayer->transform, localPlayer->level)) continue;
      // A new arrow asks for its model at once.
      if (HintArrowModel* arrow = hints.arrows[static_cast<size_t>(slot)].get()) arrow->LoadModel(parts.arrowModels);
    }
  }
  // Markers whose target appeared since are attached to it.
  for (auto& icon : hints.icons) {
    // Only markers without a parent are handled; those whose target is still absent are tried
    // again next tick.
    if (!icon || icon->transform == nullptr || icon->transform->Parent() != nullptr) continue;
    const int32_t kind = icon->request.targetKind;
    TransformNode* parent = nullptr;
    if (kind == 2) {
      parent = parts.sceneRoot;
    } else if (Actor* target = targetNode(kind, icon->request.targetIndex)) {
      parent = target->transform;
    }
    if (parent != nullptr) TransformNode::AddChild(parent, icon->transform);
  }
  (void)in;
}

void WorldEntityUpdate::UpdateEntities(const WorldTickInput& in) {
  // Must come before the passes, which read the gate's current value.
  loadGate.StartTick(viewFlags);
  // The local player and what it interacts with.
  Actor* localPlayer = nullptr;
  uint32_t localTarget = kNoEntity;
  if (parts.players != nullptr && in.localPlayerIndex >= 0) {
    localPlayer = parts.players->Find(in.localPlayerIndex).get();
    if (localPlayer != nullptr) localTarget = ActorTargetKey(*localPlayer);
  }
  // 0xFFFF stands for no local player in the comparison with the player indices.
  const int32_t localIndex = localPlayer != nullptr ? in.localPlayerIndex : 0xFFFF;
  if (parts.players != nullptr) PlayerPass(in, localIndex, localTarget);
  if (parts.npcs != nullptr) NpcPass(in, localTarget);
  if (parts.projectiles != nullptr) {
    ProjectilePassInput pass;
    pass.npcs = parts.npcs;
    pass.players = parts.players;
    pass.ground = parts.world;
    pass.tileFlags = parts.world != nullptr ? &parts.world->TileFlags() : nullptr;
    pass.starter = parts.projectileStarter;
    // Projectiles advance only when both actor tables exist; the world, and with it ground and
    // tile flags, may be null.
    if (pass.npcs != nullptr && pass.players != nullptr) RunProjectilePass(*parts.projectiles, in.tick, pass);
  }
  if (parts.steps != nullptr) parts.steps->TickGroundItems(in.tick);
  if (parts.timedObjects != nullptr) {
    parts.timedObjects->Tick(in.tick, in.nowSeconds, parts.world != nullptr ? parts.sceneRoot : nullptr,
                             parts.timedObjectFactory);
  }
  if (parts.steps != nullptr) {
    parts.steps->TickLocationChanges(in.tick);
    // Has to run before the region list is cleared further down, or changes remembered for newly
    // built regions would not be applied again.
    if (parts.world != nullptr) parts.steps->ReplayLocationChanges(parts.world->loadedRegions);
  }
  if (parts.hints != nullptr) HintPass(in, localPlayer);
  if (parts.pathMarkers != nullptr) parts.pathMarkers->LoadModels(parts.pathModels);
  if (parts.destinationMarkers != nullptr) parts.destinationMarkers->RemoveFaded(in.nowMs);
  if (in.loggedIn && parts.world != nullptr) {
    parts.world->TickScene(in.tick, in.ownerFlags, parts.sceneRoot);
    worldTick = in.tick;
    reveal.Step(in.frameDelta);
  }
  // The built regions have had their changes; the world update below lists
  // the next ones.
  if (parts.world != nullptr) parts.world->loadedRegions.Clear();
  int32_t percentage = 0;
  // Without a world, or while the render context is lost, the percentage stays 0, and that 0 is
  // still passed to the gate.
  if (parts.world != nullptr && !in.renderContextLost) {
    parts.world->nowMs = in.nowMs;
    percentage = parts.world->Update(static_cast<int32_t>(in.tick), in.focus, viewFlags);
  }
  loadingPercent = percentage;
  loadGate.Update(percentage, parts.world != nullptr && parts.world->loadState == 3);
}

}  // namespace hlx
