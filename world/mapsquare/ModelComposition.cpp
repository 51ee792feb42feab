/*
 * Builds one model from several encoded parts: each is decoded into a working model, edited there
 * and appended to the shared target, which is then finished as a whole. The edits change the model
 * in place, and the colour and texture edits go through two walkers that treat meshes and
 * billboards alike. Their order matters, because a replacement compares with values that earlier
 * edits may already have changed.
 */
#include "world/mapsquare/ModelComposition.h"

#include <cstring>

#include "core/buffer/ByteBuffer.h"
#include "core/math/Quaternion.h"

namespace hlx {
namespace {

constexpr int32_t kCompositionResultSlots = 2048;
using CompositionResultPool = FixedPool<CompositionResult, kCompositionResultSlots>;

// Keeps the low 16 bits and turns 0xFFFF into -1, the form the draw records' indices are compared
// in: 5 stays 5, 65535 becomes -1.
int32_t TextureValue(uint32_t value) {
  const uint32_t low = value & 0xFFFFu;
  return low == 0xFFFFu ? -1 : static_cast<int32_t>(low);
}

// Flips the sign bit alone, so the magnitude is kept exactly; 0.0f becomes -0.0f.
float Negated(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  bits ^= 0x80000000u;
  std::memcpy(&v, &bits, 4);
  return v;
}

// True when at least one component differs from the identity, which is 0 for offsets and rotations
// and 1 for scales. Callers use it to skip edits that would change nothing.
bool IsSet(const std::array<float, 3>& v, float identity) {
  return v[0] != identity || v[1] != identity || v[2] != identity;
}

template <typename Each>
void ForEachColourArray(RenderModel& model, Each each) {
  for (MeshHandle& mesh : model.meshes) each(mesh->geometry->faceColours);
  for (BillboardHandle& b : model.billboards) each(b->geometry->quadColours);
}

template <typename Each>
void ForEachDrawRecord(RenderModel& model, Each each) {
  for (MeshHandle& mesh : model.meshes) {
    for (DrawRecord& r : mesh->drawRecords) each(r);
  }
  for (BillboardHandle& b : model.billboards) {
    for (DrawRecord& r : b->drawRecords) each(r);
  }
}

// A slot's selector is one variant index for all of that slot's sources: with selector 2,
// sources[s][k] is replaced by variants[s][k][2]. Replacements run one after another, so 5 to 7
// followed by 7 to 9 turns 5 into 9.
void ApplySlots(const CompositionSlots& slots, bool textures, RenderModel& model) {
  if (slots.selectors.empty()) return;
  for (size_t s = 0; s < slots.sources.size() && s < slots.selectors.size(); ++s) {
    const uint8_t v = slots.selectors[s];
    for (size_t k = 0; k < slots.sources[s].size(); ++k) {
      // A source with no variant list, or with a list too short for the selector, keeps its value.
      if (k >= slots.variants[s].size() || v >= slots.variants[s][k].size()) continue;
      const uint16_t source = slots.sources[s][k];
      const uint16_t variant = slots.variants[s][k][v];
      if (textures) {
        ReplaceModelTexture(model, TextureValue(source), TextureValue(variant));
      } else {
        ReplaceModelColour(model, source, variant);
      }
    }
  }
}

bool DecodePart(const std::vector<uint8_t>& bytes, RenderModel& model) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  buffer.SetPosition(0);
  if (!bytes.empty()) buffer.WriteBytes(bytes.data(), bytes.size());
  // Back to the start, so that decoding reads from the first byte written.
  buffer.SetPosition(0);
  return model.Decode(buffer);
}

}  // namespace

FixedPoolCore& GetCompositionResultPool() { return CompositionResultPool::Get(); }
SharedRef<CompositionResult> AcquireCompositionResult() { return CompositionResultPool::Acquire(); }

void ReplaceModelColour(RenderModel& model, uint16_t source, uint16_t replacement) {
  ForEachColourArray(model, [&](std::vector<uint16_t>& colours) {
    for (uint16_t& c : colours) {
      if (c == source) c = replacement;
    }
  });
}

void ReplaceModelTexture(RenderModel& model, int32_t source, int32_t replacement) {
  ForEachDrawRecord(model, [&](DrawRecord& r) {
    // The two indices are tested separately, so one record can have either or both replaced.
    if (r.materialIndex == source) r.materialIndex = replacement;
    if (r.secondMaterialIndex == source) r.secondMaterialIndex = replacement;
  });
}

void ApplyColourPairs(RenderModel& model, const std::vector<std::pair<int32_t, int32_t>>& pairs) {
  for (const auto& [find, replace] : pairs) {
    // A -1 on either side switches the pair off. The test must come before the cast, which would
    // turn -1 into the ordinary colour 0xFFFF.
    if (find == -1 || replace == -1) continue;
    ReplaceModelColour(model, static_cast<uint16_t>(find & 0xFFFF), static_cast<uint16_t>(replace & 0xFFFF));
  }
}

void ApplyTexturePairs(RenderModel& model, const std::vector<std::pair<int32_t, int32_t>>& pairs) {
  for (const auto& [find, replace] : pairs) {
    if (find == -1 || replace == -1) continue;
    // Only -1 is filtered above; a 65535 gets through and becomes -1 here, so a pair can still
    // match or set an index of -1.
    ReplaceModelTexture(model, TextureValue(static_cast<uint32_t>(find)), TextureValue(static_cast<uint32_t>(replace)));
  }
}

// Reflects the model across the plane z = 0. Positions, normals, tangents, billboard centres and
// anchor points are all negated in z, so that attached things stay with the surface they belong
// to.
void MirrorModel(RenderModel& model) {
  for (MeshHandle& mesh : model.meshes) {
    ModelMesh& g = *mesh->geometry;
    for (auto& list : g.indexLists) {
      // A reflection reverses the winding of a triangle, so two corners of each triple are swapped
      // to turn it back. One or two indices left over at the end are not touched.
      for (size_t i = 0; i + 2 < list.size(); i += 3) std::swap(list[i + 1], list[i + 2]);
    }
    for (VertexPosition& p : g.positions) p.z = Negated(p.z);
    for (VertexAttributes& a : g.attributes) {
      a.normal[2] = static_cast<int8_t>(-a.normal[2]);
      a.tangent[2] = static_cast<int8_t>(-a.tangent[2]);
      // The fourth tangent byte works as a sign, which the reflection flips: 127 becomes -128, and
      // any other value becomes 127.
      a.tangent[3] = a.tangent[3] == 127 ? -128 : 127;
    }
    g.changed = 1;
  }
  for (BillboardHandle& b : model.billboards) {
    for (BillboardVertex& v : b->geometry->vertices) v.centre[2] = Negated(v.centre[2]);
    b->geometry->changed = 1;
  }
  for (auto* list : {&model.tripleAnchors, &model.pointAnchors}) {
    for (AnchorRef& anchor : *list) {
      for (AnchorPoint& p : anchor->points) p.z = Negated(p.z);
    }
  }
}

void ApplyColourSlots(RenderModel& model, const CompositionSlots& slots) { ApplySlots(slots, false, model); }
void ApplyTextureSlots(RenderModel& model, const CompositionSlots& slots) { ApplySlots(slots, true, model); }

// Moves each field of a packed colour (6 bits hue, 3 bits saturation, 7 bits lightness) towards
// its target by amount / 128. Hue 10 with target 20 and amount 64 gives 10 + (640 >> 7) = 15. A
// target of -1 keeps the field.
uint16_t TintColour(uint16_t c, int8_t hue, int8_t saturation, int8_t lightness, uint8_t amount) {
  const int32_t t = amount;
  const int32_t h = c >> 10;
  const int32_t s = (c >> 7) & 7;
  const int32_t l = c & 0x7F;
  const int32_t hp = hue != -1 ? (h + ((t * (hue - h)) >> 7)) << 10 : (c & 0xFC00);
  const int32_t sp = saturation != -1 ? (s + ((t * (saturation - s)) >> 7)) << 7 : (c & 0x380);
  const int32_t lp = lightness != -1 ? l + ((t * (lightness - l)) >> 7) : (c & 0x7F);
  // The fields join without overlapping as long as each target fits its field (63, 7 and 127 at
  // most) and the amount is at most 128, where the target is reached exactly.
  return static_cast<uint16_t>(hp | sp | lp);
}

void ApplyTint(RenderModel& model, int8_t hue, int8_t saturation, int8_t lightness, uint8_t amount) {
  if (amount == 0) return;
  ForEachColourArray(model, [&](std::vector<uint16_t>& colours) {
    for (uint16_t& c : colours) c = TintColour(c, hue, saturation, lightness, amount);
  });
}

const AssetStatus& ModelCompositionJob::Run(void* /*context*/) {
  // 1-2. A recipe with a target to compose into.
  auto* recipe = static_cast<ModelCompositionRecipe*>(input.get());
  // Cleared first, because each path returns the same status: an empty result is what marks a run
  // that made nothing.
  result.Reset();
  if (recipe == nullptr) return kAssetDone;
  std::lock_guard<std::mutex> hold(recipe->mutex);
  if (!recipe->target) return kAssetDone;
  RenderModel& target = *recipe->target;
  const size_t n = recipe->parts.size();
  // 3-4. Every part edited in a working model, then appended to the target.
  for (size_t i = 0; i < n; ++i) {
    RenderModel working;
    if (!DecodePart(recipe->parts[i], working)) return kAssetDone;
    if (i < recipe->partScales.size() && recipe->partScales[i] != 1.0f) {
      const float s = recipe->partScales[i];
      working.Scale(s, s, s);
    }
    // Rotation follows the scale and comes before the offset, so the offset is not turned with the
    // part.
    if (i < recipe->partRotations.size() && IsSet(recipe->partRotations[i], 0.0f)) {
      const auto& r = recipe->partRotations[i];
      const Quaternion q = Quaternion::FromEuler(r[0], r[1], r[2]);
      for (MeshHandle& mesh : working.meshes) mesh->Rotate(q, 1);
      for (BillboardHandle& b : working.billboards) b->Rotate(q, 1);
      for (auto* list : {&working.tripleAnchors, &working.pointAnchors}) {
        for (AnchorRef& anchor : *list) anchor->Rotate(q, 1);
      }
    }
    if (i < recipe->partOffsets.size() && IsSet(recipe->partOffsets[i], 0.0f)) {
      const auto& t = recipe->partOffsets[i];
      working.Translate(t[0], t[1], t[2]);
    }
    if (i < recipe->partColourPairs.size()) ApplyColourPairs(working, recipe->partColourPairs[i]);
    if (i < recipe->partTexturePairs.size()) ApplyTexturePairs(working, recipe->partTexturePairs[i]);
    // The mirror falls between the two offsets: a z offset of 10 applied before it ends at -10,
    // while a late offset of 10 stays 10.
    if (recipe->mirror) MirrorModel(working);
    if (i < recipe->partLateOffsets.size() && IsSet(recipe->partLateOffsets[i], 0.0f)) {
      const auto& t = recipe->partLateOffsets[i];
      working.Translate(t[0], t[1], t[2]);
    }
    // Runs after both offsets and so scales them too: an offset of 10 under a scale of 2 becomes
    // 20.
    if (IsSet(recipe->scale, 1.0f)) working.Scale(recipe->scale[0], recipe->scale[1], recipe->scale[2]);
    // When index bytes are present, the recolour is skipped unless it is forced.
    if (!recipe->recolourFind.empty() && !recipe->recolourReplace.empty() &&
        (recipe->forceRecolour || recipe->recolourIndexBytes.empty())) {
      working.Recolour(recipe->recolourFind, recipe->recolourReplace);
    }
    if (!recipe->retextureFind.empty()) working.Retexture(recipe->retextureFind, recipe->retextureReplace);
    ApplyColourSlots(working, recipe->colourSlots);
    ApplyTextureSlots(working, recipe->textureSlots);
    // The tint comes after the replacements, whose find values must match the untinted colours.
    ApplyTint(working, recipe->tintHue, recipe->tintSaturation, recipe->tintLightness, recipe->tintAmount);
    if (recipe->lightness != 0) working.ScaleLightness(static_cast<uint16_t>(recipe->lightness));
    working.SetMeshFlag(0);
    // Taken after the last change of shape, since the box is handed to the target with the part.
    working.ComputeBounds();
    // Build state, box, meshes, attached objects and model ids move over.
    target.Append(working);
  }
  // 5-8. Joined, marked and resolved as one model.
  if (n >= 2) target.UnifySeamGroups();
  target.limitSelector = recipe->modelByteA;
  target.secondByte = recipe->modelByteB;
  if (recipe->materialTable != nullptr) target.ResolveMaterials(*recipe->materialTable);
  if (recipe->sortMeshes) target.SortMeshes(recipe->sortContext);
  // 10. The whole model's final place.
  if (IsSet(recipe->finalOffset, 0.0f)) {
    target.Translate(recipe->finalOffset[0], recipe->finalOffset[1], recipe->finalOffset[2]);
  }
  target.SetMeshFlag(0);
  // 11. Draw records that carry the old stamp take the new one.
  const int32_t old = target.drawTag;
  // The target's own tag is replaced only after this walk, and records with a different tag keep
  // theirs.
  ForEachDrawRecord(target, [&](DrawRecord& r) {
    if (r.drawTag == old) r.drawTag = recipe->stamp;
  });
  target.drawTag = recipe->stamp;
  // 12. The result refers to the target.
  SharedRef<CompositionResult> made = AcquireCompositionResult();
  // With the pool used up there is no result, although the target is already composed.
  if (!made) return kAssetDone;
  made->model = recipe->target;
  result = SharedRef<AssetObject>(made);
  return kAssetDone;
}

}  // namespace hlx
