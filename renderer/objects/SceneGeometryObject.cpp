#include "renderer/objects/SceneGeometryObject.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/shadows/ShadowMapAtlas.h"
#include "lighting/shadows/MapSquareLighting.h"
#include "model/draw/DrawItemPool.h"
#include "render/gl/RenderContext.h"
#include "render/passes/RenderPassBase.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/RendererConstants.h"
#include "renderer/batches/ModelBatchSubmission.h"
#include "renderer/batches/ParticleBatchSet.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/PassTargets.h"
#include "renderer/passes/RenderPass.h"
#include "renderer/objects/GroundVertexLayouts.h"
#include "renderer/passes/SceneDrawContext.h"
#include "world/mapsquare/TerrainMesh.h"

namespace hlx {

namespace {

static_assert(sizeof(TerrainVertex) == SceneGeometry::kStreamARecord, "the ground stream holds terrain vertices");

constexpr uint32_t kGlTriangles = 0x0004;
constexpr float kSquareOffset = 16383.0f;

using GeometryRecordPool = DrawItemPool<GeometryDrawRecord, GeometryDrawRecord::kPoolSlots>;

// The smallest view depth of the box's eight corners.
float NearestCornerDepth(const Obb& box, const Matrix& viewMatrix) {
  float nearest = FLT_MAX;
  for (int i = 0; i < 8; ++i) {
    const float sx = (i & 1) != 0 ? 1.0f : -1.0f;
    const float sy = (i & 2) != 0 ? 1.0f : -1.0f;
    const float sz = (i & 4) != 0 ? 1.0f : -1.0f;
    const Vector3 a0 = box.axes.Row(0), a1 = box.axes.Row(1), a2 = box.axes.Row(2);
    const Vector3 corner(box.centre.x + sx * box.halfExtents.x * a0.x + sy * box.halfExtents.y * a1.x +
                             sz * box.halfExtents.z * a2.x,
                         box.centre.y + sx * box.halfExtents.x * a0.y + sy * box.halfExtents.y * a1.y +
                             sz * box.halfExtents.z * a2.y,
                         box.centre.z + sx * box.halfExtents.x * a0.z + sy * box.halfExtents.y * a1.z +
                             sz * box.halfExtents.z * a2.z);
    nearest = std::min(nearest, ViewDepth(viewMatrix, corner));
  }
  return nearest;
}

void SetBit(EffectMask& mask, int32_t id, bool on) {
  const uint64_t bit = uint64_t{1} << (id % 64);
  mask.words[id / 64] = on ? (mask.words[id / 64] | bit) : (mask.words[id / 64] & ~bit);
}

// The mask without the sun's shadow lookups (and their quality and
// translucency choices).
EffectMask WithoutSunShadows(EffectMask mask) {
  for (int32_t id = kSunlightShadows; id <= kTranslucentShadows; ++id) SetBit(mask, id, false);
  return mask;
}

// The mask of the one-lookup variant of a lit ground mask.
EffectMask WithSingleMaterial(EffectMask mask) {
  mask.Set(kTerrainSingleMaterial);
  return mask;
}

// Whether the lit material looks up the atlas's sun shadows and its
// unshadowed variant, this frame's lit mask less the shadows, is ready to
// draw in its place where every lookup would read "fully lit".
bool UnshadowedTwinReady(const SceneRenderer& renderer, const MaterialSlot& lit, const MaterialSlot& unshadowed) {
  if (!lit.effective.Has(kSunlightShadows) || lit.effective.Has(kDeferredShadows)) return false;
  return renderer.shadowAtlas != nullptr && unshadowed.Ready() &&
         unshadowed.program->effects == WithoutSunShadows(lit.effective);
}

// Whether the lit material may be drawn as `unshadowed` everywhere: the
// atlas holds no caster.
bool ShadowLookupsSpared(const SceneRenderer& renderer, const MaterialSlot& lit, const MaterialSlot& unshadowed) {
  return UnshadowedTwinReady(renderer, lit, unshadowed) &&
         renderer.shadowAtlas->HoldsNoCaster(lit.effective.Has(kTranslucentShadows));
}

// The mask without the point lights.
EffectMask WithoutPointLights(EffectMask mask) {
  SetBit(mask, kPointLighting, false);
  return mask;
}

// Whether `light` (world position and range) may reach into the box of
// records' units `bounds` placed by `matrix`: the box's nearest point to the
// light within the range, widened by two units for the positions the
// shaders take rounded to whole units.
bool LightReaches(const std::array<float, 4>& light, const Aabb& bounds, const float* matrix) {
  const Vector3 centre = (bounds.min + bounds.max) * 0.5f;
  const Vector3 half = (bounds.max - bounds.min) * 0.5f;
  // The light relative to the placed centre, along the placed axes.
  const Vector3 placed(centre.x * matrix[0] + centre.y * matrix[4] + centre.z * matrix[8] + matrix[12],
                       centre.x * matrix[1] + centre.y * matrix[5] + centre.z * matrix[9] + matrix[13],
                       centre.x * matrix[2] + centre.y * matrix[6] + centre.z * matrix[10] + matrix[14]);
  const Vector3 d(light[0] - placed.x, light[1] - placed.y, light[2] - placed.z);
  float outside = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const Vector3 axis(matrix[4 * i], matrix[4 * i + 1], matrix[4 * i + 2]);
    const float length = std::sqrt(axis.Dot(axis));
    if (!(length > 0.0f)) return true;
    const float along = std::fabs(d.Dot(axis)) / length;
    const float excess = std::max(0.0f, along - (&half.x)[i] * length);
    outside += excess * excess;
  }
  const float range = light[3] + 2.0f;
  return !(outside > range * range);
}

// Per stretch of `owner`'s triangles placed by `matrix`, whether no light the
// main view saw reaches it; empty when every stretch is reached.
const std::vector<uint8_t>& StretchesNoLightReaches(const SceneGeometryObject& owner, const float* matrix) {
  thread_local std::vector<uint8_t> verdicts;
  verdicts.clear();
  if (!owner.pointLights) return verdicts;
  const std::vector<std::array<float, 4>>& lights = owner.pointLights->visibleLights;
  bool any = false;
  for (const Aabb& bounds : owner.chunkBounds) {
    bool reached = false;
    for (const std::array<float, 4>& light : lights) {
      if (LightReaches(light, bounds, matrix)) {
        reached = true;
        break;
      }
    }
    verdicts.push_back(reached ? 0 : 1);
    any |= !reached;
  }
  if (!any) verdicts.clear();
  return verdicts;
}

// Per stretch of `owner`'s triangles placed by `matrix`, whether no caster
// the shadow atlas holds can darken it; empty when none can be told apart
// (every stretch is reached).
const std::vector<uint8_t>& StretchesNoShadowReaches(const SceneGeometryObject& owner, const ShadowMapAtlas& atlas,
                                                     const float* matrix, bool translucencyRead) {
  thread_local std::vector<uint8_t> verdicts;
  verdicts.clear();
  // Widened as the lights' test is, for the positions the shaders take
  // rounded to whole units.
  const CasterShadowReach reach(atlas, matrix, translucencyRead, 2.0f);
  if (!reach.Known()) return verdicts;
  bool any = false;
  for (const Aabb& bounds : owner.chunkBounds) {
    const bool unreached = reach.Unreached(bounds);
    verdicts.push_back(unreached ? 1 : 0);
    any |= unreached;
  }
  if (!any) verdicts.clear();
  return verdicts;
}

// Whether a draw with `state` writes every covered fragment's depth where a
// plain depth draw (less or less-or-equal, with writes) would leave it: no
// discard in `effects` and a depth state that tests and writes.
bool WritesPlainDepth(PipelineState& state, const EffectMask& effects) {
  constexpr uint32_t kDepthLessOrEqual = 0x0203;
  if (effects.Has(kClipPlane) || effects.Has(kClipPlaneClamp) || effects.Has(kStippleClipPlaneFade) ||
      effects.Has(kStippleTransparencyCutout)) {
    return false;
  }
  const DepthStencilState* depth = state.GetRenderState().depthStencil;
  return depth != nullptr && depth->depthTest && depth->depthWrite && depth->depthClip && !depth->depthBoundsTest &&
         (depth->depthFunc == kGlLess || depth->depthFunc == kDepthLessOrEqual);
}

// Whether the triangle starting at `triangle` samples one material: the
// fragment stage reads the three slots and scales from its provoking (last)
// vertex alone. Slots 1 and 2 are byte pairs, slot 3 two 16-bit values.
bool SingleMaterialTriangle(const uint8_t* triangle) {
  TerrainVertex v;
  std::memcpy(&v, triangle + 2 * sizeof(TerrainVertex), sizeof v);
  return v.material0 == v.material1 && v.material2Low == (v.material0 & 0xFFu) &&
         v.material2High == (v.material0 >> 8) && v.scale0 == v.scale1 && v.scale1 == v.scale2;
}

// Stable partition of the triangles [first, first + count) of both streams:
// single-material ones first. Returns how many they are; a run of one kind
// is only read.
int32_t PartitionRun(std::vector<uint8_t>& a, std::vector<uint8_t>& b, int32_t first, int32_t count) {
  constexpr size_t kA = SceneGeometry::kStreamARecord * 3, kB = SceneGeometry::kStreamBRecord * 3;
  const size_t start = static_cast<size_t>(first) / 3;
  const size_t end = start + static_cast<size_t>(count);
  int32_t singles = 0;
  for (size_t t = start; t < end; ++t) singles += SingleMaterialTriangle(a.data() + t * kA) ? 1 : 0;
  if (singles == 0 || singles == count) return singles;
  std::vector<uint8_t> runA(static_cast<size_t>(count) * kA);
  std::vector<uint8_t> runB(b.empty() ? 0 : static_cast<size_t>(count) * kB);
  size_t nextSingle = 0, nextOther = static_cast<size_t>(singles);
  for (size_t t = start; t < end; ++t) {
    const size_t to = SingleMaterialTriangle(a.data() + t * kA) ? nextSingle++ : nextOther++;
    std::memcpy(runA.data() + to * kA, a.data() + t * kA, kA);
    if (!b.empty()) std::memcpy(runB.data() + to * kB, b.data() + t * kB, kB);
  }
  std::copy(runA.begin(), runA.end(), a.begin() + static_cast<std::ptrdiff_t>(start * kA));
  if (!b.empty()) std::copy(runB.begin(), runB.end(), b.begin() + static_cast<std::ptrdiff_t>(start * kB));
  return singles;
}

// Whether the renderer's current draw settings allow the HDR scale.
bool HdrScaleAllowed(const SceneRenderer& renderer) {
  return renderer.postSettings.Size() != 0 && renderer.postSettings.Top().leading != 0;
}

}  // namespace

std::vector<GeometryGroupRange> OrderSingleMaterialTrianglesFirst(
    std::vector<uint8_t>& vertexRecords, std::vector<uint8_t>& positionRecords,
    std::unordered_map<int32_t, GeometryGroupRange>& groups, int32_t triangleCount) {
  for (auto& entry : groups) entry.second.singleMaterialTriangles = 0;
  const auto triangles = static_cast<size_t>(std::max(triangleCount, 0));
  if (triangles == 0 || vertexRecords.size() != triangles * 3 * SceneGeometry::kStreamARecord ||
      (!positionRecords.empty() && positionRecords.size() != triangles * 3 * SceneGeometry::kStreamBRecord)) {
    return {};
  }
  // The groups in vertex order; each must start on a triangle, lie in the
  // range and leave the next one's start alone.
  std::vector<GeometryGroupRange*> ordered;
  for (auto& entry : groups) {
    if (entry.second.triangleCount > 0) ordered.push_back(&entry.second);
  }
  std::sort(ordered.begin(), ordered.end(),
            [](const GeometryGroupRange* x, const GeometryGroupRange* y) { return x->firstVertex < y->firstVertex; });
  int64_t reached = 0;
  for (const GeometryGroupRange* group : ordered) {
    if (group->firstVertex < reached || group->firstVertex % 3 != 0) return {};
    reached = int64_t{group->firstVertex} + int64_t{group->triangleCount} * 3;
  }
  if (reached > static_cast<int64_t>(triangles * 3)) return {};
  std::vector<GeometryGroupRange> runs;
  auto run = [&](int32_t first, int32_t count) {
    GeometryGroupRange range{first, count, PartitionRun(vertexRecords, positionRecords, first, count)};
    runs.push_back(range);
    return range.singleMaterialTriangles;
  };
  int32_t at = 0;
  for (GeometryGroupRange* group : ordered) {
    if (group->firstVertex > at) run(at, (group->firstVertex - at) / 3);
    group->singleMaterialTriangles = run(group->firstVertex, group->triangleCount);
    at = group->firstVertex + group->triangleCount * 3;
  }
  if (static_cast<size_t>(at) < triangles * 3) run(at, static_cast<int32_t>(triangles) - at / 3);
  const bool anySingle = std::any_of(runs.begin(), runs.end(),
                                     [](const GeometryGroupRange& r) { return r.singleMaterialTriangles > 0; });
  return anySingle ? runs : std::vector<GeometryGroupRange>{};
}

SceneGeometryObject::SceneGeometryObject()
    : DeviceResource(kCategory), geometry(&GroundVertexLayout(), &GroundPositionLayout()) {
  passMask = kDefaultPassMask;
}

SceneGeometryObject::~SceneGeometryObject() {
  for (MaterialSlot& slot : material.slots) slot.Release();
  for (MaterialSlot* slot : {&unshadowed, &single, &singleUnshadowed}) slot->Release();
  for (MaterialSlot& slot : unlitByPoints) slot.Release();
}

bool SceneGeometryObject::UploadStreams(std::vector<uint8_t> vertexRecords, std::vector<uint8_t> positionRecords) {
  keptVertices_ = std::move(vertexRecords);
  keptPositions_ = std::move(positionRecords);
  // The stretches' bounds in the records' own units, which a draw's matrix
  // places as the vertex stage does.
  chunkBounds.clear();
  // And boxes of runs of triangles in vertex order, each ending where its
  // box would grow wider than kCasterBoxSpan: what the object casts into
  // the sun's shadow lies in them, closer than in the stretches, whose
  // triangles may lie far apart (the pieces of an upper level).
  casterBounds.clear();
  const size_t vertices = keptVertices_.size() / sizeof(TerrainVertex);
  const size_t chunkVertices = static_cast<size_t>(kChunkTriangles) * 3;
  Aabb chunk, triangle, run;
  for (size_t v = 0; v < vertices; ++v) {
    TerrainVertex vertex;
    std::memcpy(&vertex, keptVertices_.data() + v * sizeof(TerrainVertex), sizeof vertex);
    const Vector3 point(static_cast<float>(vertex.x), static_cast<float>(vertex.y), static_cast<float>(vertex.z));
    chunk.ExtendPoint(point);
    if ((v + 1) % chunkVertices == 0 || v + 1 == vertices) {
      chunkBounds.push_back(chunk);
      chunk = Aabb{};
    }
    triangle.ExtendPoint(point);
    if ((v + 1) % 3 != 0) continue;
    Aabb grown = run;
    grown.Merge(triangle);
    if (v + 1 > 3 && (grown.max.x - grown.min.x > kCasterBoxSpan || grown.max.z - grown.min.z > kCasterBoxSpan)) {
      casterBounds.push_back(run);
      run = triangle;
    } else {
      run = grown;
    }
    triangle = Aabb{};
  }
  if (vertices >= 3) casterBounds.push_back(run);
  ReleaseGpuObjects();
  geometry.streamA = keptVertices_;
  geometry.streamB = keptPositions_;
  geometry.Upload();
  return HasGeometry();
}

void SceneGeometryObject::ReleaseGpuObjects() {
  geometry.bufferSet.Reset();
  VertexInputBinding::Clear(geometry.bindingA);
  VertexInputBinding::Clear(geometry.bindingB);
  VertexBuffer::Release(geometry.bufferB);
  VertexBuffer::Release(geometry.bufferA);
}

void SceneGeometryObject::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    ReleaseGpuObjects();
    return;
  }
  if (phase == 1 && !HasGeometry() && !keptVertices_.empty()) {
    geometry.streamA = keptVertices_;
    geometry.streamB = keptPositions_;
    geometry.Upload();
  }
}

void SceneGeometryObject::ComposeKey(uint64_t& key, uint32_t sortKind, MaterialSlot& slot, SceneRenderer& renderer,
                                     EffectDefineSet& defines, float depth, uint32_t passId) {
  SetBit(slot.requested, kTextureAtlas, atlas != nullptr && defines.IsRequested(kTextureAlbedoGlobal));
  slot.effective = slot.requested & defines.Requested();
  slot.Prepare(defines, renderer.programCache, &renderer.threadPool, 6, GroundVertexLayout(),
               static_cast<int32_t>(passId), 3);
  key = MakeSortKey(sortKind, 4, 0, slot.SortId(), depth);
}

bool SceneGeometryObject::PointLightsReach(const Obb& box, const float* model) {
  // Looked up again every time: a square whose lights start again (a new
  // region layout) publishes a new block, and a kept one would draw the old
  // lights from a texture nothing updates or remakes after a device reset.
  const float at[3] = {model[12], model[13], model[14]};
  pointLights = FindPointLightBlock(at);
  if (!pointLights || !pointLights->HoldsLights()) return false;
  const float r = std::max({box.halfExtents.x, box.halfExtents.y, box.halfExtents.z});
  for (const std::array<float, 4>& light : pointLights->visibleLights) {
    const float dx = box.centre.x - light[0], dy = box.centre.y - light[1], dz = box.centre.z - light[2];
    const float reach = light[3] + r;
    if (reach * reach >= dx * dx + dy * dy + dz * dz) return true;
  }
  return false;
}

void SceneGeometryObject::Submit(DrawQueueTable& lists, SceneRenderer& renderer, const RenderView& view,
                                 EffectDefineSet& defines) {
  // 1.
  if (!HasGeometry() || (passMask & view.passMask) == 0) return;
  // 2.
  const float* model = ModelMatrixOrIdentity(modelMatrix);
  const Obb box = OrientedBox(model);
  const float depth = NearestCornerDepth(box, view.viewMatrix);
  const bool fading = fade != nullptr && *fade < 0.0f;
  const uint32_t g = fading ? 3 : 0;
  const uint8_t c = fading ? 1 : 4;
  const bool atlasAsked = static_cast<bool>(atlas) && defines.IsRequested(kTextureAlbedoGlobal);
  const bool sunlight = defines.IsRequested(kSunlightDirectLighting);
  const VertexLayout& full = GroundVertexLayout();
  ThreadPool* pool = &renderer.threadPool;
  auto file = [&](MaterialSlot& slot, uint32_t subList, uint32_t passId, uint8_t priority,
                  const VertexInputBinding& vertices) -> GeometryDrawRecord* {
    const uint64_t key = MakeSortKey(lists.SortMode(passId, subList), priority, 0, slot.SortId(), depth);
    GeometryDrawRecord* record = GeometryDrawRecord::Acquire(*this, box, depth, vertices);
    lists.Push(key, record, this, &flags, subList, passId, passStamps);
    return record;
  };
  // 3.
  for (const ViewPass& pass : view.passes) {
    switch (pass.kind) {
      case 0: {
        if (level == 0 && boundsMax[1] - boundsMin[1] < kShadowMinimumHeight) {
          flags &= ~kReachedPassZero;
          break;
        }
        MaterialSlot& slot = material.slots[0];
        slot.effective = slot.requested & defines.Requested();
        slot.Prepare(defines, renderer.programCache, pool, 8, GroundPositionLayout(), 0, 3);
        file(slot, 0, 0, 4, geometry.bindingB);
        flags |= kReachedPassZero;
        break;
      }
      case 1: {
        MaterialSlot& slot = material.slots[1];
        SetBit(slot.requested, kSunlightDirectLighting, sunlight);
        SetBit(slot.requested, kTextureAtlas, atlasAsked);
        SetBit(slot.requested, kViewportmap, viewportMapId != -1);
        slot.effective = slot.requested & defines.Requested();
        slot.Prepare(defines, renderer.programCache, pool, 5, full, 1, 3);
        file(slot, g, 1, c, geometry.bindingA);
        break;
      }
      case 2:
      case 8: {
        MaterialSlot& slot = material.slots[pass.kind];
        uint64_t key = 0;
        ComposeKey(key, lists.SortMode(pass.kind, g), slot, renderer, defines, depth, pass.kind);
        GeometryDrawRecord* record = GeometryDrawRecord::Acquire(*this, box, depth, geometry.bindingA);
        lists.Push(key, record, this, &flags, g, pass.kind, passStamps);
        break;
      }
      case 3: {
        MaterialSlot& slot = material.slots[3];
        SetBit(slot.requested, kSunlightDirectLighting, sunlight);
        SetBit(slot.requested, kLightScattering, sunlight && defines.IsRequested(kLightScattering));
        SetBit(slot.requested, kTextureAtlas, atlasAsked);
        SetBit(slot.requested, kViewportmap, viewportMapId != -1);
        SetBit(slot.requested, kPointLighting,
               defines.IsRequested(kPointLighting) && PointLightsReach(box, model));
        const bool shadows = defines.IsRequested(kSunlightShadows) && depth < SunShadowDistance(defines);
        SetBit(slot.requested, kSunlightShadows, shadows);
        // The shadow sampling is built for one quality (and, from the
        // higher ones, translucent casters): the frame's own, kept by the
        // effective mask, goes with the shadows.
        for (int32_t id = kSunlightShadowsQualityLow; id <= kTranslucentShadows; ++id) SetBit(slot.requested, id, shadows);
        SetBit(slot.requested, kDeferredShadows, shadows && defines.IsRequested(kDeferredShadows) && !fading);
        slot.effective = slot.requested & defines.Requested();
        if (!HdrScaleAllowed(renderer)) SetBit(slot.effective, kHdrScale, false);
        slot.Prepare(defines, renderer.programCache, pool, 5, full, 3, 3);
        const bool shadowVariants = slot.effective.Has(kSunlightShadows) && !slot.effective.Has(kDeferredShadows);
        const bool singleVariants =
            !runs.empty() && slot.effective.Has(kTextureAtlas) && !slot.effective.Has(kZa7Material);
        if (shadowVariants) {
          unshadowed.effective = WithoutSunShadows(slot.effective);
          unshadowed.requested = unshadowed.effective;
          unshadowed.Prepare(defines, renderer.programCache, pool, 5, full, 3, 3);
        }
        if (singleVariants) {
          single.effective = WithSingleMaterial(slot.effective);
          single.requested = single.effective;
          single.Prepare(defines, renderer.programCache, pool, 5, full, 3, 3);
          if (shadowVariants) {
            singleUnshadowed.effective = WithoutSunShadows(single.effective);
            singleUnshadowed.requested = singleUnshadowed.effective;
            singleUnshadowed.Prepare(defines, renderer.programCache, pool, 5, full, 3, 3);
          }
        }
        // Each lit material prepared above has its twin without the point lights.
        MaterialSlot* const lit[4] = {&slot, &unshadowed, &single, &singleUnshadowed};
        const bool prepared[4] = {true, shadowVariants, singleVariants, singleVariants && shadowVariants};
        for (size_t i = 0; i < 4; ++i) {
          if (!prepared[i] || !slot.effective.Has(kPointLighting)) continue;
          unlitByPoints[i].effective = WithoutPointLights(lit[i]->effective);
          unlitByPoints[i].requested = unlitByPoints[i].effective;
          unlitByPoints[i].Prepare(defines, renderer.programCache, pool, 5, full, 3, 3);
        }
        file(slot, g, 3, c, geometry.bindingA);
        break;
      }
      case 4: {
        MaterialSlot& slot = material.slots[4];
        SetBit(slot.requested, kSunlightDirectLighting, sunlight);
        SetBit(slot.requested, kTextureAtlas, atlasAsked);
        slot.effective = slot.requested & defines.Requested();
        slot.Prepare(defines, renderer.programCache, pool, 5, full, 4, 1);
        GeometryDrawRecord* record = file(slot, 0, 4, 4, geometry.bindingA);
        record->fade = 0.0f;
        record->matrix[13] += 100.0f;
        break;
      }
      default:
        break;
    }
  }
}

GeometryDrawRecord* GeometryDrawRecord::Acquire(SceneGeometryObject& owner, const Obb& box, float depth,
                                               const VertexInputBinding& vertices) {
  GeometryDrawRecord* record = GeometryRecordPool::Acquire();
  record->orientedBox = box;
  record->flags = owner.flags;
  record->depth = depth;
  const float* model = ModelMatrixOrIdentity(owner.modelMatrix);
  std::copy(model, model + 16, record->matrix);
  record->matrix[12] += kSquareOffset;
  record->matrix[14] += kSquareOffset;
  record->fade = owner.fade != nullptr ? *owner.fade : 0.0f;
  record->owner = &owner;
  record->vertices.id = vertices.id;
  record->vertices.layout = vertices.layout;
  record->vertices.buffer = vertices.buffer;
  return record;
}

bool GeometryDrawRecord::DrawnBoxes(std::vector<Obb>& boxes) const {
  if (owner == nullptr || owner->casterBounds.empty()) return DrawItem::DrawnBoxes(boxes);
  Matrix placement;
  std::copy(matrix, matrix + 16, placement.m);
  for (const Aabb& bounds : owner->casterBounds) {
    Obb box = bounds.ToObb();
    box.Transform(placement);
    boxes.push_back(box);
  }
  return true;
}

void GeometryDrawRecord::Release() { GeometryRecordPool::Recycle(this); }

int32_t GeometryDrawRecordsInUse() {
  return GeometryDrawRecord::kPoolSlots - static_cast<int32_t>(GeometryRecordPool::Get().FreeSlots());
}

float WrapTextureAnimationTime(float t) {
  if (!(t == t)) return 0.0f;  // not a number: the start of the cycle
  while (t < 0.0f) t += 65535.0f;
  while (t >= 65535.0f) t -= 65535.0f;
  return t;
}

void GeometryDrawRecord::Draw(const QueueDrawArguments& arguments) {
  const SceneDrawContext* scene = arguments.scene;
  if (scene == nullptr || scene->renderer == nullptr || scene->defines == nullptr || owner == nullptr) return;
  const uint32_t passId = arguments.passKind;
  if (passId >= kRenderObjectPassIds) return;
  // 1. The lit material skips its shadow lookups while the atlas, as this
  // frame's cascades left it, holds no caster.
  const bool spared = passId == kForwardPassId &&
                      ShadowLookupsSpared(*scene->renderer, owner->material.slots[passId], owner->unshadowed);
  MaterialSlot& slot = spared ? owner->unshadowed : owner->material.slots[passId];
  if (vertices.layout == nullptr || vertices.buffer == nullptr || vertices.buffer->name == 0) return;
  if (!slot.Ready()) {
    if (slot.Building()) ++scene->renderer->drawsAwaitingPrograms;
    return;
  }
  RenderContext* context = scene->renderer->renderContext;
  if (context == nullptr) return;
  // The occlusion pass draws the shape's depth onto the scene's: where the
  // lit pass already wrote the same shape there this frame, every fragment
  // would fail (or rewrite) the depth test and nothing is drawn again.
  if (passId == kOcclusionDepthPassId && arguments.pipelineState != nullptr) {
    PipelineState& occlusion = *arguments.pipelineState;
    const SceneGeometryObject::DepthWritten& written = owner->depthWritten;
    const RasterState* raster = occlusion.GetRenderState().raster;
    if (written.depth != nullptr && written.frame == gSceneFrameNumber.load() &&
        written.depth == TargetDepth(occlusion.GetOutput().framebuffer) &&
        written.listSelector == owner->listSelector && std::equal(matrix, matrix + 16, written.matrix) &&
        raster != nullptr && *raster == written.raster && occlusion.GetRenderState().depthStencil != nullptr &&
        occlusion.GetRenderState().depthStencil->depthFunc == kGlLess) {
      return;
    }
  }
  // The lit pass draws the single-material triangles with their one-lookup
  // variant of the same material once it is ready; until then (and in
  // every other pass) one program draws them all.
  MaterialSlot* single = nullptr;
  if (passId == kForwardPassId && !owner->runs.empty()) {
    MaterialSlot& candidate = spared ? owner->singleUnshadowed : owner->single;
    if (candidate.Ready() && candidate.program->effects == WithSingleMaterial(slot.program->effects)) {
      single = &candidate;
    }
  }
  // The lit pass draws the stretches of triangles that no caster's shadow
  // can reach, while the atlas holds casters elsewhere, with the twin of
  // their program without the sun's shadows, once it is ready: every lookup
  // there would read "fully lit". programs[kind][free][dark]: kind 1 the
  // single-material triangles, free without the shadows, dark without the
  // point lights.
  MaterialSlot* programs[2][2][2] = {{{&slot, nullptr}, {nullptr, nullptr}}, {{single, nullptr}, {nullptr, nullptr}}};
  const std::vector<uint8_t>* unshaded = nullptr;
  const MaterialSlot& lit = owner->material.slots[passId];
  if (passId == kForwardPassId && !spared && UnshadowedTwinReady(*scene->renderer, lit, owner->unshadowed)) {
    programs[0][1][0] = &owner->unshadowed;
    MaterialSlot& singleFree = owner->singleUnshadowed;
    if (single != nullptr && singleFree.Ready() &&
        singleFree.program->effects == WithSingleMaterial(owner->unshadowed.program->effects)) {
      programs[1][1][0] = &singleFree;
    }
    unshaded = &StretchesNoShadowReaches(*owner, *scene->renderer->shadowAtlas, matrix,
                                         lit.effective.Has(kTranslucentShadows));
    if (unshaded->empty()) unshaded = nullptr;
  }
  // The lit pass draws the stretches of triangles no point light reaches
  // with the twin of their program without the lights, once it is ready.
  const std::vector<uint8_t>* unreached = nullptr;
  if (passId == kForwardPassId && slot.effective.Has(kPointLighting)) {
    bool anyTwin = false;
    for (int kind = 0; kind < 2; ++kind) {
      for (int free = 0; free < 2; ++free) {
        const MaterialSlot* base = programs[kind][free][0];
        if (base == nullptr || !base->Ready()) continue;
        // The twins stand in their bases' order: lit, unshadowed, single,
        // single unshadowed.
        MaterialSlot& twin = owner->unlitByPoints[kind * 2 + (spared || free != 0 ? 1 : 0)];
        if (twin.Ready() && twin.program->effects == WithoutPointLights(base->program->effects)) {
          programs[kind][free][1] = &twin;
          anyTwin = true;
        }
      }
    }
    if (anyTwin) {
      unreached = &StretchesNoLightReaches(*owner, matrix);
      if (unreached->empty()) unreached = nullptr;
    }
  }
  // The ranges of each program (bucket kind * 4 + free * 2 + dark): the
  // current groups (or the whole range), each split after its
  // single-material triangles when they go apart and where the stretches
  // the lights or the shadows reach begin and end.
  constexpr int kBuckets = 8;
  thread_local std::vector<int32_t> firsts[kBuckets];
  thread_local std::vector<int32_t> counts[kBuckets];
  for (int i = 0; i < kBuckets; ++i) {
    firsts[i].clear();
    counts[i].clear();
  }
  auto push = [&](int to, int32_t firstVertex, int32_t vertices) {
    std::vector<int32_t>& f = firsts[to];
    std::vector<int32_t>& c = counts[to];
    if (!f.empty() && f.back() + c.back() == firstVertex) {
      c.back() += vertices;
    } else {
      f.push_back(firstVertex);
      c.push_back(vertices);
    }
  };
  auto verdict = [](const std::vector<uint8_t>* verdicts, size_t chunk) {
    return verdicts != nullptr && chunk < verdicts->size() && (*verdicts)[chunk] != 0;
  };
  auto part = [&](int kind, int32_t firstVertex, int32_t triangles) {
    if ((unreached == nullptr && unshaded == nullptr) || firstVertex % 3 != 0) {
      push(kind * 4, firstVertex, triangles * 3);
      return;
    }
    constexpr int32_t kChunk = SceneGeometryObject::kChunkTriangles;
    const int32_t end = firstVertex / 3 + triangles;
    for (int32_t t = firstVertex / 3; t < end;) {
      const size_t chunk = static_cast<size_t>(t / kChunk);
      const int32_t stop = std::min(end, (t / kChunk + 1) * kChunk);
      const int free = verdict(unshaded, chunk) && programs[kind][1][0] != nullptr ? 1 : 0;
      const int dark = verdict(unreached, chunk) && programs[kind][free][1] != nullptr ? 1 : 0;
      push(kind * 4 + free * 2 + dark, t * 3, (stop - t) * 3);
      t = stop;
    }
  };
  auto add = [&](const GeometryGroupRange& range) {
    if (range.triangleCount <= 0) return;
    const int32_t singles = single != nullptr ? std::clamp(range.singleMaterialTriangles, 0, range.triangleCount) : 0;
    if (singles > 0) part(1, range.firstVertex, singles);
    if (singles < range.triangleCount) part(0, range.firstVertex + singles * 3, range.triangleCount - singles);
  };
  const std::vector<int32_t>& list = owner->CurrentGroupList();
  if (!list.empty()) {
    for (int32_t id : list) {
      auto it = owner->groups.find(id);
      if (it != owner->groups.end()) add(it->second);
    }
  } else if (single != nullptr) {
    for (const GeometryGroupRange& run : owner->runs) add(run);
  } else if (unreached != nullptr || unshaded != nullptr) {
    add(GeometryGroupRange{0, owner->triangleCount, 0});
  }
  const bool whole = list.empty() && single == nullptr && unreached == nullptr && unshaded == nullptr;
  if (passId == kForwardPassId) {
    int32_t dark = 0, free = 0;
    for (int i = 0; i < kBuckets; ++i) {
      for (int32_t n : counts[i]) {
        if ((i & 1) != 0) dark += n;
        if ((i & 2) != 0) free += n;
      }
    }
    owner->trianglesNoLightReached = dark / 3;
    owner->trianglesNoShadowReached = free / 3;
  }
  // The single-material triangles first, then the rest; the lit program's
  // own share last.
  for (int i : {4, 5, 6, 7, 1, 2, 3}) {
    const int kind = i >> 2, free = (i >> 1) & 1, dark = i & 1;
    if (!firsts[i].empty()) DrawWith(*programs[kind][free][dark], arguments, firsts[i], counts[i], false);
  }
  if (whole || !firsts[0].empty()) DrawWith(slot, arguments, firsts[0], counts[0], whole);
}

void GeometryDrawRecord::DrawWith(MaterialSlot& slot, const QueueDrawArguments& arguments,
                                  const std::vector<int32_t>& firsts, const std::vector<int32_t>& counts,
                                  bool whole) {
  if (!whole && firsts.empty()) return;
  const SceneDrawContext* scene = arguments.scene;
  const uint32_t passId = arguments.passKind;
  RenderContext* context = scene->renderer->renderContext;
  ShaderProgram& program = slot.program->program;
  // 2.
  if (!program.PrepareForUse()) {
    if (program.State() != ShaderProgram::kFailed) ++scene->renderer->drawsAwaitingPrograms;
    return;
  }
  PipelineState state;
  if (arguments.pipelineState != nullptr) state.CopyFrom(*arguments.pipelineState);
  state.GetRenderState().program = &program;
  // 3. The clock is the frame's; the object's viewport map becomes the
  // block's source and is marked used before the block binds it.
  if (slot.effective.Has(kViewportmap)) {
    const float seconds = static_cast<float>(static_cast<double>(scene->renderer->FrameTime()) / 1000.0);
    RenderContext::SetUniform1f(program, RenderContext::FindUniform(program, "uTextureAnimationTime"),
                                WrapTextureAnimationTime(seconds));
    if (auto* maps = scene->defines->BlockAs<ViewportMapBlock>(kViewportmap)) {
      maps->Touch(owner->viewportMapId, SteadyMilliseconds());
    }
  }
  // 4.
  scene->defines->ApplyBindings(state, *context, *slot.program, slot.effective);
  // 5. The atlas on the ground's two shared units.
  if (owner->atlas && slot.effective.Has(kTextureAtlas) && scene->defines->IsRequested(kTextureAlbedoGlobal)) {
    const BuiltInHolder* ground = scene->renderer->groundHolder.get();
    if (ground != nullptr && ground->textureUnits.size() >= 2) {
      BindParticleAtlas(state, program, owner->atlas, static_cast<int32_t>(ground->textureUnits[0]),
                        static_cast<int32_t>(ground->textureUnits[1]));
    }
    RenderContext::SetUniform1f(program, RenderContext::FindUniform(program, "uGridSize"), owner->atlasGridSize);
  }
  // 6.
  RenderContext::SetUniform1f(program, RenderContext::FindUniform(program, "uFade"), fade);
  // 7.
  if (slot.effective.Has(kIrradianceLighting)) {
    const int32_t location = RenderContext::FindUniform(program, "uIrradianceSHCoefs");
    if (location >= 0) program.SetUniformVector4ArrayAt(location, 7, &owner->ambient[0][0]);
  }
  // 8. The square's point lights, looked up on the object's floor level.
  if (slot.effective.Has(kPointLighting) && owner->pointLights && owner->pointLights->HoldsLights()) {
    PointLightIndicesBlock& lights = *owner->pointLights;
    lights.level = std::max(owner->level, 0);
    lights.Apply(state, *context, *slot.program);
  }
  // 9. The shadow pass draws with the whole transform into its view.
  const int32_t modelLocation = RenderContext::FindUniform(program, "uModelMatrix");
  const auto* transforms =
      passId == 0 ? scene->defines->BlockAs<ViewTransformsBlock>(kViewTransforms) : nullptr;
  if (transforms != nullptr) {
    Matrix model;
    std::copy(matrix, matrix + 16, model.m);
    Matrix::Multiply(model, model, transforms->image.viewProjection);
    if (modelLocation >= 0) program.SetUniformMatrix4ArrayAt(modelLocation, 1, model.m);
  } else if (modelLocation >= 0) {
    program.SetUniformMatrix4ArrayAt(modelLocation, 1, matrix);
  }
  // 10.
  state.GetVertexInput().SetVertexBuffer(vertices.layout, vertices.buffer);
  // 11.
  context->ApplyPipelineState(state);
  if (whole) {
    context->DrawArrays(kGlTriangles, owner->triangleCount * 3);
  } else {
    context->MultiDrawArrays(kGlTriangles, firsts.data(), counts.data(), static_cast<uint32_t>(firsts.size()));
  }
  // What the lit draw left in the depth, for the occlusion pass after it.
  if (passId == kForwardPassId) {
    SceneGeometryObject::DepthWritten& written = owner->depthWritten;
    const RasterState* raster = state.GetRenderState().raster;
    written.depth = nullptr;
    if (raster != nullptr && WritesPlainDepth(state, slot.effective)) {
      written.depth = TargetDepth(state.GetOutput().framebuffer);
      written.frame = gSceneFrameNumber.load();
      std::copy(matrix, matrix + 16, written.matrix);
      written.listSelector = owner->listSelector;
      written.raster = *raster;
    }
  }
  // 12.
  state.Release();
}

}  // namespace hlx
