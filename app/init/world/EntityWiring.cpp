#include "app/init/world/EntityWiring.h"

#include <cmath>
#include <unordered_set>

#include "app/FrameClock.h"
#include "app/init/audio/ActorSoundWiring.h"
#include "app/init/models/AppearanceModelWiring.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/models/EffectWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/models/PlayerModelWiring.h"
#include "app/init/models/SequenceAssetWiring.h"
#include "app/init/world/WorldWiring.h"
#include "camera/CameraSystem.h"
#include "lighting/scene/SceneManager.h"
#include "model/node/TransformNode.h"
#include "protocol/ClientStatePackets.h"
#include "scene/actors/HighlightStyleTable.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "world/update/MapSquareNode.h"
#include "world/update/ActorAnimator.h"

namespace hlx {

ClientSceneOwner::ClientSceneOwner() : root_(TransformNode::Create(TransformNode::kInlineChildren)) {}

ClientSceneOwner::~ClientSceneOwner() { TransformNode::Destroy(root_); }

namespace {

// Moves every child of `from` that `keep` does not hold back under `to`.
void MoveChildren(TransformNode* from, TransformNode* to, const std::unordered_set<const TransformNode*>& keep) {
  for (int32_t i = from->ChildCount() - 1; i >= 0; --i) {
    TransformNode* child = from->Child(i);
    if (child == nullptr || keep.count(child) != 0) continue;
    TransformNode::RemoveChild(from, child);
    TransformNode::AddChild(to, child);
  }
}

}  // namespace

TransformNode* ClientSceneOwner::RootTransform() {
  Scene* scene = scenes_ != nullptr ? scenes_->Current() : nullptr;
  if (scene == nullptr || scene->root == nullptr) return root_;
  // What was placed before the scene existed (or held across a clearing)
  // joins it now, so that one walk of the scene's root finds everything.
  if (root_->ChildCount() > 0) MoveChildren(root_, scene->root, {});
  return scene->root;
}

void ClientSceneOwner::HoldNodesOf(Scene& scene) {
  if (scene.root == nullptr) return;
  std::unordered_set<const TransformNode*> squares;
  for (const SceneRow& row : scene.rows) {
    for (const SceneCell& cell : row) {
      if (cell.square && cell.square->sceneNode && cell.square->sceneNode->transform != nullptr) {
        squares.insert(cell.square->sceneNode->transform);
      }
    }
  }
  MoveChildren(scene.root, root_, squares);
}

uint64_t ClientSceneOwner::FrameTimeNs() { return GetFrameClock().frameTimeNs; }

int32_t ClientSceneOwner::GetTileFlags(int32_t level, int32_t tileX, int32_t tileZ) {
  return ground_ != nullptr ? ground_->TileFlags().GetTileFlags(level, tileX, tileZ) : -1;
}

SceneStatus ClientSceneOwner::GetGroundHeight(float& height, int32_t level, float x, float z) {
  // Not known yet: -1 (the caller tries again); off the map: 0.
  height = -1.0f;
  if (ground_ == nullptr) return SceneStatus::Pending;
  if (level < 0 || level > 3) return SceneStatus::Failed;
  // Points off the world's squares (or not numbers) are never built; the
  // bounds also keep the conversion to whole units in range.
  const double minX = static_cast<double>(ground_->minSquareX) * World::kSquareUnits;
  const double maxX = (static_cast<double>(ground_->maxSquareX) + 1.0) * World::kSquareUnits;
  const double minZ = static_cast<double>(ground_->minSquareY) * World::kSquareUnits;
  const double maxZ = (static_cast<double>(ground_->maxSquareY) + 1.0) * World::kSquareUnits;
  if (!(x >= minX && x < maxX && z >= minZ && z < maxZ)) {
    height = 0.0f;
    return SceneStatus::Failed;
  }
  int32_t h = -1;
  const SceneStatus status = ground_->GroundMap().GetGroundHeight(h, level, static_cast<int32_t>(x),
                                                                  static_cast<int32_t>(z), 0, 0);
  height = static_cast<float>(h);
  return status;
}

WorldMap* ClientSceneOwner::GetGroundMap() { return ground_ != nullptr ? &ground_->GroundMap() : nullptr; }

const RoofMask* ClientSceneOwner::GetRoofMask() {
  return ground_ != nullptr && ground_->view.roofMode2 != 0 ? &ground_->roofMask : nullptr;
}

int32_t ClientSceneOwner::VisibleLevel() {
  return ground_ != nullptr ? ground_->view.visibleLevelLimit : WorldViewState::kAllLevels;
}

bool ClientSceneOwner::GroundDecorationHidden() { return ground_ != nullptr && ground_->view.groundDecorationHidden != 0; }

const AmbientTransition* ClientSceneOwner::GetAmbientAt(float x, float z) {
  if (ground_ == nullptr || !(x >= 0.0f && z >= 0.0f && x < 2147483648.0f && z < 2147483648.0f)) return nullptr;
  const int32_t squareX = static_cast<int32_t>(x) / World::kSquareUnits;
  const int32_t squareY = static_cast<int32_t>(z) / World::kSquareUnits;
  const MapCell& cell = ground_->Cells().GetCell(squareX, squareY);
  return cell.node ? &cell.node->ambient : nullptr;
}

ClientEntities::ClientEntities() : world(MakeShared<ClientSceneOwner>()) {
  packetHost.objects = &sceneObjects;
  world->SetHints(&sceneObjects.hints);
}

ClientEntities::~ClientEntities() {
  world->SetHints(nullptr);
  world->highlightView = HighlightView();  // no outlines without the entities
  sceneObjects.Clear();
  // Actors leave before the world that roots them.
  players.records.clear();
  npcs.Clear();
}

void ClientEntities::ReleasePlayers() {
  // The players in view, then the NPCs of the local list, give up their
  // effects before the tables let them go.
  players.ForEach([](const SharedRef<PlayerActor>& actor, int32_t) { ReleaseActorEffectSlots(*actor); });
  players.ReleaseAll();
  if (connected == nullptr) return;
  for (PlayerMoveRecord& record : connected->records) record = PlayerMoveRecord{};
  connected->localList.clear();
  connected->outsideList.clear();
}

void ClientEntities::ReleaseNpcs() {
  npcs.ForEach([](const SharedRef<NpcActor>& actor) { ReleaseActorEffectSlots(*actor); });
  npcs.ReleaseAll();
}

void ClientEntities::Connect(EntityWorld& packets) {
  connected = &packets;
  packets.npcs = &npcs;
  packets.players = &players;
  packets.scene = SharedRef<SceneOwner>(world);
  packets.definitions = definitions.get();
  packets.host = &packetHost;
  packets.projectileList = &sceneObjects.projectiles;
  packets.pathMarkers = &sceneObjects.paths;
}

void ClientEntities::Disconnect(EntityWorld& packets) {
  if (packets.npcs != &npcs) return;
  connected = nullptr;
  packets.previews.clear();
  packets.npcs = nullptr;
  packets.players = nullptr;
  packets.scene.Reset();
  packets.definitions = nullptr;
  packets.host = nullptr;
  packets.projectileList = nullptr;
  packets.pathMarkers = nullptr;
  packets.timedObjects = nullptr;
  packets.timedObjectFactory = nullptr;
}

void ClientEntities::TickWorldPackets(EntityWorld& packets, int32_t tick) {
  packets.tick = tick;
  packets.objects.locations.Apply();
  ExpireTileTexts(packets.objects, static_cast<uint32_t>(tick));
}

void ClientEntities::TickActors(int32_t tick) {
  lastTick = tick;
  animatedModels.Clear();
  npcs.ForEach([&](const SharedRef<NpcActor>& a) { StepActor(*a, tick); });
  players.ForEach([&](const SharedRef<PlayerActor>& a, int32_t) { StepActor(*a, tick); });
}

void ClientEntities::AttachAnimator(Actor& actor) {
  if (actor.animation.driver || animatorSequences == nullptr || !animatorWorkers) return;
  AssetWorkerPool* pool = animatorWorkers();
  if (pool == nullptr) return;
  ActorAnimator::Ptr animator = ActorAnimator::ForActor(actor, pool, animatorSequences, animationClock);
  // The frames of what it plays sound at the actor.
  if (animator) animator->frameSoundCallback = ActorFrameSounds(actor);
  actor.animation.UseDriver(std::move(animator));
}

void ClientEntities::StepActor(Actor& actor, int32_t tick) {
  AttachAnimator(actor);
  const uint64_t now = animationClock != nullptr ? animationClock() : 0;
  const float x = actor.tickPosition[0];
  const float z = actor.tickPosition[2];
  actor.lastTick = tick;
  actor.UpdateMovement(tick);
  actor.UpdateFacing();
  actor.UpdateGroundTilt();
  // Walking covers up to a tile in two ticks; more than that is running.
  const float dx = actor.tickPosition[0] - x;
  const float dz = actor.tickPosition[2] - z;
  const float moved = dx * dx + dz * dz;
  const int32_t gait = moved == 0.0f ? 0 : (moved > 256.0f * 256.0f ? 2 : 1);
  ChooseActorMovement(actor, gait, dx, dz);
  // A new animation set from the server (or its restart) plays its first
  // animation as the action; a cleared set stops it.
  const ActorAnimationSet& set = actor.updates.animation;
  if (set.changes != actor.animation.serverChanges) {
    actor.animation.serverChanges = set.changes;
    int32_t id = -1;
    for (int32_t candidate : set.ids) {
      if (candidate != -1) {
        id = candidate;
        break;
      }
    }
    actor.animation.PlayAction(id, set.delay, tick, now, sequences.get());
  }
  // Only a drawn actor (one with a model) has its pose sampled; with an
  // animator the tick only tells it the wanted movement sequence.
  actor.animation.Tick(tick, gait, now, sequences.get(), animationClock, static_cast<bool>(actor.model.model));
}

void ClientEntities::ChooseActorMovement(Actor& actor, int32_t gait, float dx, float dz) {
  if (!movementSets) return;
  // An NPC's base set comes from its definition, a player's from its look.
  const int32_t baseSetId =
      actor.IsPlayer() ? actor.updates.look.animationSetId : static_cast<NpcActor&>(actor).animationSetId;
  const int32_t setId =
      actor.updates.animationSetOverride != -1 ? actor.updates.animationSetOverride : baseSetId;
  const MovementAnimationSet* set = setId >= 0 ? movementSets(setId) : nullptr;
  ActorAnimation& animation = actor.animation;
  if (set == nullptr) {
    animation.chosenMovement = ActorAnimation::kFollowBase;
    return;
  }
  MovementAnimationInput in;
  in.kind = gait == 0 ? &MoveKind::None : (gait == 2 ? &MoveKind::Run : &MoveKind::Walk);
  // The heading of the step: forward is (0, 0, -1) turned by the heading.
  in.direction = gait == 0 ? 0.0f : std::atan2(-dx, -dz);
  const TurnController& turn = actor.facing.turn;
  in.rotation = turn.current;
  in.targetRotation = turn.turning != 0 ? turn.target : turn.current;
  in.turnValue = turn.turning != 0 ? turn.steps - static_cast<float>(turn.ticksDone) : 0.0f;
  in.turnDirection = turn.negative == 0;
  in.secondaryHasInstance = animation.MovementPlaying();
  in.secondaryHasModel = static_cast<bool>(actor.model.model);
  in.secondaryId = animation.movementId;
  in.secondarySequenceId = animation.movementId;
  in.actionId = animation.actionId;
  const MovementAnimationPick pick = ChooseMovementAnimation(*set, in);
  if (pick.effect == MovementAnimationPick::Effect::Play) {
    animation.chosenMovement = pick.id;
  } else if (pick.effect == MovementAnimationPick::Effect::Clear) {
    animation.chosenMovement = -1;
  } else if (animation.chosenMovement == ActorAnimation::kFollowBase) {
    animation.chosenMovement = animation.movementId;
  }
}

void ClientEntities::UpdateFrame(uint64_t nowMs, int32_t pickTick) {
  if (!world->inGame) return;
  // Each actor's animator first: the model it poses is then listed for the step.
  const uint64_t animationNow = animationClock != nullptr ? animationClock() : 0;
  auto place = [&](Actor& actor) {
    if (actor.animation.driver) actor.animation.driver->StepFrame(animationNow, lastTick);
    actor.UpdateForFrame(lastTick, nowMs, &animatedModels);
  };
  npcs.ForEach([&](const SharedRef<NpcActor>& a) { place(*a); });
  if (playerModels && appearances) playerModels->Update(players, appearances());
  players.ForEach([&](const SharedRef<PlayerActor>& a, int32_t) { place(*a); });
  // The projectiles show from their first cycle on, their models stepped with the actors'.
  for (const SharedRef<ProjectileNode>& p : sceneObjects.projectiles.entries) p->UpdateForFrame(lastTick, &animatedModels);
  // The hint arrows stand at the player's feet, shown while the player is
  // away from what they point at.
  for (const std::unique_ptr<HintArrowModel>& arrow : sceneObjects.hints.arrows) {
    if (!arrow) continue;
    const int32_t kind = arrow->request.targetKind, index = arrow->request.targetIndex;
    const SceneNode* target = nullptr;
    if (kind == 1) target = npcs.Find(index).get();
    if (kind == 10 && index != -1) target = players.Find(index).get();
    arrow->UpdateForFrame(target, &animatedModels);
  }
  // The path markers ask for the heights still missing and their tiles bob
  // with the frame clock.
  sceneObjects.paths.SetBob(nowMs);
  sceneObjects.paths.UpdateForFrame();
  // The frame's outlines: each NPC's category (kept for 250 ms) picks its
  // style; a player keeps the category its picking stamps. The fades rise
  // while the picks keep stamping the actor.
  const HighlightStyleTable& styles = ProcessHighlightStyles();
  for (int32_t i = 0; i < HighlightStyleTable::kStyleCount; ++i) world->highlightView.styles[i] = styles.styles[i];
  const float dt = static_cast<float>(GetFrameClock().deltaSeconds);
  world->highlightView.deltaSeconds = dt;
  // The walks' callables capture one pointer, which the tables' callable
  // holds without a heap block.
  struct Tint {
    decltype(world->highlightView)& view;
    uint32_t now;
    int32_t pickTick;
    float dt;
  } tint{world->highlightView, static_cast<uint32_t>(nowMs), pickTick, dt};
  const Tint* t = &tint;
  npcs.ForEach([t](const SharedRef<NpcActor>& a) {
    NpcActor& npc = *a;
    npc.highlight.NpcCategory(t->now, &npc.highlightDefinition, npc.hasDefinition && npc.model.model,
                              npc.categoryOverride != 0, npc.stageMask);
    npc.UpdateTint(t->view, t->pickTick, t->dt);
  });
  players.ForEach([t](const SharedRef<PlayerActor>& a, int32_t) { a->UpdateTint(t->view, t->pickTick, t->dt); });
  UpdateActorSounds(*this);
  animatedModels.StepAll(lastTick, nowMs);
}

void ClientEntities::RebuildTexturedModels() {
  if (npcDefinitions) npcDefinitions->mainModels.CancelPending();
  npcs.ForEachEntry([](const SharedRef<NpcActor>& npc) { npc->ReleaseModels(); });
  if (ClientAppearanceModels* looks = appearances ? appearances() : nullptr) looks->ClearModels();
  if (playerModels) playerModels->AskAgain();
}

void ClientEntities::SyncSceneNodes() {
  npcs.ForEach([](const SharedRef<NpcActor>& a) {
    if (a->transform != nullptr) a->PlaceForScene();
  });
  players.ForEach([](const SharedRef<PlayerActor>& a, int32_t) {
    if (a->transform != nullptr) a->PlaceForScene();
  });
}

void ClientEntities::TallyTiles(const Vector3& localPlayer, int32_t size) {
  // The window's origin: the local player's south-west tile (truncating toward zero).
  const int32_t originX = static_cast<int32_t>(localPlayer.x - static_cast<float>(size * 256)) / 512;
  const int32_t originZ = static_cast<int32_t>(localPlayer.z - static_cast<float>(size * 256)) / 512;
  // The walks' callables capture one pointer, which the tables' callable
  // holds without a heap block.
  struct Pass {
    EntityTileTally& tallies;
    int32_t level, originX, originZ;
  } pass{tileTallies, 0, originX, originZ};
  const Pass* p = &pass;
  for (pass.level = 0; pass.level < 4; ++pass.level) {
    tileTallies.Clear();
    npcs.ForEach([p](const SharedRef<NpcActor>& a) {
      EntityTileTally::Count(p->tallies, *a, p->level, p->originX, p->originZ);
    });
    players.ForEach([p](const SharedRef<PlayerActor>& a, int32_t) {
      EntityTileTally::Count(p->tallies, *a, p->level, p->originX, p->originZ);
    });
    npcs.ForEach([p](const SharedRef<NpcActor>& a) {
      EntityTileTally::Resolve(p->tallies, *a, p->level, p->originX, p->originZ);
    });
    players.ForEach([p](const SharedRef<PlayerActor>& a, int32_t) {
      EntityTileTally::Resolve(p->tallies, *a, p->level, p->originX, p->originZ);
    });
  }
}

void ClientWorldPacketHost::RefreshFollowedEntities() {
  if (cameras == nullptr) return;
  cameras->cutsceneCamera.ResolveTargets();
  cameras->mainCamera.ResolveTargets();
}

void ClientWorldPacketHost::LocalPlayerValueChanged(int32_t which) {
  if (runTrigger) runTrigger(which == 0 ? kLocalValueATrigger : kLocalValueBTrigger);
}

void ClientWorldPacketHost::ZoneCleared(int32_t level, int32_t x, int32_t y) {
  if (locations != nullptr) locations->ZoneCleared(level, x, y);
}

void ClientWorldPacketHost::RegionChunksChanged(const RegionChunks& region) {
  if (world == nullptr) return;
  RegionRebuild rebuild;
  rebuild.rebuildMode = region.fullRebuild ? 4 : 5;
  rebuild.sizeCode = region.sizeCode;
  rebuild.baseChunkX = region.baseChunkX;
  rebuild.baseChunkY = region.baseChunkY;
  for (int32_t level = 0; level < 4; ++level) {
    auto& columns = rebuild.chunkGrid[static_cast<size_t>(level)];
    columns.assign(static_cast<size_t>(region.columns), std::vector<int32_t>(static_cast<size_t>(region.rows), -1));
    for (int32_t column = 0; column < region.columns; ++column) {
      for (int32_t row = 0; row < region.rows; ++row) {
        columns[static_cast<size_t>(column)][static_cast<size_t>(row)] = region.At(level, column, row);
      }
    }
  }
  world->ApplyRegion(rebuild);
}

}  // namespace hlx
