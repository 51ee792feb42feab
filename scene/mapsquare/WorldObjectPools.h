// The fixed pools of the world's frequently made objects: their capacities,
// and the map-square scene nodes and scene render objects taken from them.
//
// Each pool is the program's FixedPool / FixedUniquePool: created on first
// use behind a once-guard, its own mutex held only while a slot is taken or
// given back, the heap when all slots are taken, and an exit routine that
// destroys what is still in a slot exactly once. A pool never used is never
// created.
#pragma once

#include <cstdint>

#include "core/memory/FixedPool.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "scene/mapsquare/RenderObjectNode.h"

namespace hlx {

// The other pooled kinds keep their capacity beside their pool: projectiles
// (ProjectileList::kPoolSize), animated effects (AnimatedEffect::kPoolSize),
// path tiles (kPathTileSlots), particle batch sets (ParticleBatchSetPool),
// animation players (kAnimationPlayerPoolSlots), entity model sets
// (kEntityModelSetSlots), private model copies (kRenderModelPoolSlots) and
// water surfaces (WaterRenderObject::kPoolSlots).
inline constexpr int32_t kMapSquareSceneNodeSlots = 32;
inline constexpr int32_t kRenderObjectNodeSlots = 128;  // the water bodies' nodes
inline constexpr int32_t kSceneRenderObjectSlots = 256;  // scene-build requests: AssetPools.h
inline constexpr int32_t kWorldUpdateRecordSlots = 1024;
inline constexpr int32_t kLightingSceneRecordSlots = 64;
inline constexpr int32_t kMapSquareSceneRequestSlots = 32;

using MapSquareSceneNodePool = FixedPool<MapSquareSceneNode, kMapSquareSceneNodeSlots>;
using RenderObjectNodePool = FixedPool<RenderObjectNode, kRenderObjectNodeSlots>;

// A map-square scene node from its pool (the heap when the pool is full).
SharedRef<MapSquareSceneNode> CreateMapSquareSceneNode(TransformNode* t, SharedRef<SceneOwner> owner,
                                                       int32_t squareX, int32_t squareY, uint8_t requestFlag);

// A render-object node from its pool (the heap when the pool is full),
// standing on `t`, with no object yet.
SharedRef<RenderObjectNode> CreateRenderObjectNode(TransformNode* t, SharedRef<SceneOwner> owner, int32_t level);

// Scene render objects of one kind: released back to their pool by their
// pointer's deleter (or freed when they came from the heap).
template <typename T>
using SceneRenderObjectPool = FixedUniquePool<T, kSceneRenderObjectSlots>;

}  // namespace hlx
