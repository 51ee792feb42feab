/*
 * Turns the placed locations of one map square into the input of a merge job, and the job's result
 * into nodes and objects under the scene's root. Poll converts the entries into placement records
 * and stores each distinct model once under its key; the filled payload then becomes the job's
 * input. Finish hands the result to ApplyResult, which makes one batch object per merged model and
 * a separate object per location that stays its own model. The model index filled by Poll must
 * survive until then, because the source materials are looked up in it. Cancel clears the scene
 * pointer, which makes a later Poll fail and ApplyResult do nothing.
 */
#include "world/mapsquare/SceneBuildRequest.h"

#include <bit>
#include <cmath>
#include <utility>

#include "assets/pool/AssetPools.h"
#include "core/math/Quaternion.h"
#include "core/memory/FixedPool.h"
#include "scene/node/SceneOwner.h"

namespace hlx {
namespace {

using SceneBuildRequestPool = FixedPool<SceneBuildRequest, kSceneBuildRequestSlots>;
using SceneBuildPayloadPool = FixedPool<LocationMergeInput, kSceneBuildInputSlots>;
using LocationBatchJobPool = FixedPool<LocationMergeJob, kLocationBatchJobSlots>;
using MergedLocationObjectPool = FixedPool<MergedLocationObject, kMergedLocationObjectSlots>;
using LocationObjectPool = FixedPool<LocationObject, kLocationObjectSlots>;

// Cuts the fraction first and then saturates, so 40000 becomes 32767. NaN and both infinities
// become 0.
int16_t SceneBuildTrunc16(float v) {
  if (!std::isfinite(v)) return 0;
  const float t = std::trunc(v);
  if (t > 32767.0f) return 32767;
  if (t < -32768.0f) return -32768;
  return static_cast<int16_t>(t);
}

// The job reads the models as std::shared_ptr; each one keeps the pooled
// reference it came from alive.
std::shared_ptr<RenderModel> SceneBuildSharedModel(const SharedRef<RenderModel>& model) {
  if (!model) return {};
  // The deleter frees nothing itself. It drops the captured pooled reference once the last
  // shared_ptr copy is gone, and the lambda is mutable because resetting the capture changes it.
  return std::shared_ptr<RenderModel>(model.get(), [held = model](RenderModel*) mutable { held.Reset(); });
}

constexpr float kSceneBuildSquareUnits = 64.0f * 512.0f;  // a square's side in world units

// Disposes of a node that found no owner because its object could not be acquired. It is taken out
// of its parent before it is destroyed.
void SceneBuildReleaseNode(TransformNode* node) {
  if (node == nullptr) return;
  TransformNode::Detach(node);
  TransformNode::Destroy(node);
}

}  // namespace

// The table has one entry per slot, so a change of kSceneBuildSlotCount needs matching values
// here. A slot outside the range gets 0.
int32_t SceneBuildSlotPriority(int32_t slot) {
  static constexpr int32_t kPriorities[kSceneBuildSlotCount] = {32768, 32768, 16384, 16384, 4096};
  return slot >= 0 && slot < kSceneBuildSlotCount ? kPriorities[slot] : 0;
}

namespace {

// The merge job hands its models over as std::shared_ptr; the scene's batch
// holds a SharedRef. This block keeps the shared_ptr alive for as long as
// any SharedRef does.
class SceneBuildModelBlock final : public SharedControlBlock {
 public:
  explicit SceneBuildModelBlock(std::shared_ptr<RenderModel> model) : model_(std::move(model)) {}
  // Drops the model but leaves the block itself in place; the block is freed separately in
  // Destroy.
  bool Dispose() override {
    model_.reset();
    return true;
  }
  void Destroy() override { delete this; }

 private:
  std::shared_ptr<RenderModel> model_;
};

// Every call creates its own control block. References made by two calls for the same model are
// counted apart, and the model lives until both blocks and the other shared_ptr owners have let
// go.
SharedRef<RenderModel> SceneBuildModelRef(const std::shared_ptr<RenderModel>& model) {
  if (!model) return SharedRef<RenderModel>();
  return SharedRef<RenderModel>::Adopt(new SceneBuildModelBlock(model), model.get());
}

// The shape of the ground decorations that the "GroundDecor" setting hides.
constexpr uint8_t kBatchGroundDecorationShape = 22;

// One batch record per merged part, keyed by the pick id its triangles carry.
std::vector<BatchedLocation> SceneBuildBatchRecords(const std::vector<MergedLocationPart>& parts) {
  // Records keep the order of the parts, one for one. MarkPlacement depends on this, as it uses a
  // single index for both.
  std::vector<BatchedLocation> records;
  records.reserve(parts.size());
  for (const MergedLocationPart& part : parts) {
    BatchedLocation& r = records.emplace_back();
    r.key = part.pickId;
    r.level = part.level;
    r.renderLevel = part.drawLevel;
    r.x = part.worldTileX;
    r.y = part.worldTileZ;
    std::copy(std::begin(part.position), std::end(part.position), r.position);
    r.width = part.sizeX;
    r.length = part.sizeZ;
    // Empty bounds are not copied, so the record keeps its initial box instead of an inverted one.
    if (!part.bounds.IsEmpty()) {
      r.boundsMin[0] = part.bounds.min.x;
      r.boundsMin[1] = part.bounds.min.y;
      r.boundsMin[2] = part.bounds.min.z;
      r.boundsMax[0] = part.bounds.max.x;
      r.boundsMax[1] = part.bounds.max.y;
      r.boundsMax[2] = part.bounds.max.z;
    }
    r.id = part.locationId;
    r.shape = part.shape;
    r.groundDecoration = part.shape == kBatchGroundDecorationShape ? 1 : 0;
    r.roofLevel = part.classByte;  // the level from which it counts as a roof; -1: never
    r.rotation = part.rotation;
    r.placementTag = part.decorationOffset;
  }
  return records;
}

// The node of a location that stays its own model: at its place in the
// square, turned by the placement's quarter turns and then its orientation
// (the merged copies are turned the same way before they are merged), and
// hung under the world's root.
void PlaceInstanceNode(LocationObject& object, const LocationMergeInstance& in, TransformNode* root) {
  TransformNode* node = object.transform;
  if (node == nullptr) return;
  // The shift by 6 turns a world tile into its square: tile 3212 lies in square 50, whose corner
  // is at 50 * 32768 = 1638400. The instance position is relative to that corner.
  const float cornerX = static_cast<float>(in.worldTileX >> 6) * kSceneBuildSquareUnits;
  const float cornerZ = static_cast<float>(in.worldTileZ >> 6) * kSceneBuildSquareUnits;
  node->position[0] = cornerX + in.position[0];
  node->position[1] = in.position[1];
  node->position[2] = cornerZ + in.position[2];
  // A quaternion takes half the angle, so one quarter turn contributes 45 degrees. Rotation 1
  // gives (0, 0.7071, 0, 0.7071); the mask keeps the count within 0 to 3.
  const float half = static_cast<float>(in.rotation & 3) * 0.78539816f;
  Quaternion turned;
  // Quaternion products depend on their order: swapping the two operands would turn a tilted
  // location about the wrong axis.
  Quaternion::MultiplyInto(turned, Quaternion(in.orientation[0], in.orientation[1], in.orientation[2], in.orientation[3]),
                           Quaternion(0.0f, std::sin(half), 0.0f, std::cos(half)));
  node->rotation[0] = turned.x;
  node->rotation[1] = turned.y;
  node->rotation[2] = turned.z;
  node->rotation[3] = turned.w;
  if (object.model.model && !object.model.model->bounds.IsEmpty()) {
    TransformNode::SetLocalBounds(node, object.model.model->bounds);
  }
  SceneNode::MarkSubtreeDirty(node, SceneNode::kTurned | SceneNode::kMoved);
  // A node that already has a parent stays where it is, so it is not attached twice.
  if (root != nullptr && node->Parent() == nullptr) TransformNode::AddChild(root, node);
}

}  // namespace

// The base is constructed before the members, so it builds its reference from the model parameter
// while that is still filled; the move into the member happens afterwards. The base gets an empty
// scene reference, and the scene is kept only as a plain pointer that this object does not own.
MergedLocationObject::MergedLocationObject(TransformNode* node, SceneOwner* scene, uint8_t firstGroupKey,
                                           uint8_t secondGroupKey, std::shared_ptr<RenderModel> model,
                                           const std::vector<MergedLocationPart>& parts)
    : LocationBatch(node, SharedRef<SceneOwner>(), firstGroupKey, secondGroupKey, SceneBuildModelRef(model),
                    SceneBuildBatchRecords(parts), false, 0),
      node(node), scene(scene), firstGroupKey(firstGroupKey), secondGroupKey(secondGroupKey),
      model(std::move(model)), parts(parts) {
  // One zeroed flag per part in every list, which makes a part's index valid in them all.
  for (auto& list : partFlags) list.assign(this->parts.size(), 0);
}

// The batch's scene node detaches and destroys the transform node.
MergedLocationObject::~MergedLocationObject() = default;

// Adds the flag bits to what is already set and clears nothing. The part lists and the batch
// records are range-checked separately, so an index past the end is ignored.
void MergedLocationObject::MarkPlacement(size_t index, uint8_t flag) {
  for (auto& list : partFlags) {
    if (index < list.size()) list[index] |= flag;
  }
  if (index >= records.size()) return;
  for (LocationFlagMap& map : maps) SetRecordFlags(map, records[index], flag);
}

namespace {

// Carries over shape, rotation, orientation and scale but no translation; the LocationObject
// constructor copies the offset on its own.
LocationShapePlacement MergeInstancePlacement(const LocationMergeInstance& in) {
  LocationShapePlacement p;
  p.shape = static_cast<uint8_t>(in.shape);
  p.rotation = static_cast<uint8_t>(in.rotation);
  for (int i = 0; i < 4; ++i) p.transform.rotation[i] = in.orientation[i];
  for (int i = 0; i < 3; ++i) p.transform.scale[i] = in.scale[i];
  return p;
}

}  // namespace

// The entity base is given no scene reference and no model. The body then installs the finished
// model and sets the state fields to match, so that the entity counts as built.
LocationObject::LocationObject(TransformNode* node, SceneOwner* scene, const LocationMergeInstance& in, int32_t localX,
                               int32_t localZ, std::shared_ptr<RenderModel> model)
    : LocationEntity(node, SharedRef<SceneOwner>(), in.level, in.locationId, MergeInstancePlacement(in),
                     static_cast<uint8_t>(in.shape == 2 ? 1 : 0), 0, in.worldTileX, in.worldTileZ, localX, localZ,
                     SharedRef<RenderModel>()),
      scene(scene),
      builtModel(std::move(model)) {
  for (int i = 0; i < 3; ++i) offset[i] = in.offset[i];
  variantFlag = in.variantFlag;
  secondGroupKey = in.secondGroupKey;
  localTileX = localX;
  localTileZ = localZ;
  // The same value is kept in two forms: -1 reads as 255 in this unsigned byte and stays -1 in
  // roofLevel.
  classByte = static_cast<uint8_t>(in.classByte);
  roofLevel = in.classByte;  // -1: never counts as a roof
  placementTag = in.decorationOffset;
  decorationFlag = in.decorationFlag;
  sizeX = in.sizeX;
  sizeZ = in.sizeZ;
  flag = 0;
  byteSix = in.byteSix;
  // Built already: the entity update has nothing left to bring it to.
  levelWanted = 0;
  levelBuilt = 0;
  modelInPlace = true;
  // What the entity draws: the finished model the merge made for it.
  this->model.model = SceneBuildModelRef(builtModel);
}

LocationObject::~LocationObject() = default;

SceneBuildRequest::SceneBuildRequest(SceneOwner* scene, LocationFootprintGrid* footprints, int32_t priority,
                                     int32_t squareX, int32_t squareY, std::vector<SceneBuildEntry> entries)
    : AssetRequest(kAssetJobLocationBatch, priority), scene(scene), footprints(footprints), squareX(squareX),
      squareY(squareY), entries(std::move(entries)) {
  // Taken at construction, while Poll still checks for a missing payload before it uses it.
  payload = SceneBuildPayloadPool::Acquire();
}

SceneBuildRequest::~SceneBuildRequest() {
  modelIndex.clear();
  payload.Reset();
  batches.clear();
  LocationLevelJob::entities.clear();
}

// Translates one entry into the record the merge job reads. It returns false, leaving the output
// untouched, when the placement or model is missing, the model is not built beyond stage 2, or it
// has neither meshes, billboards nor triple anchors.
bool SceneBuildRequest::FillRecord(const SceneBuildEntry& entry, int32_t sx, int32_t sy, SceneOwner* scene,
                                   LocationMergePlacement& out) {
  if (!entry.placement || !entry.model) return false;
  const LocationPlacement& p = *entry.placement;
  const RenderModel& model = *entry.model;
  // Only models built far enough, and with something to draw, are merged.
  if (model.buildStage <= 2) return false;
  if (model.meshes.empty() && model.billboards.empty() && model.tripleAnchors.empty()) return false;
  const SceneBuildDefinitionValues& d = entry.definition;
  const uint8_t flagA = p.isFromMainFile != 0 ? 1 : 0;
  const uint8_t flagB = p.isType2Primary;
  const int32_t type = p.type;

  out = LocationMergePlacement();
  out.locationId = p.id;
  out.level = p.level;
  // World tile from square and local tile: square 50 and tile 12 give 3212.
  out.worldTileX = static_cast<int16_t>(sx * 64 + p.x);
  out.worldTileZ = static_cast<int16_t>(sy * 64 + p.y);
  // A tile whose level-1 settings say "bridge" draws its locations one level up.
  const int32_t bridge = scene != nullptr ? scene->GetTileFlags(1, out.worldTileX, out.worldTileZ) : -1;
  out.drawLevel = static_cast<uint8_t>(p.level + ((bridge != -1 && (bridge & 2) != 0) ? 1 : 0));
  out.tileX = p.x;
  out.tileZ = p.y;
  out.areaOriginX = static_cast<uint8_t>(sx * 64);
  out.areaOriginZ = static_cast<uint8_t>(sy * 64);
  int32_t sizeX = d.sizeX, sizeY = d.sizeY;
  // The mask ignores bit 1, so rotations 0 and 2 keep the size while 1 and 3 swap it: a 2 x 3
  // location turned once covers 3 x 2 tiles.
  if ((p.rotation & 0xFD) != 0) std::swap(sizeX, sizeY);
  const int32_t footX = sizeX * 512, footY = sizeY * 512;
  out.sizeX = static_cast<int16_t>(footX);
  out.sizeZ = static_cast<int16_t>(footY);
  // The position is the centre of the footprint, which is why the sizes must be swapped first.
  // Tile 12 with a width of 2 and no offset gives 6144 + 512 = 6656.
  out.localX = static_cast<int16_t>(p.x * 512 + SceneBuildTrunc16(d.vectorB[0]) + footX / 2);
  out.baseHeight = static_cast<int16_t>(SceneBuildTrunc16(d.vectorB[1]) + entry.height);
  out.localZ = static_cast<int16_t>(p.y * 512 + SceneBuildTrunc16(d.vectorB[2]) + footY / 2);
  out.footprintA = static_cast<uint16_t>(type == 22 && flagA != 0 ? d.valueM : 0);
  int32_t top = 0;
  // Only main-file placements get a top height: types 10 and 11 when valueL is 1, and type 22 when
  // valueM is set. For others it stays 0, and ApplyResult registers a footprint only if one of the
  // two footprint values is non-zero.
  if (flagA != 0 && (((type == 10 || type == 11) && d.valueL == 1) || (type == 22 && d.valueM != 0))) {
    // A height that is not finite, or does not fit 16 bits, is replaced by 1 rather than 0, so the
    // location still registers a footprint.
    const float t = std::isfinite(model.bounds.max.y) ? std::trunc(model.bounds.max.y) : 1.0f;
    top = (t < -32768.0f || t > 32767.0f) ? 1 : static_cast<int32_t>(t);
  }
  out.footprintB = static_cast<uint16_t>(static_cast<int16_t>(top));
  out.shape = p.type;
  out.rotation = p.rotation;
  for (int i = 0; i < 4; ++i) out.orientation[i] = p.orientation[i];
  for (int i = 0; i < 3; ++i) out.offset[i] = p.translation[i];
  out.extraValue = p.translation[3];
  for (int i = 0; i < 3; ++i) out.scale[i] = p.scale[i];
  // The fourth scale component is taken over bit for bit as an integer, not converted by value.
  out.extraValue2 = std::bit_cast<int32_t>(p.scale[3]);
  out.secondGroupKey = flagA ^ 1;
  // Level 0 gets 255, the byte form of -1, which marks a location that never counts as a roof.
  out.classByte = p.level == 0 ? 255 : entry.flaggedLevelBelow;
  // Mode 1 takes precedence, then a non-zero byteD, then byteC. Any non-zero outcome makes
  // ApplyResult demand a matching entry with a model before it builds the batch.
  out.resolveFlag = d.modeE == 1 ? 1 : (d.byteD != 0 ? d.byteD : d.byteC);
  out.individual = d.linkF ? 1 : 0;
  // The separate group byte for type 22 applies only if the general one is set; with a general
  // byte of 0 the result is 0 for type 22 too.
  out.firstGroupKey = type == 22 && d.groupByte != 0 ? d.type22GroupByte : d.groupByte;
  out.variantFlag = flagB;
  out.markFlag = d.byteI;
  out.byteSix = p.objectKind;
  out.extraFlag = (type == 22 && d.modeE == 0 && !d.flagJ && d.valueK != 1) ? 1 : 0;
  out.groundMode = d.contourMode;
  out.groundParameter = d.contourParameters;
  out.noGroundAdaptation = entry.entryFlag == 1 ? 1 : 0;
  out.decorationOffset = p.decorationOffset;
  out.decorationFlag = p.isType8Primary;
  if (d.hasAttachment) {
    out.attachmentId = d.attachmentId;
    out.attachmentIds = d.attachmentInts;
  }
  return true;
}

// Finishes in a single call and fails only without a payload or a scene. Entries that FillRecord
// turns down are skipped and do not fail the request, so the placement list may be shorter than
// the entry list, or empty.
const AssetStatus& SceneBuildRequest::Poll(ArchiveSet*, AssetDefinitionContext*) {
  LocationMergeInput* in = Payload();
  if (in == nullptr || scene == nullptr) return kAssetFailed;
  in->placements.clear();
  if (in->placements.capacity() < entries.size()) in->placements.reserve(entries.size());
  for (const SceneBuildEntry& entry : entries) {
    LocationMergePlacement record;
    if (!FillRecord(entry, squareX, squareY, scene, record)) continue;
    // Read before the record is moved into the list on the next line.
    const uint32_t key = record.ModelKey();
    in->placements.push_back(std::move(record));
    // The first entry with a given key supplies the model; later ones add just their placement.
    // Ten copies of one model give ten placements and one model entry.
    if (in->models.count(key) != 0) continue;
    LocationModelEntry& model = in->models[key];
    model.key = key;
    model.model = SceneBuildSharedModel(entry.model);
    model.modelKey = static_cast<int32_t>(key);
    const auto& sets = entry.model->materialSets;
    model.hasMaterialId = 0;  // a texture set names no single material to share
    // Set when a model has two or more material sets. JoinSourceMaterials looks only at the first
    // set of a source.
    model.keepSeparate = sets.size() > 1 ? 1 : 0;
    // Shares ownership, so ApplyResult can still reach the source's material sets after the job
    // has run.
    modelIndex[key] = model.model;
  }
  // Assigned once the placements and models are complete, since the job reads them through this
  // reference.
  input = payload;
  return kAssetDone;
}

void SceneBuildRequest::Cancel() {
  // Does not wait for the lock: if it is held elsewhere, the payload's contents are left alone and
  // the request keeps its reference. The mutex is part of the payload, so it has to be unlocked
  // before that reference is dropped.
  if (LocationMergeInput* in = Payload(); in != nullptr && in->mutex.try_lock()) {
    // Held here so the payload outlives its unlock even when this was its last reference.
    SharedRef<AssetObject> held = std::move(payload);
    in->placements.clear();
    in->models.clear();
    in->mutex.unlock();
    held.Reset();
  }
  modelIndex.clear();
  // From here on Poll reports failure and ApplyResult returns at once.
  scene = nullptr;
  entries.clear();
  batches.clear();
  LocationLevelJob::entities.clear();
  AssetRequest::Cancel();
}

SharedRef<AssetJob> SceneBuildRequest::CreateJob() { return LocationBatchJobPool::Acquire(); }

// Applies the result only when there is one, it has the expected type and the request was not
// cancelled. The entries are cleared after that step because ApplyResult searches them. The
// returned result is the same object, with its batches and instances already taken out.
SharedRef<AssetObject> SceneBuildRequest::Finish(const SharedRef<AssetObject>& finishedJobResult) {
  if (finishedJobResult && !IsCancelled()) {
    if (auto* result = dynamic_cast<LocationMergeResult*>(finishedJobResult.get())) ApplyResult(*result);
  }
  // The placements give their models back once the slot is built.
  entries.clear();
  return finishedJobResult;
}

void SceneBuildRequest::JoinSourceMaterials(RenderModel& merged) const {
  // One texture set serves the whole merged model: the first source's, then
  // the materials every later source adds to it, in the order the sources
  // were merged. The sources' own sets are left as they are.
  merged.materialSets.assign(1, nullptr);
  // Refers to the vector's only element, so the vector must not be resized while the loop runs.
  std::shared_ptr<MaterialTextureSet>& slot = merged.materialSets[0];
  for (uint32_t key : merged.mergedSourceKeys) {
    const auto it = modelIndex.find(key);
    // Keys without a known model or without materials are passed over and do not end the join.
    if (it == modelIndex.end() || !it->second || it->second->materialSets.empty()) continue;
    const std::shared_ptr<MaterialTextureSet>& set = it->second->materialSets.front();
    if (!set || set == slot) continue;
    if (!slot) {
      // The first usable set is shared as it is; a joined set appears only when a later source
      // brings a different one. If the join yields nothing, the current set stays.
      slot = set;
    } else if (std::shared_ptr<MaterialTextureSet> joined = slot->JoinedWith(*set)) {
      slot = std::move(joined);
    }
  }
  // Removes the placeholder when no source had a set, so the model does not end up with a null
  // entry.
  if (!slot) merged.materialSets.clear();
}

// Runs in two passes, merged batches first and single locations second, and empties the result's
// lists as it goes, so a result can be applied only once.
void SceneBuildRequest::ApplyResult(LocationMergeResult& result) {
  if (scene == nullptr) return;
  TransformNode* root = scene->RootTransform();
  // Phase 1: merged batches.
  batches.clear();
  batches.reserve(result.batches.size());
  for (MergedLocationBatch& batch : result.batches) {
    bool complete = true;
    for (const MergedLocationPart& part : batch.parts) {
      if (part.resolveFlag != 0) {
        bool found = false;
        // Compares the location id alone, so one entry with a model is enough for every part of
        // that location.
        for (const SceneBuildEntry& e : entries) {
          if (e.placement && e.placement->id == part.locationId && e.model) {
            found = true;
            break;
          }
        }
        if (!found) complete = false;
      }
      // The part loop does not stop at an unresolved part, so footprints are registered even for a
      // batch that is then skipped.
      if ((part.footprintA != 0 || part.footprintB != 0) && footprints != nullptr) {
        footprints->AddFootprint(part.drawLevel, part.worldTileX, part.worldTileZ, part.sizeX, part.sizeZ,
                                 part.footprintA, part.footprintB);
      }
    }
    if (!complete || !batch.model) continue;
    RenderModel& merged = *batch.model;
    // The joined materials are in place when FinishBuild runs, and the stage is raised to 4 only
    // after it.
    JoinSourceMaterials(merged);
    merged.FinishBuild();
    merged.buildStage = 4;
    TransformNode* node = TransformNode::Create(static_cast<int32_t>(batch.parts.size()));
    // The merged vertices are square-local: the node stands at the square's corner.
    if (node != nullptr) {
      // Moves the square-local vertices to their place in the world: square 50 starts at 1638400.
      // Height is not shifted.
      node->position[0] = static_cast<float>(squareX) * kSceneBuildSquareUnits;
      node->position[2] = static_cast<float>(squareY) * kSceneBuildSquareUnits;
    }
    SharedRef<MergedLocationObject> object = MergedLocationObjectPool::Acquire(
        node, scene, batch.firstGroupKey, batch.secondGroupKey, batch.model, batch.parts);
    // Without an object nobody would own the node, so it is released here before the next batch.
    if (!object) {
      SceneBuildReleaseNode(node);
      continue;
    }
    object->attachments = std::move(batch.attachments);
    // One counter per attachment, starting at 0; it must be sized after the attachments have been
    // moved in.
    object->attachmentCounters.assign(object->attachments.size(), 0);
    if (root != nullptr && node != nullptr) TransformNode::AddChild(root, node);
    object->flagA = 0;
    object->flagB = 0;
    // Works because parts and batch records share their indices.
    for (size_t i = 0; i < object->parts.size(); ++i) {
      if (object->parts[i].markFlag != 0) object->MarkPlacement(i, 1);
    }
    batches.push_back(SharedRef<LocationBatch>(object));
  }
  result.batches.clear();

  // Phase 2: locations that stay their own model.
  auto& objects = LocationLevelJob::entities;
  objects.clear();
  objects.reserve(result.instances.size());
  for (LocationMergeInstance& instance : result.instances) {
    std::shared_ptr<RenderModel> model = std::move(instance.model);
    if (!model) continue;
    // The key has to equal the one Poll stored for the same placement. If it does not, the lookup
    // misses and the model keeps the material sets it came with.
    auto it = modelIndex.find(LocationModelKey(instance.locationId, instance.rotation, instance.variantFlag,
                                               instance.shape));
    if (it != modelIndex.end() && it->second) {
      // Replaces the sets with the source's, in the same order and without null entries. Unlike
      // the merged models, nothing is joined here.
      model->materialSets.clear();
      for (const auto& set : it->second->materialSets) {
        if (set) model->materialSets.push_back(set);
      }
    }
    model->FinishBuild();
    model->buildStage = 4;
    TransformNode* node = TransformNode::Create(8);
    // Back to a tile within the square: 3212 - 64 * 50 = 12.
    const int32_t localX = instance.worldTileX - 64 * squareX;
    const int32_t localZ = instance.worldTileZ - 64 * squareY;
    SharedRef<LocationObject> object = LocationObjectPool::Acquire(node, scene, instance, localX, localZ, model);
    if (!object) {
      SceneBuildReleaseNode(node);
      continue;
    }
    // Placed only after the object exists, because the function reads the node and the model
    // bounds from it.
    PlaceInstanceNode(*object, instance, root);
    objects.push_back(SharedRef<LocationEntity>(object));
  }
  result.instances.clear();
  // Phase 3.
  result.groups.clear();
}

// Entries are passed by value and moved on, so the request owns them until Finish or Cancel clears
// the list.
SharedRef<SceneBuildRequest> MakeSceneBuildRequest(SceneOwner* scene, LocationFootprintGrid* footprints,
                                                   int32_t priority, int32_t squareX, int32_t squareY,
                                                   std::vector<SceneBuildEntry> entries) {
  return SceneBuildRequestPool::Acquire(scene, footprints, priority, squareX, squareY, std::move(entries));
}

}  // namespace hlx
