/*
 * Draws many placed locations as one merged model while keeping a record, and where wanted a scene
 * node, for each of them. The constructor turns the records' bounds into the space they are used
 * in and links the nodes back to the batch. Flags kept by record key in the maps then steer the
 * rest: the set and clear methods change them, Tick refreshes the outline marks in the first map,
 * and BuildRenderItem turns them into a part filter for the merged model. Release gives up the
 * ground changes, marks, model and nodes, and needs the records and the first map intact until it
 * has read them.
 */
#include "scene/locations/LocationBatch.h"

#include <algorithm>
#include <cmath>

#include "core/math/Quaternion.h"
#include "model/mesh/MeshRenderable.h"
#include "scene/locations/LocationSubmission.h"
#include "scene/node/AmbientTransition.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/node/WorldMap.h"
#include "scene/actors/Actor.h"
#include "scene/actors/HighlightStyleTable.h"

namespace hlx {

namespace {

constexpr float kBatchQuarterTurn = 0.78539816f;  // half of a quarter turn, for the half-angle quaternion

// The box around `min..max` turned by r quarter turns about the vertical axis.
void RotateBatchBounds(float min[4], float max[4], int32_t r) {
  // The angle is negative because the box is turned back: the child node later gets the same turn
  // with a positive sign. For r = 2, c is -1 and s is 0, so an x range of 0..512 becomes -512..0.
  const float angle = -static_cast<float>(r) * kBatchQuarterTurn;
  float m[9];
  Quaternion::ToMatrix3(m, Quaternion(0.0f, std::sin(angle), 0.0f, std::cos(angle)));
  // Rotation about y: only the x and z rows mix.
  const float c = m[0];
  const float s = -m[2];
  // Height is unaffected by the turn, so y is copied; x and z start inverted so that the first
  // corner replaces them. The fourth element of both arrays is left alone.
  float outMin[3] = {Aabb::kHuge, min[1], Aabb::kHuge};
  float outMax[3] = {-Aabb::kHuge, max[1], -Aabb::kHuge};
  // Bit 0 of i picks the x side and bit 1 the z side, which visits the four corners of the ground
  // rectangle. The minimum and maximum have to be taken again because a turn can swap which corner
  // is lowest.
  for (int32_t i = 0; i < 4; ++i) {
    const float px = (i & 1) ? max[0] : min[0];
    const float pz = (i & 2) ? max[2] : min[2];
    // Row vector times the matrix rows (c, 0, -s), (0, 1, 0), (s, 0, c).
    const float rx = px * c + pz * s;
    const float rz = -px * s + pz * c;
    outMin[0] = std::min(outMin[0], rx);
    outMax[0] = std::max(outMax[0], rx);
    outMin[2] = std::min(outMin[2], rz);
    outMax[2] = std::max(outMax[2], rz);
  }
  // Quarter turns land on whole values; drop the float noise.
  for (int32_t a : {0, 2}) {
    outMin[a] = std::round(outMin[a] * 1024.0f) / 1024.0f;
    outMax[a] = std::round(outMax[a] * 1024.0f) / 1024.0f;
  }
  for (int32_t a = 0; a < 3; ++a) {
    min[a] = outMin[a];
    max[a] = outMax[a];
  }
}

}  // namespace

LocationBatch::LocationBatch(TransformNode* t, SharedRef<SceneOwner> o, uint8_t a, uint8_t b,
                             const SharedRef<RenderModel>& merged, const std::vector<BatchedLocation>& given,
                             bool fadeIn, uint64_t nowMs)
    : Location(t, std::move(o), 8, 0, kBatchClass), flagA(a), flagB(b), records(given), mergedModel(merged) {
  for (BatchedLocation& r : records) r.boundsMax[3] = -1.0f;
  for (LocationFlagMap& m : maps) m.dirty = 1;
  const Vector3 origin = transform != nullptr ? GetWorldPosition(transform) : Vector3{};
  for (BatchedLocation& r : records) {
    // A record without a node has bounds relative to the batch, so they are shifted by the batch's
    // world position. With no transform that position is zero.
    if (r.hasNode == 0) {
      const float p[3] = {origin.x, origin.y, origin.z};
      for (int32_t i = 0; i < 3; ++i) {
        r.boundsMin[i] += p[i];
        r.boundsMax[i] += p[i];
      }
      r.boundsMax[3] = -1.0f;
      continue;
    }
    // For a record with a node the bounds go the other way, from the batch's space to the node's:
    // first the position is taken off, then the rotation is undone. The order matters, since the
    // turn is about the node's own origin.
    for (int32_t i = 0; i < 3; ++i) {
      r.boundsMin[i] -= r.position[i];
      r.boundsMax[i] -= r.position[i];
    }
    r.boundsMax[3] = -1.0f;
    RotateBatchBounds(r.boundsMin, r.boundsMax, r.rotation);
    TransformNode* child = TransformNode::Create(TransformNode::kInlineChildren);
    // On failure the record stays in the list with an empty node, which is why later code tests
    // node before using it.
    if (child == nullptr) continue;
    if (transform != nullptr) TransformNode::AddChild(transform, child);
    SharedRef<StaticLocation> node = MakeShared<StaticLocation>(child, owner, r.level);
    if (!node) {
      // The child is unhooked from the parent before it is destroyed, so the parent keeps no
      // pointer to it.
      if (transform != nullptr) TransformNode::RemoveChild(transform, child);
      TransformNode::Destroy(child);
      continue;
    }
    node->x = r.x;
    node->y = r.y;
    node->definition = r.definition;
    node->shape = r.shape;
    node->rotation = r.rotation;
    node->transformValue = r.transform;
    node->noTileContribution = r.noTileContribution;
    node->offsetStep = r.offsetStep;
    node->heightStep = r.heightStep;
    node->placementTag = r.placementTag;
    TransformNode::SetLocalBounds(child, Aabb({r.boundsMin[0], r.boundsMin[1], r.boundsMin[2]},
                                              {r.boundsMax[0], r.boundsMax[1], r.boundsMax[2]}));
    // Gives the node a way back to its batch; Release has to clear it again.
    node->batch = this;
    r.node = node;
    if (r.definition) r.definitionByte = r.definition->definitionByte;
    // A quaternion takes half the turn: rotation 1 is 90 degrees, so sine and cosine are taken of
    // 45 degrees. This undoes the inverse turn applied to the local bounds above.
    const float half = static_cast<float>(r.rotation) * kBatchQuarterTurn;
    child->rotation[0] = 0.0f;
    child->rotation[1] = std::sin(half);
    child->rotation[2] = 0.0f;
    child->rotation[3] = std::cos(half);
    // Rotation and position are written straight into the node, so each write is followed by its
    // own dirty mark.
    MarkSubtreeDirty(child, kTurned);
    child->position[0] = r.position[0];
    child->position[1] = r.position[1];
    child->position[2] = r.position[2];
    MarkMoved(child);
  }
  if (mergedModel) {
    // Empty model bounds are not copied, which leaves the transform's bounds as they were.
    if (!mergedModel->bounds.IsEmpty() && transform != nullptr) TransformNode::SetLocalBounds(transform, mergedModel->bounds);
    if (fadeIn) {
      mergedModel->StartFade(nowMs, 300, -1.0f, 0.0f);
    } else {
      mergedModel->SetFadeImmediately(0.0f);
    }
    for (MeshHandle& mesh : mergedModel->meshes) mesh->drawMode |= 0x800u;
  }
  ready = 1;
}

LocationBatch::~LocationBatch() {
  Release();
  for (BatchedLocation& r : records) {
    if (r.node) r.node->batch = nullptr;
    r.node.Reset();
    r.definition.Reset();
  }
}

void LocationBatch::BuildRenderItem(const ItemPass& pass, RenderItem& item) {
  if (removed != 0 || !mergedModel || transform == nullptr) return;
  // The pass's hide state decides which records the roof rule, the roof
  // mask and the ground-decoration setting leave out.
  const LocationFlagMap* submitted = nullptr;
  if (SceneOwner* world = SubmissionWorld()) {
    // Without a world this step is skipped and the batch is drawn with the first map's flags
    // alone.
    const BatchSubmission s = SubmitBatch(*this, LocationPass{pass.flags, pass.level}, SubmitWorldOf(*world));
    if (!s.submits) return;
    submitted = static_cast<const LocationFlagMap*>(s.hidden);
  }
  // The flag maps are sorted by key already, as the filter must be.
  // The first map's second flag byte holds the outline marks: a marked
  // record stays drawn and joins the outline groups of its marks.
  hiddenParts_.clear();
  for (const KeyedFlagEntry& entry : maps[0].Entries()) {
    const bool hidden = (entry.flagsA & LocationFlagMap::kHidden) != 0;
    const uint8_t groups = entry.flagsB & (kHighlightSteadyMark | kHighlightPulseMark);
    // A key is listed only if it is hidden or carries an outline mark; unlisted parts need no
    // entry.
    if (!hidden && groups == 0) continue;
    PartFilterEntry part;
    part.partKey = entry.key;
    part.hidden = hidden ? 1 : 0;
    part.highlightGroups = groups;
    hiddenParts_.push_back(part);
  }
  if (submitted != nullptr) {
    for (const KeyedFlagEntry& entry : submitted->Entries()) {
      // The first map's second byte holds outline marks, which hide nothing.
      const bool hides = entry.flagsA != 0 || (submitted != &maps[0] && entry.flagsB != 0);
      if (!hides) continue;
      PartFilterEntry part;
      part.partKey = entry.key;
      part.hidden = 1;
      hiddenParts_.push_back(part);
    }
    // One entry per key: hidden when any source hides it, with the marks' groups.
    std::stable_sort(hiddenParts_.begin(), hiddenParts_.end(),
                     [](const PartFilterEntry& a, const PartFilterEntry& b) { return a.partKey < b.partKey; });
    // Merges neighbours with equal keys in place. If key 7 came in once as marked but visible and
    // once as hidden, one entry remains that is hidden and keeps its groups.
    size_t kept = 0;
    for (size_t i = 0; i < hiddenParts_.size(); ++i) {
      if (kept != 0 && hiddenParts_[kept - 1].partKey == hiddenParts_[i].partKey) {
        PartFilterEntry& into = hiddenParts_[kept - 1];
        into.hidden = into.hidden != 0 || hiddenParts_[i].hidden != 0 ? 1 : 0;
        into.highlightGroups = static_cast<uint8_t>(into.highlightGroups | hiddenParts_[i].highlightGroups);
        continue;
      }
      hiddenParts_[kept++] = hiddenParts_[i];
    }
    hiddenParts_.resize(kept);
  }
  // A null filter is passed when nothing is hidden or marked.
  if (RenderItemPart* part = item.Add(*mergedModel, transform->world, hiddenParts_.empty() ? nullptr : &hiddenParts_)) {
    part->canopyCut = true;
  }
}

void LocationBatch::SetRecordFlags(LocationFlagMap& map, BatchedLocation& record, uint32_t mask) {
  const KeyedFlagEntry* held = map.Find(record.key);
  // Returns only if every bit of the mask is already held: with 1 held, a mask of 3 still goes
  // through. This keeps a repeated call from applying the tile contribution again.
  if (held != nullptr && (held->flagsA & mask) == mask) return;
  map.SetFlagsA(record.key, static_cast<uint8_t>(mask));
  // Only the first map is mirrored onto the node; the other maps just store their flags.
  if (&map != &maps[0]) return;
  if (StaticLocation* n = record.node.get()) {
    // Bit 2 takes precedence, so a mask of 3 sets secondHidden and leaves hidden as it is.
    // ClearRecordFlags chooses the same way, so a set and a clear with one mask touch the same
    // field.
    if ((mask & 2) != 0) {
      n->secondHidden = 1;
    } else if (mask != 0) {
      n->hidden = 1;
    }
    n->ApplyTileContribution(2);
  }
  maps[0].dirty = 1;
}

void LocationBatch::ClearRecordFlags(LocationFlagMap& map, BatchedLocation& record, uint32_t mask) {
  // A zero result from the map ends the call, so the node's tile contribution is not added back
  // for it.
  if (map.ClearFlagsA(record.key, static_cast<uint8_t>(mask)) == 0 || &map != &maps[0]) return;
  if (StaticLocation* n = record.node.get()) {
    if ((mask & 2) != 0) {
      n->secondHidden = 0;
    } else if (mask != 0) {
      n->hidden = 0;
    }
    n->AddTileContribution();
  }
  maps[0].dirty = 1;
}

void LocationBatch::Release() {
  if (owner) {
    if (WorldMap* map = owner->GetGroundMap()) {
      // Runs before the records are cleared, since position, size and steps come from them.
      // Records without either step are skipped, as are those with any of the low three flag bits
      // set in the first map. A second Release finds no records and lowers nothing more.
      for (const BatchedLocation& r : records) {
        if (r.offsetStep == 0 && r.heightStep == 0) continue;
        const KeyedFlagEntry* e = maps[0].Find(r.key);
        if (e == nullptr || (e->flagsA & 7) == 0) {
          map->LowerGround(r.renderLevel, r.x, r.y, r.width, r.length, r.heightStep, r.offsetStep);
        }
      }
    }
  }
  if (mergedModel) {
    for (const BatchedLocation& r : records) maps[0].ClearFlagsB(r.key, 3);
  }
  mergedModel.Reset();
  for (BatchedLocation& r : records) {
    // The node is shared and can outlive the batch, so its back pointer is cleared before the
    // reference is dropped.
    if (r.node) r.node->batch = nullptr;
    r.node.Reset();
    r.definition.Reset();
  }
  records.clear();
  StopSounds();
}

void LocationBatch::SetModelFlag(bool on) {
  if (mergedModel) mergedModel->SetMeshMark(on);
}

bool LocationBatch::HasModelFlag() const {
  if (!mergedModel) return false;
  for (const MeshHandle& mesh : mergedModel->meshes) {
    if ((mesh->drawMode & 8u) != 0) return true;
  }
  return false;
}

namespace {

// The style entry of the locations' outlines.
constexpr int32_t kLocationOutlineStyle = 5;

void ClearModelOutline(RenderModel& model) {
  // The fourth colour component serves as the on switch: above zero means there is something to
  // clear.
  if (model.highlightColour[3] > 0.0f) model.ClearHighlight();
  if (model.pulseColour[3] > 0.0f) model.ClearPulse();
}

}  // namespace

// Uses mergedModel without a test, so the caller must have checked it, as Tick does.
void LocationBatch::UpdateOutline(SceneOwner& world, uint32_t tick) {
  RenderModel& model = *mergedModel;
  const HighlightView* view = world.GetHighlightView();
  if (view == nullptr || !view->On()) {
    ClearModelOutline(model);
    return;
  }
  // One instance is added per record, with or without a node, so that index i means the same
  // record in both lists below.
  outlineInstances_.clear();
  outlineInstances_.reserve(records.size());
  for (const BatchedLocation& r : records) {
    BatchHighlightInstance in;
    const KeyedFlagEntry* held = maps[0].Find(r.key);
    in.marks = held != nullptr ? held->flagsB : 0;
    if (StaticLocation* node = r.node.get()) {
      // The step's result comes back through the node's fields, so it must run before they are
      // copied. Here frameBase serves as weight, frameMark as phase and frameTime as squared
      // distance.
      in.hasObject = true;
      StepLocationHighlight(node->frame, node->frameBase, node->frameMark, static_cast<int32_t>(tick),
                            view->deltaSeconds);
      in.definitionAllows = node->definition && node->definition->suppressHighlight == 0;
      in.distanceSq = node->frameTime;
      in.weight = node->frameBase;
      in.phase = node->frameMark;
    }
    outlineInstances_.push_back(in);
  }
  const BatchHighlightResult out = EvaluateBatchHighlight(ProcessHighlightStyles().styles[kLocationOutlineStyle],
                                                          outlineInstances_, BatchHighlightSettingsOf(view->distances));
  constexpr uint8_t kMarks = kHighlightSteadyMark | kHighlightPulseMark;
  for (size_t i = 0; i < records.size(); ++i) {
    const int32_t key = records[i].key;
    // The marks were filled from the map above, so a difference now reflects the evaluation. If
    // steady was held and pulse is wanted, steady is cleared and pulse set; bits common to both
    // stay untouched. BuildRenderItem reads the outcome as outline groups.
    const uint8_t wanted = outlineInstances_[i].marks & kMarks;
    const KeyedFlagEntry* held = maps[0].Find(key);
    const uint8_t had = held != nullptr ? (held->flagsB & kMarks) : 0;
    if (had == wanted) continue;
    maps[0].ClearFlagsB(key, static_cast<uint8_t>(had & ~wanted));
    maps[0].SetFlagsB(key, static_cast<uint8_t>(wanted & ~had));
  }
  if (!out.highlight) {
    ClearModelOutline(model);
    return;
  }
  for (int c = 0; c < 3; ++c) model.highlightColour[c] = out.colour[c];
  model.highlightColour[3] = out.intensity;
  model.highlightMode = out.strength;
  if (out.pulse) {
    for (int c = 0; c < 3; ++c) model.pulseColour[c] = out.pulseColour[c];
    model.pulseColour[3] = out.pulseAlpha;
    model.pulseStrength = out.pulseStrength;
  } else if (model.pulseColour[3] > 0.0f) {
    model.ClearPulse();
  }
}

void LocationBatch::Tick(uint32_t tick) {
  // A batch draws its merged model and carries no render object of its own
  // beside it, so the views may leave it out when it is too small on screen
  // for them, as they do an actor.
  if (transform != nullptr) {
    transform->SetFlags(static_cast<uint8_t>(transform->Flags() | TransformNode::kSizeTested));
  }
  SceneOwner* world = SubmissionWorld();
  if (world == nullptr || !mergedModel) return;
  UpdateOutline(*world, tick);
  if (records.empty()) return;
  // The first record stands in for the whole batch when the ambient light is chosen. Its centre is
  // in units of 512 per square: x = 10 with width 3 gives 5120 + 768 = 5888.
  const BatchedLocation& first = records.front();
  const float x = static_cast<float>(first.x * 512 + first.width * 256);
  const float z = static_cast<float>(first.y * 512 + first.length * 256);
  ApplySquareEnvironment(*world, x, z, world->FrameTimeNs() / 1000000u, mergedModel->ambient);
}

}  // namespace hlx
