/*
 * Combines location placements into merged models and gives those that must stay apart a model of
 * their own. LocationMergeJob::Run holds the input's mutex throughout, sorts the placements first
 * fit into groups, hands these to BuildMergedBatches and then builds the separate instances. A
 * batch member has its scale, turns, ground fit, orientation and position worked into its
 * vertices, while an instance has the ground fit applied and carries the rest as fields. Both
 * paths work on copies of the input's models, stamped with the placement's pick id. The result is
 * set last, so a failed run leaves it empty.
 */
#include "world/mapsquare/LocationMerge.h"

#include <algorithm>
#include <cmath>

#include "core/math/Quaternion.h"
#include "core/memory/FixedPool.h"
#include "model/ContourGrid.h"
#include "model/build/StaticBatchBuilder.h"
#include "world/mapsquare/LocationModelRequest.h"

namespace hlx {
namespace {

using LocationMergeResultPool = FixedPool<LocationMergeResult, 96>;

// Counts only the first index list of each mesh; billboards do not weigh on the group's index
// limit.
uint32_t IndexCount(const RenderModel& model) {
  uint32_t n = 0;
  for (const MeshHandle& mesh : model.meshes) n += static_cast<uint32_t>(mesh->geometry->indexLists[0].size());
  return n;
}

// New pick ids wherever the copy carried its old one.
void StampPickId(RenderModel& model, int32_t pickId, int32_t modelKey) {
  // The old tag is taken before it is overwritten, because it tells which records to change;
  // records with another tag keep theirs.
  const int32_t old = model.drawTag;
  for (MeshHandle& mesh : model.meshes) {
    for (DrawRecord& r : mesh->drawRecords) {
      if (r.drawTag == old) r.drawTag = pickId;
    }
  }
  for (BillboardHandle& b : model.billboards) {
    for (DrawRecord& r : b->drawRecords) {
      if (r.drawTag == old) r.drawTag = pickId;
    }
  }
  model.drawTag = pickId;
  model.sourceKey = modelKey;
}

// The lean of a location of ground mode 3 to the slope under its footprint,
// from the placement's packed footprint and angle limits.
Matrix GroundTilt(const LocationMergePlacement& p, uint8_t rotation) {
  const std::array<int32_t, 4> limits = LocationTiltCorners(static_cast<uint32_t>(p.groundParameter));
  static const ContourGrid kNone;
  Matrix tilt;
  ContourTiltMatrix(tilt, limits[0], limits[1], limits[2], limits[3], rotation, p.heightMap ? *p.heightMap : kNone,
                    p.baseHeight);
  return tilt;
}

// Either height map is enough; the functions called next put an empty grid in place of a missing
// one.
bool AdaptsToGround(const LocationMergePlacement& p) {
  return !p.noGroundAdaptation && p.groundMode != 0 && (p.heightMap || p.upperHeightMap);
}

// Bends or lifts the vertices of a model to the ground under it; a location
// that leans to the slope (mode 3) is handled by its caller.
void FitVerticesToGround(RenderModel& model, const LocationMergePlacement& p, uint8_t rotation) {
  static const ContourGrid kNone;
  model.ComputeBounds();
  model.FitToGround(p.groundMode, p.groundParameter, p.sizeX, p.sizeZ, rotation, p.heightMap ? *p.heightMap : kNone,
                    p.upperHeightMap ? *p.upperHeightMap : kNone, p.baseHeight);
}

// A location that stays its own model leans through its base matrix, so
// every later placement of the model keeps the lean.
void AdaptInstanceToGround(RenderModel& model, const LocationMergePlacement& p) {
  if (!AdaptsToGround(p)) return;
  if (p.groundMode != kLocationTiltContourMode) {
    FitVerticesToGround(model, p, p.rotation);
    return;
  }
  // Slot 0 is recomputed from slots 2 and 1, so the lean has to be in slot 2 first. The
  // placement's rotation is passed on because the model itself has not been turned.
  model.matrices[2] = GroundTilt(p, p.rotation);
  Matrix::Multiply(model.matrices[0], model.matrices[2], model.matrices[1]);
}

// A copy merged into a batch has no matrix of its own: the lean goes into
// its vertices, after its quarter turns (so with rotation 0).
void AdaptMergedCopyToGround(RenderModel& copy, const LocationMergePlacement& p) {
  if (!AdaptsToGround(p)) return;
  if (p.groundMode != kLocationTiltContourMode) {
    FitVerticesToGround(copy, p, 0);
    return;
  }
  const Matrix tilt = GroundTilt(p, 0);
  // Anchors get the same matrix as the geometry, or they would come away from the surface they
  // belong to. The matrix acts about the copy's own origin, so this has to run before the copy is
  // translated.
  for (MeshHandle& mesh : copy.meshes) mesh->TransformByMatrix(tilt);
  for (BillboardHandle& b : copy.billboards) b->TransformByMatrix(tilt);
  for (auto* list : {&copy.tripleAnchors, &copy.pointAnchors}) {
    for (AnchorRef& a : *list) a->TransformByMatrix(tilt);
  }
}

// Sizes count 512 units per tile, so 1024 x 512 covers 2 x 1 tiles. With exchange the two are
// swapped, for a model whose vertices have not been given the placement's odd quarter turn.
void StampVertexTiles(RenderModel& model, const LocationMergePlacement& p, bool exchange) {
  int32_t w = p.sizeX / 512;
  int32_t h = p.sizeZ / 512;
  if (exchange) std::swap(w, h);
  model.SetVertexTiles(p.drawLevel, p.areaOriginX, p.areaOriginZ, static_cast<uint8_t>(p.tileX + p.areaOriginX),
                       static_cast<uint8_t>(p.tileZ + p.areaOriginZ), static_cast<uint8_t>(w),
                       static_cast<uint8_t>(h));
}

void MarkChanged(RenderModel& model) {
  for (MeshHandle& mesh : model.meshes) mesh->geometry->changed = 1;
  for (BillboardHandle& b : model.billboards) b->geometry->changed = 1;
}

}  // namespace

// Smooths the normals of vertices that share a position, also between meshes, which is why the
// first pass covers every mesh before anything is written. Positions must match exactly, so the
// merged copies must already stand in common coordinates. Two normals (127, 0, 0) and (0, 127, 0)
// sum to (1, 1, 0), normalise to about 0.707 each and are written back as 89, the fraction being
// cut off.
void WeldNormals(RenderModel& merged) {
  struct Key {
    float x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      auto part = [](float v, float f) {
        const float p = v * f;
        // Converting a float beyond the int64 range is undefined, so large products are clamped
        // first.
        return static_cast<int64_t>(p > 9.2e18f ? 9.2e18f : (p < -9.2e18f ? -9.2e18f : p));
      };
      return static_cast<size_t>(part(k.x, 73856096.0f) ^ part(k.y, 19349652.0f) ^ part(k.z, 83492792.0f));
    }
  };
  struct Node {
    uint32_t count = 0;
    float sum[3] = {0.0f, 0.0f, 0.0f};
  };
  std::unordered_map<Key, Node, Hash> nodes;
  // 1. Accumulate the normals of every position.
  for (MeshHandle& mesh : merged.meshes) {
    ModelMesh& g = *mesh->geometry;
    const size_t n = std::min(g.positions.size(), g.attributes.size());
    for (size_t i = 0; i < n; ++i) {
      Node& node = nodes[Key{g.positions[i].x, g.positions[i].y, g.positions[i].z}];
      node.count += 1;
      // 0.007874016 is 1/127, undoing the factor used when writing back. Flat triangles add to the
      // sum too, though they do not take the result.
      for (int k = 0; k < 3; ++k) node.sum[k] += static_cast<float>(g.attributes[i].normal[k]) * 0.007874016f;
    }
  }
  // 2. Normalise the shared ones.
  for (auto& [key, node] : nodes) {
    if (node.count <= 1) continue;
    const float l2 = node.sum[0] * node.sum[0] + node.sum[1] * node.sum[1] + node.sum[2] * node.sum[2];
    // Opposite normals can cancel out; the sum then stays zero and the write-back skips it,
    // leaving the original normals.
    const float inv = l2 > 0.0f ? 1.0f / std::sqrt(l2) : 0.0f;
    for (float& c : node.sum) c *= inv;
  }
  // 3. Write back, leaving the vertices of flat triangles alone.
  for (MeshHandle& mesh : merged.meshes) {
    ModelMesh& g = *mesh->geometry;
    const size_t n = std::min(g.positions.size(), g.attributes.size());
    std::vector<uint8_t> flat(n, 0);
    const std::vector<uint16_t>& list = g.indexLists[0];
    for (size_t t = 0; t + 2 < list.size(); t += 3) {
      const uint16_t a = list[t], b = list[t + 1], c = list[t + 2];
      if (a >= n || b >= n || c >= n) continue;
      auto same = [&](uint16_t u, uint16_t v) {
        return std::equal(std::begin(g.attributes[u].normal), std::end(g.attributes[u].normal),
                          std::begin(g.attributes[v].normal));
      };
      // Equal normals on all three corners mark a flat face. The whole list is tested before any
      // normal of this mesh changes, and one flat triangle is enough to exempt a vertex that
      // others share.
      if (same(a, b) && same(a, c)) flat[a] = flat[b] = flat[c] = 1;
    }
    for (size_t i = 0; i < n; ++i) {
      if (flat[i]) continue;
      const Node& node = nodes[Key{g.positions[i].x, g.positions[i].y, g.positions[i].z}];
      if (node.count <= 1 || (node.sum[0] == 0.0f && node.sum[1] == 0.0f && node.sum[2] == 0.0f)) continue;
      for (int k = 0; k < 3; ++k) g.attributes[i].normal[k] = static_cast<int8_t>(static_cast<int32_t>(node.sum[k] * 127.0f));
      g.changed = 1;
    }
  }
}

// Packs shape in bits 0-4, variant in bit 5, rotation in bits 6-7 and the id above. Id 5, rotation
// 2, variant 1 and shape 10 give 1280 + 128 + 32 + 10 = 1450. Ids from 2^24 up lose their top
// bits.
uint32_t LocationModelKey(int32_t locationId, uint8_t rotation, uint8_t variant, uint8_t shape) {
  return (static_cast<uint32_t>(locationId) << 8) | ((rotation & 3u) << 6) | (variant ? 32u : 0u) | (shape & 31u);
}

// The fields stay apart while level + 1 is 0-7, the tiles and shape are 0-63 and the rotation is
// 0-3. Level 0, tile (3, 5), rotation 1 and shape 10 give 1 + 24 + 2560 + 32768 + 1310720 =
// 1346073. Bit 23 marks merged placements, so grouped must be settled before the id is taken.
int32_t LocationMergePlacement::PickId() const {
  const int32_t l = static_cast<int8_t>(level);
  const int32_t x = static_cast<int8_t>(tileX);
  const int32_t z = static_cast<int8_t>(tileZ);
  int32_t id = (l + 1) | (x << 3) | (z << 9) | (rotation << 15) | (shape << 17);
  if (grouped) id += 0x800000;
  return id;
}

// Tile 10 becomes 5120 on its axis; element 1 of the position is not set here.
PlacementAttachment LocationMergePlacement::Attachment() const {
  PlacementAttachment a;
  a.attachmentId = attachmentId;
  a.ids = attachmentIds;
  a.position[0] = static_cast<float>(worldTileX) * 512.0f;
  a.position[2] = static_cast<float>(worldTileZ) * 512.0f;
  a.level = level;
  return a;
}

const AssetStatus& LocationMergeJob::Run(void* /*context*/) {
  // 1-2. The input, locked for the whole run.
  result.Reset();
  input_ = static_cast<LocationMergeInput*>(input.get());
  // Without input the job counts as done, with an empty result.
  if (input_ == nullptr) return kAssetDone;
  std::lock_guard<std::mutex> hold(input_->mutex);
  // 3.
  SharedRef<LocationMergeResult> out = LocationMergeResultPool::Acquire();
  if (!out) return kAssetFailed;
  out->groups.reserve(16);
  // 4-5. Groups, first fit in creation order.
  std::vector<LocationMergePlacement*> separate;
  for (LocationMergePlacement& p : input_->placements) {
    // A missing key inserts an empty entry here, which then fails the test below like any entry
    // without a model.
    LocationModelEntry& entry = input_->models[p.ModelKey()];
    if (!entry.model) return kAssetFailed;  // one missing model fails the layer
    const int32_t w = entry.hasMaterialId ? entry.materialId : -1;
    const uint32_t n = IndexCount(*entry.model);
    // Set before the placement is stored in a group, since PickId reads it in both later steps.
    p.grouped = 1;
    if (p.individual || entry.keepSeparate) {
      p.grouped = 0;
      separate.push_back(&p);
      continue;
    }
    LocationMergeGroup* fit = nullptr;
    for (LocationMergeGroup& g : out->groups) {
      if (static_cast<int32_t>(g.placements.size()) >= kMergeGroupMaxPlacements) continue;
      // -1 stands for no material and goes with any. A group at -1 accepts a placement with
      // material 7 and becomes 7 itself, after which one with 9 has to look elsewhere.
      if (w != -1 && g.materialId != w && g.materialId != -1) continue;
      if (g.firstGroupKey != p.firstGroupKey || g.secondGroupKey != p.secondGroupKey) continue;
      // The sum is widened to 64 bits so it cannot wrap. Only joining is tested: a model that
      // reaches the limit alone still gets a new group, which then takes no more members.
      if (static_cast<uint64_t>(g.indexCount) + n >= kMergeGroupIndexLimit) continue;
      fit = &g;
      break;
    }
    if (fit == nullptr) {
      // Level, draw level and class byte come from the first member and are not compared above, so
      // later members may differ; the batch parts keep each member's own values. Adding a group
      // can move the others, so fit must not be kept beyond this pass.
      LocationMergeGroup& g = out->groups.emplace_back();
      g.level = p.level;
      g.drawLevel = p.drawLevel;
      g.classByte = static_cast<int8_t>(p.classByte);
      g.materialId = w;
      g.hasPlainMeshes = entry.model->meshes.empty() ? 0 : 1;
      g.hasSecondListMeshes = entry.model->billboards.empty() ? 0 : 1;
      g.firstGroupKey = p.firstGroupKey;
      g.secondGroupKey = p.secondGroupKey;
      fit = &g;
    } else if (fit->materialId == -1) {
      fit->materialId = w;
    }
    fit->indexCount += n;
    fit->placements.push_back(p);
    if (p.attachmentId != -1 || !p.attachmentIds.empty()) fit->attachments.push_back(p.Attachment());
  }
  // 6.
  BuildMergedBatches(*out);
  // 7. Locations that stay their own model.
  for (LocationMergePlacement* p : separate) {
    auto found = input_->models.find(p->ModelKey());
    if (found == input_->models.end() || !found->second.model) continue;
    auto model = std::make_shared<RenderModel>();
    model->Copy(*found->second.model, 1);
    StampPickId(*model, p->PickId(), found->second.modelKey);
    AdaptInstanceToGround(*model, *p);
    StampVertexTiles(*model, *p, (p->rotation & 1) != 0);  // the instance model itself is not turned
    MarkChanged(*model);
    model->serial = RenderModel::NextSerial();
    model->ComputeBounds();
    for (MeshHandle& mesh : model->meshes) mesh->geometry->QuantisePositions();
    // Scale and orientation are only recorded here; the model's vertices do not contain them.
    LocationMergeInstance& in = out->instances.emplace_back();
    in.level = p->level;
    in.classByte = static_cast<int8_t>(p->classByte);
    in.locationId = p->locationId;
    in.secondGroupKey = p->secondGroupKey;
    in.shape = p->shape;
    in.rotation = p->rotation;
    std::copy(std::begin(p->orientation), std::end(p->orientation), in.orientation);
    std::copy(std::begin(p->offset), std::end(p->offset), in.offset);
    in.extraValue = p->extraValue;
    std::copy(std::begin(p->scale), std::end(p->scale), in.scale);
    in.extraValue2 = p->extraValue2;
    in.variantFlag = p->variantFlag;
    in.decorationOffset = p->decorationOffset;
    in.decorationFlag = p->decorationFlag;
    in.worldTileX = p->worldTileX;
    in.worldTileZ = p->worldTileZ;
    in.sizeX = p->sizeX / 512;
    in.sizeZ = p->sizeZ / 512;
    in.byteSix = p->byteSix;
    in.position[0] = static_cast<float>(p->localX) + p->offset[0];
    in.position[1] = static_cast<float>(p->baseHeight + p->heightOffset) + p->offset[1];
    in.position[2] = static_cast<float>(p->localZ) + p->offset[2];
    in.model = model;
  }
  // 8.
  result = SharedRef<AssetObject>(out);
  return kAssetDone;
}

// Must be called with the input locked, as it looks up the models in input_ while Run holds the
// mutex.
void LocationMergeJob::BuildMergedBatches(LocationMergeResult& result) {
  result.batches.reserve(result.groups.size());
  for (LocationMergeGroup& group : result.groups) {
    std::shared_ptr<RenderModel> merged;
    std::unique_ptr<StaticBatchBuilder> plan;
    // The placed copies stay alive until the plan's members are merged.
    std::vector<std::unique_ptr<RenderModel>> copies;
    std::vector<MergedLocationPart> parts;
    parts.reserve(group.placements.size());
    for (const LocationMergePlacement& member : group.placements) {
      const LocationMergePlacement* p = &member;
      // 3-4. Left out, or without a model.
      if (p->markFlag && p->attachmentId == -1 && p->attachmentIds.empty()) continue;
      auto found = input_->models.find(p->ModelKey());
      if (found == input_->models.end() || !found->second.model) continue;
      // 5-7. A copy carrying the placement's pick id.
      const int32_t pickId = p->PickId();
      // Each copy is held by pointer, so its address stays the same while the vector grows.
      RenderModel& copy = *copies.emplace_back(std::make_unique<RenderModel>());
      copy.Copy(*found->second.model, 1);
      StampPickId(copy, pickId, found->second.modelKey);
      // 8-10. Scale, then the quarter turns of the rotation.
      if (p->scale[0] != 1.0f || p->scale[1] != 1.0f || p->scale[2] != 1.0f) {
        copy.Scale(p->scale[0], p->scale[1], p->scale[2]);
      }
      if (p->rotation != 0) {
        for (MeshHandle& mesh : copy.meshes) mesh->RotateQuarterTurns(p->rotation, 1);
        for (BillboardHandle& b : copy.billboards) b->RotateQuarterTurns(p->rotation, 1);
        for (auto* list : {&copy.tripleAnchors, &copy.pointAnchors}) {
          for (AnchorRef& a : *list) a->RotateQuarterTurns(p->rotation, 1);
        }
      }
      // 11. Ground adaptation of the turned copy.
      AdaptMergedCopyToGround(copy, *p);
      // 13. The placement's orientation.
      const float* o = p->orientation;
      if (o[0] != 0.0f || o[1] != 0.0f || o[2] != 0.0f || o[3] != 1.0f) {
        Quaternion q;
        q.x = o[0];
        q.y = o[1];
        q.z = o[2];
        q.w = o[3];
        copy.Rotate(q);
      }
      // 14. Into the area's coordinates.
      const float position[3] = {static_cast<float>(p->localX) + p->offset[0],
                                 static_cast<float>(p->baseHeight + p->heightOffset) + p->offset[1],
                                 static_cast<float>(p->localZ) + p->offset[2]};
      copy.Translate(position[0], position[1], position[2]);
      // 15-16.
      StampVertexTiles(copy, *p, false);
      MarkChanged(copy);
      copy.serial = RenderModel::NextSerial();
      copy.ComputeBounds();
      // 17. Into the group's merged model.
      if (!merged) {
        merged = std::make_shared<RenderModel>();
        // Slot limits on: a merged mesh must stay within the group and
        // texture slots one draw can bind.
        plan = std::make_unique<StaticBatchBuilder>(*merged, true);
      }
      plan->AddModel(copy, nullptr, false);
      MergedLocationPart& part = parts.emplace_back();
      part.pickId = pickId;
      part.level = p->level;
      part.drawLevel = p->drawLevel;
      part.classByte = static_cast<int8_t>(p->classByte);
      part.footprintB = p->footprintB;
      part.footprintA = p->footprintA;
      part.worldTileX = p->worldTileX;
      part.worldTileZ = p->worldTileZ;
      std::copy(position, position + 3, part.position);
      part.sizeX = p->sizeX / 512;
      part.sizeZ = p->sizeZ / 512;
      // Taken after the translation, so the bounds are in the area's coordinates, like position.
      part.bounds = copy.bounds;
      part.resolveFlag = p->resolveFlag;
      part.locationId = p->locationId;
      part.shape = p->shape;
      part.rotation = p->rotation;
      std::copy(std::begin(p->orientation), std::end(p->orientation), part.orientation);
      std::copy(std::begin(p->scale), std::end(p->scale), part.scale);
      part.secondGroupKey = p->secondGroupKey;
      part.markFlag = p->markFlag;
      part.decorationOffset = p->decorationOffset;
      part.extraFlag = p->extraFlag;
    }
    // A skipped group leaves no gap, so a batch's index need not equal its group's.
    if (!merged) continue;  // every member left out: no batch
    plan->MergeBuckets();
    // The weld follows the merge, so that touching copies of different locations share their
    // normals.
    WeldNormals(*merged);
    merged->OrderDrawRecords();
    for (MeshHandle& mesh : merged->meshes) mesh->geometry->QuantisePositions();
    MergedLocationBatch& batch = result.batches.emplace_back();
    batch.hasSecondListMeshes = merged->billboards.empty() ? 0 : 1;
    batch.hasPlainMeshes = merged->meshes.empty() ? 0 : 1;
    batch.firstGroupKey = group.firstGroupKey;
    batch.secondGroupKey = group.secondGroupKey;
    batch.attachments = group.attachments;
    batch.parts = std::move(parts);
    batch.model = merged;
  }
}

}  // namespace hlx
