/*
 * Turns a model into sorted draw records for the passes of a view. RenderModel::Draw files quad
 * mesh records itself, grows the query sets, then hands each visible triangle mesh to DrawBatch,
 * which measures bounds, chooses detail levels and files records pass by pass. For a record,
 * feature bits go into the mesh's slot for that pass, are masked, get their last key bits and
 * select a program, whose id goes into the sort key; that order must hold. Records come from pools
 * and point back at their mesh, and the queue later runs them through their Draw methods.
 */
#include "model/draw/ModelDrawSubmission.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "model/RenderModel.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/QuadMeshDraw.h"
#include "model/draw/DrawItemPool.h"
#include "model/draw/SceneDrawHost.h"
#include "model/mesh/MeshRenderable.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"

namespace hlx {

namespace {

using MeshRecordPool = DrawItemPool<BatchDrawItem, BatchDrawItem::kPoolSlots>;
using QuadRecordPool = DrawItemPool<ModelDrawItem, ModelDrawItem::kPoolSlots>;

// Mesh flag bits read by submission.
constexpr uint64_t kSubmitFlagNormalA = 1ull << 0;
constexpr uint64_t kSubmitFlagAlphaA = 1ull << 1;
constexpr uint64_t kSubmitFlagAlphaB = 1ull << 2;
constexpr uint64_t kSubmitFlagAlphaC = 1ull << 3;
constexpr uint64_t kSubmitFlagHdr = 1ull << 4;
constexpr uint64_t kSubmitFlagNormalB = 1ull << 5;
constexpr uint64_t kSubmitFlagDepthPass = 1ull << 7;
constexpr uint64_t kSubmitFlagSunShadows = 1ull << 8;
constexpr uint64_t kSubmitFlagHidden = 1ull << 10;
constexpr uint64_t kSubmitFlagPointLightData = 1ull << 11;

// Third row of the column-major view matrix applied to a point with w = 1. The result is not
// clamped, so a point behind the camera gives a negative depth.
float SubmitViewDepth(const Matrix& view, const Vector3& p) {
  return view.m[2] * p.x + view.m[6] * p.y + view.m[10] * p.z + view.m[14];
}

// Bits 0, 1 and 2 of the index choose the sign along the box's x, y and z axes, so 0 to 7 visit
// the eight corners; 5 (binary 101) is +x, -y, +z.
Vector3 SubmitObbCorner(const Obb& box, int index) {
  const float sx = (index & 1) ? 1.0f : -1.0f;
  const float sy = (index & 2) ? 1.0f : -1.0f;
  const float sz = (index & 4) ? 1.0f : -1.0f;
  return box.centre + box.axes.Row(0) * (sx * box.halfExtents.x) + box.axes.Row(1) * (sy * box.halfExtents.y) +
         box.axes.Row(2) * (sz * box.halfExtents.z);
}

// The player leaves the mesh still: no vertex animation from it.
bool SubmitPlayerInert(const ModelAnimationPlayer* player) {
  // A mesh without a player counts as still. With one, both tests must hold: a player in state 2
  // that is translucent still moves the mesh.
  return player == nullptr || (player->translucent == 0 && player->state == 2);
}

bool SubmitAlphaFlags(uint64_t flags) {
  return (flags & (kSubmitFlagAlphaA | kSubmitFlagAlphaB | kSubmitFlagAlphaC)) != 0;
}

// Hands the queue a pointer to the mesh's own executedFlags, so the records of one mesh, whatever
// their pass, share a single flags word.
void FileMeshRecord(DrawQueueTable& queues, uint64_t key, BatchDrawItem* record, MeshRenderable& mesh,
                    uint32_t slot, uint32_t kind) {
  queues.Push(key, record, &mesh, &mesh.draw.executedFlags, slot, kind);
}

// Shared by the secondary and highlight preparations: sets the alpha and
// vertex-animation bits; answers the alpha condition.
bool SubmitAlphaCondition(const MeshRenderable& mesh, bool opaqueAndSolid, uint64_t key[2]) {
  // Both branches write the key directly, so callers run this after MaskItem and before
  // ResolveProgram. An opaque, solid mesh ignores its player and takes vertex animation only from
  // having more than one bone group; any other mesh also takes it from a player that is not inert.
  if (!opaqueAndSolid) {
    SetFeature(key, kFeatureAlphaEnabled, true);
    SetFeature(key, kFeatureAnimationVertex, !(SubmitPlayerInert(mesh.player) && mesh.draw.boneGroups <= 1));
    return true;
  }
  SetFeature(key, kFeatureAlphaEnabled, false);
  SetFeature(key, kFeatureAnimationVertex, mesh.draw.boneGroups > 1);
  return false;
}

}  // namespace

// Row j yields draw.lod[j]. Entry 0 serves passes 2, 3, 7 and 8, entry 1 serves pass 0 and entry 2
// serves pass 1, so the order of the rows matters.
const LodTuning kLodTuning[3] = {
    {5000.0f, 1.7f, 0.115f, 3.5f, true, 0.0f, -2},
    {12000.0f, 2.2f, 0.009f, 4.0f, false, 0.15f, 1},
    {50000.0f, 1.0f, 0.009f, 4.0f, false, 0.5f, 2},
};

// Records.

BatchDrawItem* BatchDrawItem::Create(const Obb& box, float nearest,
                                           const std::vector<PartFilterEntry>* partFilter, int32_t lod,
                                           MeshRenderable* mesh) {
  // World matrix, position, tint, fade, ambient and highlight values are copied, so later changes
  // to the model do not reach a filed record. The mesh and the part filter are kept as pointers
  // and must outlive it. A null mesh, or one without an owner, gets a default matrix and zeros.
  BatchDrawItem* record = MeshRecordPool::Acquire();
  record->box = box;
  record->nearest = nearest;
  record->partFilter = partFilter;
  record->lod = lod;
  record->mesh = mesh;
  const ModelDrawFields* fields = mesh != nullptr && mesh->owner != nullptr ? &mesh->owner->drawFields : nullptr;
  record->world = fields != nullptr ? fields->world : Matrix();
  for (int i = 0; i < 3; ++i) record->position[i] = fields != nullptr ? fields->position[i] : 0.0f;
  for (int i = 0; i < 4; ++i) record->tint[i] = fields != nullptr ? fields->tint[i] : 0.0f;
  record->fade = fields != nullptr ? fields->fade : 0.0f;
  const RenderModel* model = mesh != nullptr ? mesh->owner : nullptr;
  if (model != nullptr) {
    std::memcpy(record->ambient, model->ambient.vectors, sizeof record->ambient);
    for (int i = 0; i < 4; ++i) record->highlightColour[i] = model->highlightColour[i];
    record->highlightMode = model->highlightMode;
  } else {
    std::memset(record->ambient, 0, sizeof record->ambient);
    for (float& value : record->highlightColour) value = 0.0f;
    record->highlightMode = 0.0f;
  }
  return record;
}

// Gives the record back to the pool Create took it from, after which the caller must not touch it.
// Mesh and quad records have separate pools.
void BatchDrawItem::Release() { MeshRecordPool::Recycle(this); }

void BatchDrawItem::Draw(const QueueDrawArguments& arguments) {
  if (arguments.renderer != nullptr) arguments.renderer->DrawMeshRecord(*this, arguments);
}

ModelDrawItem* ModelDrawItem::Create(uint32_t tag, float depth,
                                                   const std::vector<PartFilterEntry>* partFilter,
                                                   BillboardRenderable* mesh) {
  // Unlike a mesh record, this one copies no transform, fade or lighting; it holds only the tag,
  // depth, filter and mesh pointer.
  ModelDrawItem* record = QuadRecordPool::Acquire();
  record->tag = tag;
  record->depth = depth;
  record->partFilter = partFilter;
  record->mesh = mesh;
  return record;
}

void ModelDrawItem::Release() { QuadRecordPool::Recycle(this); }

void ModelDrawItem::Draw(const QueueDrawArguments& arguments) {
  if (arguments.renderer == nullptr) return;
  DrawQuadMesh(arguments.renderer->QuadMeshHost(), *this, arguments.pipelineState, arguments.passKind,
               arguments.bindings);
}

// Query sets.

GpuQueryList::~GpuQueryList() { ReleaseAll(nullptr); }

// Grows only: with enough sets present it returns at once. Each set has its own allocation, so the
// raw pointers held by records stay valid when the vector reallocates, though not after
// ReleaseAll.
void GpuQueryList::Grow(size_t count, RenderContext* context) {
  if (sets.size() >= count) return;
  if (sets.capacity() < count) sets.reserve(count);
  const size_t first = sets.size();
  for (size_t i = first; i < count; ++i) {
    auto set = std::make_unique<GpuQuerySet>();
    set->type = 4;
    set->target = 0;
    RenderContext* main = RenderDevice::Get() != nullptr ? RenderDevice::Get()->MainContext() : nullptr;
    // Applies only when the main context is deferred and this runs off its owning thread.
    if (main != nullptr && main->IsDeferred() && !main->OnOwningThread()) RenderContext::ClearInUse(set.get());
    sets.push_back(std::move(set));
  }
  // Types above 3 get no queries: the list ends up empty, and DrawBatch then files its records
  // without a query set. The test also keeps kQueryTargets from being indexed by such a type.
  if (queryType > 3) {
    ReleaseAll(context);
    return;
  }
  // Starts at first, so sets from earlier calls are not created twice. The command counter rises
  // even when there is no context to create on.
  for (size_t i = first; i < count; ++i) {
    ++creationCommands;
    if (context != nullptr) context->CreateQuery(sets[i].get(), queryType, kQueryTargets[queryType]);
  }
}

// Falls back to the device's main context when none is passed, as the destructor does; without a
// device it stays null. Clearing the list frees the sets, so no record may still point at one.
void GpuQueryList::ReleaseAll(RenderContext* context) {
  if (context == nullptr && RenderDevice::Get() != nullptr) context = RenderDevice::Get()->MainContext();
  for (auto& set : sets) ReleaseGpuQuerySet(*set, context);
  sets.clear();
}

// Bounds and levels of detail.

MeshViewBounds ComputeViewBounds(const MeshRenderable& mesh, bool wholeModel, const RenderView& view) {
  MeshViewBounds result;
  // DrawBatch asks for the whole model's bounds when a mesh is translucent, so the translucent
  // meshes of one model get the same box and depth. A mesh without an owner is measured
  // untransformed.
  const Aabb local = wholeModel && mesh.owner != nullptr ? mesh.owner->bounds : mesh.draw.localBox;
  Obb box;
  box.centre = (local.min + local.max) * 0.5f;
  box.halfExtents = (local.max - local.min) * 0.5f;
  if (mesh.owner != nullptr) box.Transform(mesh.owner->drawFields.world);
  result.box = box;
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  float nearestRaw = FLT_MAX;
  for (int i = 0; i < 8; ++i) {
    const Vector3 c = SubmitObbCorner(box, i);
    const float p[3] = {c.x, c.y, c.z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
    nearestRaw = std::min(nearestRaw, SubmitViewDepth(view.viewMatrix, c));
  }
  // Squared distance from the camera to the nearest corner of the world-axis box around the
  // oriented one. It does not drop to zero inside: with an axis spanning 2 to 10 and the camera at
  // 5, the nearer face is 2 and the axis adds 9.
  float q = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float camera = view.cameraPosition[a];
    const float nearer = std::fabs(lo[a] - camera) <= std::fabs(hi[a] - camera) ? lo[a] : hi[a];
    q += (nearer - camera) * (nearer - camera);
  }
  result.distanceSquared = q;
  // The raw depth goes to the detail choice and may be negative; the clamped one goes to sort keys
  // and the shadow distance test.
  result.nearestRaw = nearestRaw;
  result.nearest = std::max(0.0f, nearestRaw);
  return result;
}

// Blends a distance step m with a screen-size step f, then adds the bias and clamps to the levels
// the mesh has. With a start of 5000 and a ratio of 1.7 the limits run 8500, 14450 and so on, so a
// depth of 10000 gives m = 2; beyond the ninth limit m stays 10.
int32_t ComputeLodLevel(const LodTuning& tuning, int32_t count, float nearestRaw, const Obb& box,
                        const RenderView& view) {
  int32_t m = 0;
  if (nearestRaw > tuning.distanceStart) {
    m = 10;
    float limit = tuning.distanceStart;
    for (int32_t i = 1; i <= 9; ++i) {
      limit *= tuning.distanceRatio;
      if (nearestRaw <= limit) {
        m = i;
        break;
      }
    }
  }
  int32_t e = std::min(m, 4);
  const float radius = std::sqrt(box.halfExtents.LengthSquared());
  // The size step is taken only when the nearest corner is farther away than the box's radius.
  // Closer boxes, and those reaching behind the camera, keep the distance step alone, capped at 4.
  if (nearestRaw > radius) {
    const float centre[4] = {box.centre.x, box.centre.y, box.centre.z, 1.0f};
    const float moved[4] = {box.centre.x, box.centre.y, box.centre.z + radius, 1.0f};
    float cv[4];
    float mv[4];
    view.viewMatrix.TransformVector4(centre, cv);
    view.viewMatrix.TransformVector4(moved, mv);
    // Measuring the moved point in view space gives the radius including any scale in the view
    // matrix. The point projected next lies that much deeper than the centre.
    const float r = std::sqrt((mv[0] - cv[0]) * (mv[0] - cv[0]) + (mv[1] - cv[1]) * (mv[1] - cv[1]) +
                              (mv[2] - cv[2]) * (mv[2] - cv[2]));
    const float shifted[4] = {cv[0], cv[1], cv[2] + r, 1.0f};
    float clip[4];
    view.projectionMatrix.TransformVector4(shifted, clip);
    const float* p = view.projectionMatrix.m;
    const float w = clip[3];
    const float ratio = w != 0.0f ? r / w : 0.0f;
    // A squared size, so the thresholds are compared with squares. With a threshold of 0.009 and a
    // ratio of 4, the steps fall at 0.009, 0.00225 and 0.0005625, giving 0, 2 and 3, and anything
    // smaller gives 4.
    const float z = ratio * ratio * (p[8] * p[8] + p[9] * p[9] + p[10] * p[10]);
    const float c = tuning.sizeThreshold;
    const float d = tuning.sizeRatio;
    int32_t f = 4;
    if (z >= c) {
      f = 0;
    } else if (z >= c / d) {
      f = 2;
    } else if (z >= c / (d * d)) {
      f = 3;
    }
    // Inverting maps 0, 2, 3, 4 to 5, 3, 2, 1, so a larger size on screen then raises the step.
    if (tuning.invert) f = 5 - f;
    const float v = static_cast<float>(m) + static_cast<float>(f - m) * tuning.blendWeight;
    // Halves round away from zero: m = 1, f = 4 and a weight of 0.5 give 2.5, hence 3. Results
    // above 3 become 4 before the bias is added.
    e = static_cast<int32_t>(std::lround(v));
    if (e < 0 || e > 3) e = 4;
  }
  // A count of 0 or 1 leaves only level 0. With 4 levels, e = 4 and a bias of 2 give 6, which is
  // cut to 3.
  const int32_t top = std::max(count - 1, 0);
  return std::min(top, std::max(0, e + tuning.bias));
}

// Submission.

void RenderModel::Draw(DrawQueueTable& queues, SceneDrawHost& renderer, const RenderView& view,
                       const FeatureSet& features, const std::vector<PartFilterEntry>* partFilter) {
  // An empty filter is turned into null, so a record carries either null or a filter that had
  // entries when it was filed.
  if (partFilter != nullptr && partFilter->empty()) partFilter = nullptr;
  // 1. Quad meshes file their own records; those no other object places
  // stand where the model stands.
  if (!billboards.empty()) {
    // Refreshed before the loop below, because the node a quad gets from QuadNodeOf is read there
    // to place its box.
    drawFields.quadNode.world = drawFields.world;
    drawFields.quadNode.fade = drawFields.fade;
    std::copy(&ambient.vectors[0][0], &ambient.vectors[0][0] + 28, drawFields.quadNode.ambient);
  }
  for (BillboardHandle& handle : billboards) {
    BillboardRenderable& quad = *handle;
    if ((quad.state.passMask & view.passMask) == 0) continue;
    Aabb box = quad.draw.localBox;
    if (const QuadMeshNode* node = QuadNodeOf(quad)) box.Transform(node->world);
    const Vector3 centre = (box.min + box.max) * 0.5f;
    // Quads sort by the depth of their box's centre, whereas triangle meshes sort by their nearest
    // corner.
    const float depth = std::max(0.0f, SubmitViewDepth(view.viewMatrix, centre));
    const int32_t kind = quad.state.materialClass;
    for (const ViewPass& pass : view.passes) {
      const uint32_t k = pass.kind;
      uint32_t slot = 0;
      // Pass 3 takes every quad material, with blended ones in slot 2. Passes 2 and 8 take opaque
      // quads only, and other passes get no quad records.
      if (k == 3) {
        slot = kind == kMaterialBlended ? 2 : 0;
      } else if ((k == 2 || k == 8) && kind == kMaterialOpaque) {
        slot = 0;
      } else {
        continue;
      }
      PassSlot& item = quad.state.slots[k];
      SetFeature(item.requested, kFeatureLowPrecision, quad.draw.lowPrecision != 0);
      SetFeature(item.requested, kFeatureSunlightDirectLighting, features.Allows(kFeatureLightScattering));
      features.MaskItem(item.requested, item.key);
      // Cleared in the key after masking, so the requested bits stay as they are and the program
      // matches the current output.
      if (!renderer.HdrOutput()) SetFeature(item.key, kFeatureHdrScale, false);
      item.ResolveProgram(renderer.Programs(), 4, renderer.QuadMeshLayout(), 3, 3);
      const uint64_t key = MakeSortKey(queues.SortMode(k, slot), 2, quad.draw.LayerTag(255), item.ProgramId(), depth);
      ModelDrawItem* record = ModelDrawItem::Create(quad.draw.tag, depth, partFilter, &quad);
      queues.Push(key, record, &quad, &quad.draw.executedFlags, slot, k);
    }
  }
  // 2. Query sets follow the triangle meshes.
  if (drawFields.queries != nullptr) {
    if (meshes.empty()) return;
    // Sets must exist before DrawBatch runs, since it picks one by the mesh's position in the
    // list.
    drawFields.queries->Grow(meshes.size(), renderer.Context());
  }
  // 3. Triangle meshes.
  const bool globalAlbedo = features.Allows(kFeatureTextureAlbedoGlobal);
  uint32_t index = 0;
  for (MeshHandle& handle : meshes) {
    MeshRenderable& mesh = *handle;
    // Counted before the skips below, so a hidden mesh still uses up its position and the others
    // keep the same query set from draw to draw.
    const uint8_t position = static_cast<uint8_t>(index++);
    if ((mesh.state.passMask & view.passMask) == 0) continue;
    if ((mesh.state.meshFlags & kSubmitFlagHidden) != 0) continue;
    if (mesh.draw.drawCondition == kDrawWithoutGlobalAlbedo && globalAlbedo) continue;
    if (mesh.draw.drawCondition == kDrawWithGlobalAlbedo && !globalAlbedo) continue;
    DrawBatch(mesh, queues, renderer, view, features, partFilter, position);
  }
}

namespace {

struct SubmitSecondaryInputs {
  uint32_t sortMode;
  float depth;
  bool translucent;
  uint32_t passKind;
};

// Serves passes 2 and 8. Requested bits come before MaskItem; the alpha bits and then the atlas
// bit, which depends on the alpha answer, come after. The program is resolved last because its id
// is part of the returned key.
uint64_t PrepareItemSecondary(MeshRenderable& mesh, PassSlot& item, SceneDrawHost& renderer,
                              const FeatureSet& features, const SubmitSecondaryInputs& in) {
  const uint64_t flags = mesh.state.meshFlags;
  const bool normal = (flags & (kSubmitFlagNormalA | kSubmitFlagNormalB)) != 0;
  SetFeature(item.requested, kFeatureNormalMap, normal);
  SetFeature(item.requested, kFeatureStippleTransparencyCutout, mesh.owner != nullptr && mesh.owner->drawFields.canopyCut);
  features.MaskItem(item.requested, item.key);
  const bool solid = mesh.state.materialClass == kMaterialOpaque && !in.translucent;
  const bool alpha = SubmitAlphaCondition(mesh, solid, item.key);
  // An opaque, solid mesh without normal mapping goes without the atlas here, even if it has one.
  SetFeature(item.key, kFeatureTextureAtlas, mesh.draw.atlas != nullptr && (normal || alpha));
  item.ResolveProgram(renderer.Programs(), 2, renderer.TriangleMeshLayout(), static_cast<int32_t>(in.passKind), 3);
  return MakeSortKey(in.sortMode, 2, mesh.draw.LayerTag(255), item.ProgramId(), in.depth);
}

// Called twice per mesh on the same pass slot, with groups 1 and 16, so each of the two highlight
// records gets its own key.
uint64_t PrepareItemHighlight(MeshRenderable& mesh, PassSlot& item, SceneDrawHost& renderer,
                              const FeatureSet& features, uint32_t sortMode, float depth, bool translucent,
                              uint8_t group) {
  features.MaskItem(item.requested, item.key);
  const bool solid = mesh.state.materialClass == kMaterialOpaque && !translucent;
  const bool alpha = SubmitAlphaCondition(mesh, solid, item.key);
  SetFeature(item.key, kFeatureTextureAtlas, mesh.draw.atlas != nullptr && alpha);
  item.ResolveProgram(renderer.Programs(), 1, renderer.TriangleMeshLayout(), 7, 3);
  return MakeSortKey(sortMode, group, mesh.draw.LayerTag(255), item.ProgramId(), depth);
}

}  // namespace

void RenderModel::DrawBatch(MeshRenderable& mesh, DrawQueueTable& queues, SceneDrawHost& renderer,
                            const RenderView& view, const FeatureSet& features,
                            const std::vector<PartFilterEntry>* partFilter, uint8_t index) {
  const uint64_t flags = mesh.state.meshFlags;
  const int32_t material = mesh.state.materialClass;
  // 1. Translucency.
  bool translucent = drawFields.fade < 0.0f || material == kMaterialBlended;
  // The player can only switch translucency on; a negative fade or a blended material has already
  // decided it.
  if (!translucent && mesh.player != nullptr) translucent = mesh.player->translucent != 0;
  // 2. Bounds.
  const MeshViewBounds bounds = ComputeViewBounds(mesh, translucent, view);
  const float n = bounds.nearest;
  if (partFilter != nullptr && partFilter->empty()) partFilter = nullptr;
  // 3. Default slot.
  const bool refractive = features.Allows(kFeatureRefraction) && mesh.draw.Refractive();
  // Translucent wins over refractive, and refractive over the material: a blended refractive mesh
  // goes to slot 2, an opaque refractive one to slot 5. Refraction counts only while the view
  // allows it.
  uint32_t slot = translucent ? 2u : refractive ? 5u : static_cast<uint32_t>(std::clamp(material, 0, 2));
  const bool inert = SubmitPlayerInert(mesh.player) && mesh.draw.boneGroups <= 1;
  // 4. Every pass of the view.
  for (const ViewPass& pass : view.passes) {
    const uint32_t k = pass.kind;
    // Also bounds the index into the mesh's slots, which must not go past 8.
    if (k > 8 || k == 5 || k == 6) continue;
    PassSlot& item = mesh.state.slots[k];
    // Levels are stored on the mesh and renewed only in passes 2 and 3. A pass listed before them,
    // or a view with neither, uses the levels of an earlier draw, and pausing keeps them frozen.
    if ((k == 2 || k == 3) && !features.Allows(kFeaturePauseModelLod)) {
      const int32_t count = mesh.draw.lodCount;
      if (!features.Allows(kFeatureModelLod)) {
        mesh.draw.lod[0] = mesh.draw.lod[1] = mesh.draw.lod[2] = std::max(0, std::min(count - 1, 0));
      } else if (features.Allows(kFeatureForceLowModelLod)) {
        // Level 4, or the last one when there are fewer: 3 levels give 2.
        mesh.draw.lod[0] = std::max(0, std::min(count - 1, 4));
      } else {
        for (int j = 0; j < 3; ++j) {
          mesh.draw.lod[j] = ComputeLodLevel(kLodTuning[j], count, bounds.nearestRaw, bounds.box, view);
        }
      }
    }
    TexturesReady();
    if (k == 0) {
      if ((flags & kSubmitFlagDepthPass) == 0) continue;
      if ((flags & kSubmitFlagNormalA) == 0 && (flags & (kSubmitFlagAlphaA | kSubmitFlagAlphaC)) != 0) {
        SetFeature(item.requested, kFeatureTextureAtlas, false);
      }
      features.MaskItem(item.requested, item.key);
      // An opaque mesh drops alpha in the depth pass, which leaves bone groups as its only reason
      // for vertex animation. Anything else keeps alpha and follows the player as well.
      if (material == kMaterialOpaque && !translucent) {
        SetFeature(item.key, kFeatureTextureAlphaUsage, false);
        SetFeature(item.key, kFeatureAlphaEnabled, false);
        SetFeature(item.key, kFeatureAnimationVertex, mesh.draw.boneGroups > 1);
      } else {
        SetFeature(item.key, kFeatureTextureAlphaUsage, true);
        SetFeature(item.key, kFeatureAlphaEnabled, true);
        SetFeature(item.key, kFeatureAnimationVertex, !inert);
      }
      item.ResolveProgram(renderer.Programs(), 3, renderer.TriangleMeshLayout(), 0, 3);
      const uint64_t key = MakeSortKey(queues.SortMode(0, slot), 2, 0, item.ProgramId(), n);
      FileMeshRecord(queues, key, BatchDrawItem::Create(bounds.box, n, partFilter, mesh.draw.lod[1], &mesh), mesh,
                     slot, k);
    } else if (k == 1 || k == 3) {
      // The requested bits stay on the mesh between draws, so conditions are written as true or
      // false; setting only the true ones would leave stale bits behind.
      uint64_t* r = item.requested;
      SetFeature(r, kFeaturePointLighting,
                 features.Allows(kFeaturePointLighting) && renderer.PointLightDataAt(drawFields.position));
      SetFeature(r, kFeaturePointLightingVertexData, (flags & kSubmitFlagPointLightData) != 0);
      SetFeature(r, kFeatureAnimationVertex, !inert);
      const bool tinted = drawFields.tint[0] != 0.0f || drawFields.tint[1] != 0.0f || drawFields.tint[2] != 0.0f ||
                          drawFields.tint[3] != 0.0f;
      SetFeature(r, kFeatureTint, tinted);
      SetFeature(r, kFeatureRefraction, refractive);
      SetFeature(r, kFeatureNormalMap, (flags & (kSubmitFlagNormalA | kSubmitFlagNormalB)) != 0);
      // Specular lighting or light scattering brings the fog bit at any distance. Otherwise the
      // box must lie beyond fogDistance, compared in squares: with 100, a distance of 101 passes
      // as 10201 against 10000.
      const bool fog = features.Allows(kFeatureSpecularLighting) || features.Allows(kFeatureLightScattering) ||
                       (features.Allows(kFeatureFogDistance) &&
                        bounds.distanceSquared > features.fogDistance * features.fogDistance);
      SetFeature(r, kFeatureFogDistance, fog);
      const bool volumetric =
          translucent && features.Allows(kFeatureVolumetricScattering) && renderer.ScatteringActive();
      SetFeature(r, kFeatureVolumetricScattering, volumetric);
      // Sun shadows stop at shadowDistance unless the mesh scatters volumetrically, which needs
      // them at any depth. The deferred kind is further limited to meshes that are neither
      // translucent nor refractive.
      if ((flags & kSubmitFlagSunShadows) != 0 && features.Allows(kFeatureSunlightShadows) &&
          (n < features.shadowDistance || volumetric)) {
        SetFeature(r, kFeatureSunlightShadows, true);
        SetFeature(r, kFeatureDeferredShadows,
                   features.Allows(kFeatureDeferredShadows) && !translucent && !refractive);
      } else {
        SetFeature(r, kFeatureSunlightShadows, false);
        SetFeature(r, kFeatureDeferredShadows, false);
      }
      SetFeature(r, kFeatureTranslucentShadows, !translucent);
      if (mesh.draw.viewportMapIndex == -1) {
        SetFeature(r, kFeatureViewportMap, false);
      } else {
        SetFeature(r, kFeatureViewportMap, true);
        // Must follow the fog and volumetric lines above, because it overrides what they set.
        if (mesh.draw.viewportMapIndex < -1) {
          SetFeature(r, kFeatureLightScattering, false);
          SetFeature(r, kFeatureVolumetricScattering, false);
          SetFeature(r, kFeatureFogDistance, false);
        }
      }
      if (features.Allows(kFeatureSsao)) {
        // Reads the refraction bit written earlier in this pass, so that line has to stay ahead of
        // this one.
        SetFeature(r, kFeatureSsao, !translucent && !HasFeature(r, kFeatureRefraction));
      }
      SetFeature(r, kFeatureStippleTransparencyCutout, drawFields.canopyCut);
      features.MaskItem(r, item.key);
      SetFeature(item.key, kFeatureTextureAtlas, mesh.draw.atlas != nullptr);
      SetFeature(item.key, kFeatureAlphaEnabled, translucent || material != kMaterialOpaque);
      SetFeature(item.key, kFeatureTextureAlphaUsage, SubmitAlphaFlags(flags) || material != kMaterialOpaque);
      SetFeature(item.key, kFeatureHdrScale, (flags & kSubmitFlagHdr) != 0 && renderer.HdrOutput());
      item.ResolveProgram(renderer.Programs(), 0, renderer.TriangleMeshLayout(), static_cast<int32_t>(k), 3);
      const uint8_t tag = mesh.draw.firstItemTag < 0 ? 0 : static_cast<uint8_t>(mesh.draw.firstItemTag);
      // Tag in the high four bits, mesh position in the low four, capped at 15: tag 3 and position
      // 5 give 53, position 20 gives 63. Only the tag's low four bits survive the cast, and a mesh
      // without items counts as tag 0, not 255 as in other passes.
      const uint8_t layer = static_cast<uint8_t>((tag << 4) | std::min<uint32_t>(index, 15));
      const uint64_t key = MakeSortKey(queues.SortMode(k, slot), 2, layer, item.ProgramId(), n);
      const int32_t lod = k == 3 ? mesh.draw.lod[0] : mesh.draw.lod[2];
      FileMeshRecord(queues, key, BatchDrawItem::Create(bounds.box, n, partFilter, lod, &mesh), mesh, slot, k);
    } else if (k == 2) {
      const uint64_t key =
          PrepareItemSecondary(mesh, item, renderer, features, {queues.SortMode(2, slot), n, translucent, 2});
      FileMeshRecord(queues, key, BatchDrawItem::Create(bounds.box, n, partFilter, mesh.draw.lod[0], &mesh),
                     mesh, slot, k);
    } else if (k == 4) {
      // Pass 4 files its record at the fixed level 4 instead of reading draw.lod, and under sort
      // group 4.
      features.MaskItem(item.requested, item.key);
      SetFeature(item.key, kFeatureTextureAtlas, mesh.draw.atlas != nullptr);
      SetFeature(item.key, kFeatureTextureAlphaUsage, SubmitAlphaFlags(flags) || material == kMaterialAlphaTested);
      item.ResolveProgram(renderer.Programs(), 0, renderer.TriangleMeshLayout(), 4, 1);
      const uint64_t key = MakeSortKey(queues.SortMode(4, slot), 4, mesh.draw.LayerTag(255), item.ProgramId(), n);
      FileMeshRecord(queues, key, BatchDrawItem::Create(bounds.box, n, partFilter, 4, &mesh), mesh, slot, k);
    } else if (k == 7) {
      // The model's entity highlight (its strength, then its mode).
      if (!(highlightColour[3] > 0.0f)) continue;
      // Whole-model bounds even for opaque meshes, so the highlight records of one model share a
      // depth.
      const MeshViewBounds whole = ComputeViewBounds(mesh, true, view);
      const bool moded = highlightMode != 0.0f;
      // A nonzero mode puts both records in slot 7; otherwise they go to slots 8 and 9. The first
      // is marked by firstRecord.
      const uint32_t firstSlot = moded ? 7 : 8;
      const uint32_t secondSlot = moded ? 7 : 9;
      uint64_t key = PrepareItemHighlight(mesh, item, renderer, features, queues.SortMode(7, firstSlot),
                                          whole.nearest, translucent, 1);
      BatchDrawItem* first = BatchDrawItem::Create(whole.box, whole.nearest, partFilter, mesh.draw.lod[0], &mesh);
      first->firstRecord = 1;
      FileMeshRecord(queues, key, first, mesh, firstSlot, k);
      key = PrepareItemHighlight(mesh, item, renderer, features, queues.SortMode(7, secondSlot), whole.nearest,
                                 translucent, 16);
      BatchDrawItem* second =
          BatchDrawItem::Create(whole.box, whole.nearest, partFilter, mesh.draw.lod[0], &mesh);
      FileMeshRecord(queues, key, second, mesh, secondSlot, k);
    } else if (k == 8) {
      if (pass.kind8Mode == 0) continue;
      GpuQueryList* queries = drawFields.queries.get();
      // A model with queries draws only in slot 6 and needs bit 6 (0x40) of the pass's slot mask.
      // One without needs its own slot's bit, such as bit 0 for a plain opaque mesh, and a
      // kind8Mode of 1.
      if (queries != nullptr) {
        const bool use = (pass.slotMask & (1u << 6)) != 0;
        slot = 6;
        if (!use) continue;
      } else {
        if ((pass.slotMask & (1u << slot)) == 0) continue;
        if (slot != 6 && pass.kind8Mode != 1) continue;
      }
      const uint64_t key =
          PrepareItemSecondary(mesh, item, renderer, features, {queues.SortMode(8, slot), n, translucent, 8});
      BatchDrawItem* record = BatchDrawItem::Create(bounds.box, n, partFilter, mesh.draw.lod[0], &mesh);
      // Without a set at this position the record is still filed, just without a query.
      if (queries != nullptr && !queries->sets.empty() && index < queries->sets.size()) {
        record->querySet = queries->sets[index].get();
        record->hasQuery = 1;
      }
      FileMeshRecord(queues, key, record, mesh, slot, k);
    }
  }
}

}  // namespace hlx
