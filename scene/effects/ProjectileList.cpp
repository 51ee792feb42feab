/*
 * Creates, draws and retires travelling graphics. Add takes a node from the pool, hangs it under
 * the map's root, copies the launch values and joins a start group. Each frame UpdateForFrame sets
 * the particle flag that IsDrawable then reads, so the update has to come first. However a
 * projectile leaves the list, its render resources are released before the list drops its
 * reference.
 */
#include "scene/effects/ProjectileList.h"
#include "scene/node/SceneDrawPass.h"

#include "anim/ParticleSystem.h"
#include "scene/effects/LevelVisibility.h"
#include "core/memory/FixedPool.h"

namespace hlx {

namespace {

using ProjectilePool = FixedPool<ProjectileNode, ProjectileList::kPoolSize>;
constexpr float kProjectileAngleStep = 0.024543693f;

}  // namespace

ProjectileNode::ProjectileNode(SharedRef<SceneOwner> map, int32_t lvl)
    : SceneNode(TransformNode::Create(2), std::move(map), kKind, lvl) {
  ownsTransform = true;
}

ProjectileNode::~ProjectileNode() {
  // A token left behind unready would hold back the rest of its group for good.
  if (registry != nullptr) registry->Leave(token);
}

void ProjectileNode::UpdateForFrame(int32_t cycle, AnimatedModelList* animated) {
  // Set before the early return, so the flag follows the cycle even while the projectile has not
  // started.
  particleFlag = cycle >= firstCycle ? 1 : 0;
  if (updateFlag == 0 || started == 0 || particleFlag == 0) return;
  if (animated != nullptr && model.model) animated->Add(model.model);
}

bool ProjectileNode::IsDrawable() {
  if (updateFlag == 0 || started == 0 || particleFlag == 0) return false;
  return NodeLevelVisible(*this, level);
}

void ProjectileNode::BuildRenderItem(const ItemPass& pass, RenderItem& item) {
  (void)pass;
  if (released || !model.model || transform == nullptr) return;
  item.Add(*model.model, transform->world);
}

void ProjectileNode::ReleaseRenderResources() {
  released = true;
  // The model goes first, then the batch sets of its attachments, so no
  // particle outlives the projectile; the node leaves the scene last, even
  // when it held nothing.
  model.Reset();
  batchSets.reset();
  if (transform != nullptr) TransformNode::Detach(transform);
}

ProjectileNode* ProjectileList::Add(const ProjectileLaunch& l, const SharedRef<SceneOwner>& map) {
  if (entries.size() == kMaxLive) {
    // Released explicitly, because another shared reference could keep the node alive after the
    // list lets it go.
    entries.front()->ReleaseRenderResources();
    entries.pop_front();
  }
  if (!map || map->RootTransform() == nullptr) return nullptr;
  SharedRef<ProjectileNode> p = ProjectilePool::Acquire(map, l.level);
  if (!p) return nullptr;
  TransformNode::AddChild(map->RootTransform(), p->transform);
  p->graphicId = l.graphicId;
  p->firstCycle = l.firstCycle;
  p->lastCycle = l.lastCycle;
  p->sourceRef = l.sourceRef;
  p->targetRef = l.targetRef;
  p->sourceX = l.sourceX;
  p->sourceZ = l.sourceZ;
  p->targetX = l.targetX;
  p->targetZ = l.targetZ;
  p->angle = l.angle;
  p->arcValue = l.arcValue;
  p->flag = l.flag;
  p->startHeight = l.startHeight;
  p->endHeight = l.endHeight;
  if (registry != nullptr && registry->currentCycle != 0) {
    // The node keeps the registry only when it joins, and its destructor uses that pointer to
    // leave the group.
    p->registry = registry;
    registry->Join(p->token, registry->currentCycle);
  }
  entries.push_back(p);
  // The pointer is borrowed: it lasts only while the list or another shared reference holds the
  // node.
  return p.get();
}

void ProjectileList::RemoveFinished(int32_t cycle) {
  for (auto it = entries.begin(); it != entries.end();) {
    // Both conditions are needed. With lastCycle 50 a projectile stays through cycle 50 and goes
    // at 51, or later if its final state is not yet set.
    if ((*it)->lastCycle < cycle && (*it)->finalState != 0) {
      (*it)->ReleaseRenderResources();
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}

void ProjectileList::Clear() {
  for (auto& p : entries) p->ReleaseRenderResources();
  entries.clear();
}

float ProjectileAngle(int32_t angleByte) {
  // Byte 64 gives about 1.5708, a quarter turn; -1 is tested first so it is not scaled into a
  // small negative angle.
  return angleByte == -1 ? -1.0f : static_cast<float>(angleByte) * kProjectileAngleStep;
}

bool ProjectileFromHeap(const SharedRef<ProjectileNode>& projectile) { return projectile && !ProjectilePool::Get().Holds(projectile.block()); }
int32_t ProjectilePoolInUse() { return ProjectilePool::Get().inUse(); }

}  // namespace hlx
