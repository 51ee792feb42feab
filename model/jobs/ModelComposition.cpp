#include "model/jobs/ModelComposition.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "core/buffer/ByteBuffer.h"
#include "core/memory/KeptStore.h"
#include "core/math/Quaternion.h"

namespace hlx {
namespace {

using CompositionResultPool = FixedPool<CompositionResult, kModelBuildResultSlots>;

int32_t TextureValue(uint32_t value) {
  const uint32_t low = value & 0xFFFFu;
  return low == 0xFFFFu ? -1 : static_cast<int32_t>(low);
}

float Negated(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  bits ^= 0x80000000u;
  std::memcpy(&v, &bits, 4);
  return v;
}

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

void ApplySlots(const CompositionSlots& slots, bool textures, RenderModel& model) {
  if (slots.selectors.empty()) return;
  for (size_t s = 0; s < kCompositionSlotCount && s < slots.sources.size() && s < slots.selectors.size(); ++s) {
    const uint8_t v = slots.selectors[s];
    for (size_t k = 0; k < slots.sources[s].size(); ++k) {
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
  buffer.Assign(bytes.data(), bytes.size());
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
    if (r.materialIndex == source) r.materialIndex = replacement;
    if (r.secondMaterialIndex == source) r.secondMaterialIndex = replacement;
  });
}

void ApplyColourPairs(RenderModel& model, const ModelCompositionRecipe::ValuePairs& pairs) {
  for (const auto& [find, replace] : pairs) {
    if (find == -1 || replace == -1) continue;
    ReplaceModelColour(model, static_cast<uint16_t>(find & 0xFFFF), static_cast<uint16_t>(replace & 0xFFFF));
  }
}

void ApplyTexturePairs(RenderModel& model, const ModelCompositionRecipe::ValuePairs& pairs) {
  for (const auto& [find, replace] : pairs) {
    if (find == -1 || replace == -1) continue;
    ReplaceModelTexture(model, TextureValue(static_cast<uint32_t>(find)), TextureValue(static_cast<uint32_t>(replace)));
  }
}

void MirrorModel(RenderModel& model) {
  for (MeshHandle& mesh : model.meshes) {
    ModelMesh& g = *mesh->geometry;
    for (auto& list : g.indexLists) {
      for (size_t i = 0; i + 2 < list.size(); i += 3) std::swap(list[i + 1], list[i + 2]);
    }
    for (VertexPosition& p : g.positions) p.z = Negated(p.z);
    for (VertexAttributes& a : g.attributes) {
      a.normal[2] = static_cast<int8_t>(-a.normal[2]);
      a.tangent[2] = static_cast<int8_t>(-a.tangent[2]);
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

uint16_t TintColour(uint16_t c, int8_t hue, int8_t saturation, int8_t lightness, uint8_t amount) {
  const int32_t t = amount;
  const int32_t h = c >> 10;
  const int32_t s = (c >> 7) & 7;
  const int32_t l = c & 0x7F;
  const int32_t hp = hue != -1 ? (h + ((t * (hue - h)) >> 7)) << 10 : (c & 0xFC00);
  const int32_t sp = saturation != -1 ? (s + ((t * (saturation - s)) >> 7)) << 7 : (c & 0x380);
  const int32_t lp = lightness != -1 ? l + ((t * (lightness - l)) >> 7) : (c & 0x7F);
  return static_cast<uint16_t>(hp | sp | lp);
}

void ApplyTint(RenderModel& model, int8_t hue, int8_t saturation, int8_t lightness, uint8_t amount) {
  if (amount == 0) return;
  ForEachColourArray(model, [&](std::vector<uint16_t>& colours) {
    for (uint16_t& c : colours) c = TintColour(c, hue, saturation, lightness, amount);
  });
}

namespace {

// One part decoded and edited in its own working model (steps 1-13 of a
// part); false when its file does not decode.
bool ComposePart(const ModelCompositionRecipe& recipe, size_t i, RenderModel& working) {
  if (!DecodePart(recipe.parts[i], working)) return false;
  if (i < recipe.partScales.size() && recipe.partScales[i] != 1.0f) {
    const float s = recipe.partScales[i];
    working.Scale(s, s, s);
  }
  if (i < recipe.partRotations.size() && IsSet(recipe.partRotations[i], 0.0f)) {
    const auto& r = recipe.partRotations[i];
    working.Rotate(Quaternion::FromEuler(r[0], r[1], r[2]));
  }
  if (i < recipe.partOffsets.size() && IsSet(recipe.partOffsets[i], 0.0f)) {
    const auto& t = recipe.partOffsets[i];
    working.Translate(t[0], t[1], t[2]);
  }
  if (i < recipe.partColourPairs.size()) ApplyColourPairs(working, recipe.partColourPairs[i]);
  if (i < recipe.partTexturePairs.size()) ApplyTexturePairs(working, recipe.partTexturePairs[i]);
  if (recipe.mirror) MirrorModel(working);
  if (i < recipe.partLateOffsets.size() && IsSet(recipe.partLateOffsets[i], 0.0f)) {
    const auto& t = recipe.partLateOffsets[i];
    working.Translate(t[0], t[1], t[2]);
  }
  if (IsSet(recipe.scale, 1.0f)) working.Scale(recipe.scale[0], recipe.scale[1], recipe.scale[2]);
  if (!recipe.recolourFind.empty() && !recipe.recolourReplace.empty() &&
      (recipe.forceRecolour || recipe.recolourIndexBytes.empty())) {
    working.Recolour(recipe.recolourFind, recipe.recolourReplace);
  }
  if (!recipe.retextureFind.empty()) working.Retexture(recipe.retextureFind, recipe.retextureReplace);
  ApplyColourSlots(working, recipe.colourSlots);
  ApplyTextureSlots(working, recipe.textureSlots);
  ApplyTint(working, recipe.tintHue, recipe.tintSaturation, recipe.tintLightness, recipe.tintAmount);
  if (recipe.lightness != 0) working.ScaleLightness(static_cast<uint16_t>(recipe.lightness));
  working.SetMeshFlag(0);
  working.ComputeBounds();
  return true;
}

// Of a recipe's list of parts, the most asked for ahead: a few parts' entries.
constexpr size_t kPartListPrefetchBytes = 128;

}  // namespace

void ModelCompositionJob::NoteReach(const ModelCompositionRecipe* recipe, const SharedRef<RenderModel>& target,
                                    const void* parts, uint64_t partsBytes) {
  // The recipe's mutex and the result are written, and the target is
  // written whole (Init).
  reach.Add(recipe, sizeof(ModelCompositionRecipe), true);
  reach.Add(target.get(), sizeof(RenderModel), true);
  reach.Add(target.block(), 1, true);
  reach.Add(parts, std::min<uint64_t>(partsBytes, kPartListPrefetchBytes), false);
  reach.Add(preparedResult.block(), 1, true);
  reach.Add(preparedResult.get(), sizeof(CompositionResult), true);
}

const AssetStatus& ModelCompositionJob::Run(void* /*context*/) {
  result.Reset();
  auto* recipe = dynamic_cast<ModelCompositionRecipe*>(input.get());
  if (recipe == nullptr) return kAssetDone;
  const AssetStatus& answer = Compose(*recipe);
  // The job runs once: its recipe goes here, on the worker (the whole of it
  // when the job is its last holder, as it is for a submitted request).
  // Whoever asked for the build still holds the target, so the model itself
  // is never let go of here.
  input.Reset();
  return answer;
}

const AssetStatus& ModelCompositionJob::Compose(ModelCompositionRecipe& recipe) {
  std::lock_guard<std::mutex> hold(recipe.mutex);
  // A cancel that took the mutex first has let go of the target.
  if (!recipe.target) return kAssetDone;
  const size_t n = recipe.parts.size();
  if (n == 0) return kAssetDone;  // nothing to compose: no result

  // Every part is edited in a working model of its own first, so a bad file
  // fails the job before the requester's model is touched.
  std::vector<std::unique_ptr<RenderModel>> working;
  working.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto part = std::make_unique<RenderModel>();
    if (!ComposePart(recipe, i, *part)) return kAssetFailed;
    working.push_back(std::move(part));
  }

  RenderModel& target = *recipe.target;
  // The files the requester named the model after, unless its parts name their own.
  std::vector<uint32_t> requestedIds = std::move(target.modelIds);
  target.Init();
  // Build stage, box, meshes (moved, not copied), attached objects and model ids.
  for (const auto& part : working) target.AppendTakingOver(*part);
  working.clear();
  if (target.modelIds.empty()) {
    if (!requestedIds.empty()) {
      target.modelIds = std::move(requestedIds);
    } else {
      target.modelIds.assign(recipe.fileIds.begin(), recipe.fileIds.end());
    }
  }
  // Vertices the parts share at a seam move together when animated.
  if (n >= 2) target.UnifySeamGroups();
  if (recipe.buildLevel > 1) {
    for (MeshHandle& mesh : target.meshes) mesh->geometry->mergeGroup = recipe.meshByte;
  }
  target.limitSelector = recipe.modelByteA;
  target.secondByte = recipe.modelByteB;
  if (recipe.materialTable != nullptr) target.ResolveMaterials(*recipe.materialTable);
  // The material map: texture sets assigned and colours baked, or without
  // texture sets the faces still get their colours, as a model built on the
  // main thread does; otherwise it draws nothing.
  if (recipe.materialTable != nullptr && recipe.materialSets != nullptr) {
    target.BuildBatches(*recipe.materialTable, *recipe.materialSets, true);
  } else {
    for (MeshHandle& mesh : target.meshes) mesh->ApplyMaterialColours({});
  }
  if (recipe.sortMeshes) target.SortMeshes(recipe.sortContext);
  // The whole model's final place.
  if (IsSet(recipe.finalOffset, 0.0f)) {
    target.Translate(recipe.finalOffset[0], recipe.finalOffset[1], recipe.finalOffset[2]);
  }
  target.SetMeshFlag(0);
  target.ComputeBounds();
  // Draw records that carry the old stamp take the new one.
  const int32_t old = target.drawTag;
  ForEachDrawRecord(target, [&](DrawRecord& r) {
    if (r.drawTag == old) r.drawTag = recipe.stamp;
  });
  target.drawTag = recipe.stamp;
  // The worker's part ends below the GL-bound stage 4, which the request's
  // result step reaches on the main thread.
  target.buildStage = recipe.buildLevel < 3 ? recipe.buildLevel : 3;
  if (recipe.buildLevel > 3) {
    // The room of the positions that step quantises is made here, with the
    // build's other lists, not on the main thread.
    for (MeshHandle& mesh : target.meshes) {
      if (mesh && mesh->geometry) mesh->geometry->quantised.reserve(mesh->geometry->positions.size());
    }
  }

  SharedRef<CompositionResult> made = preparedResult ? std::move(preparedResult) : AcquireCompositionResult();
  if (!made) return kAssetFailed;
  made->model = recipe.target;
  result = SharedRef<AssetObject>(made);
  // The part files and edit lists are read: they go here, on the worker,
  // even while someone else still holds the recipe. The job runs once, and
  // a cancel only tries the mutex held here.
  recipe.FreeReadLists();
  return kAssetDone;
}

namespace {

// A list that holds no buffer is left alone: the recipe's lines that the
// worker only read stay shared with the main thread, which wrote them and
// takes the slot again for a later recipe.
template <typename T>
void FreeList(std::vector<T>& list) {
  if (list.capacity() != 0) std::vector<T>().swap(list);
}

// Moves a list that holds a buffer into `to` (empty), leaving it as FreeList does.
template <typename T>
void TakeList(std::vector<T>& list, std::vector<T>& to) {
  if (list.capacity() != 0) to.swap(list);
}

void FreeSlots(CompositionSlots& slots) {
  FreeList(slots.selectors);
  slots.sources.clear();
  slots.variants.clear();
}

}  // namespace

namespace {

// 16 lists of at most 512 KiB of files each (8 MiB at most in all): a
// crowd's looks come back in turn, and larger builds are not worth holding.
constexpr size_t kKeptBuildFileLists = 16;
constexpr size_t kKeptBuildFileBytes = size_t{512} << 10;

using KeptBuildFileStore = KeptStore<KeptBuildFiles, kKeptBuildFileLists>;
struct KeptBuildFilesTag;

KeptBuildFileStore& KeptBuildFileLists() { return KeptBuildFileStore::Leaked<KeptBuildFilesTag>(); }

size_t FileRoom(const KeptBuildFiles& lists) {
  size_t bytes = 0;
  for (const std::vector<uint8_t>& file : lists.files) bytes += file.capacity();
  return bytes;
}

}  // namespace

bool TakeKeptBuildFiles(KeptBuildFiles& into, size_t files) {
  return KeptBuildFileLists().TakeBest(into, [files](const KeptBuildFiles& lists) {
    return std::pair<bool, size_t>(lists.files.size() >= files, FileRoom(lists));
  });
}

void KeepBuildFiles(KeptBuildFiles& lists) {
  if (lists.files.capacity() == 0 && lists.ids.capacity() == 0 && lists.pairs[0].capacity() == 0 &&
      lists.pairs[1].capacity() == 0) {
    return;
  }
  if (FileRoom(lists) > kKeptBuildFileBytes) return;
  for (std::vector<uint8_t>& file : lists.files) file.clear();
  lists.ids.clear();
  for (auto& partPairs : lists.pairs) {
    for (ModelCompositionRecipe::ValuePairs& pairs : partPairs) pairs.clear();
  }
  KeptBuildFileLists().KeepBest(lists, FileRoom);
}

void ModelCompositionRecipe::FreeReadLists() {
  if (keepsFiles) {
    KeptBuildFiles kept;
    TakeList(parts, kept.files);
    TakeList(fileIds, kept.ids);
    TakeList(partColourPairs, kept.pairs[0]);
    TakeList(partTexturePairs, kept.pairs[1]);
    KeepBuildFiles(kept);
  } else {
    FreeList(parts);
    FreeList(fileIds);
    FreeList(partColourPairs);
    FreeList(partTexturePairs);
  }
  FreeList(partScales);
  FreeList(partRotations);
  FreeList(partOffsets);
  FreeList(partLateOffsets);
  FreeList(recolourFind);
  FreeList(recolourReplace);
  FreeList(recolourIndexBytes);
  FreeList(retextureFind);
  FreeList(retextureReplace);
  FreeSlots(colourSlots);
  FreeSlots(textureSlots);
}

}  // namespace hlx
