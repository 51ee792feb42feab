// The build sequence: bounds, materials, quantisation, render states and the
// upload of index and vertex buffers, plus the checks callers make around it.
#include <GL/glew.h>

#include <algorithm>

#include "model/RenderModel.h"

namespace hlx {

ModelBuildSettings& ModelBuildSettings::Get() {
  static ModelBuildSettings settings;
  return settings;
}

bool EstimateAtlasFit(const BatchAtlasLayout& layout, const std::vector<MeshTextureBinding>& bindings) {
  if (bindings.size() > 1343) return false;
  uint32_t largest = 4 * layout.scale;
  uint32_t kinds = 3;
  for (const MeshTextureBinding& b : bindings) {
    for (int i = 3; i < 6; ++i) {
      const uint32_t id = static_cast<uint32_t>(b.textureIds[i]);
      largest = std::max(largest, id);
      if (id != 0) ++kinds;
    }
  }
  const uint32_t g = ModelBuildSettings::Get().atlasPaddingFlag.load() != 0 ? 1 : 0;
  const uint32_t padding = layout.modeFlag ? layout.padding1 : layout.padding0;
  const uint32_t divisor = largest + 2 * layout.scale * padding;
  if (divisor == 0) return false;
  const uint32_t cells = (layout.scale * (layout.size - g)) / divisor;
  return uint64_t{kinds} < uint64_t{cells} * cells;
}

namespace {

bool Valid(const Aabb& box) { return box.max.x >= box.min.x && box.max.y >= box.min.y && box.max.z >= box.min.z; }

// The box a mesh's or billboard's draws are ordered, culled and given detail
// levels by: its geometry's own; an empty one keeps the point at the origin.
Aabb DrawBox(const Aabb& geometry) { return Valid(geometry) ? geometry : Aabb({0, 0, 0}, {0, 0, 0}); }

void Expand(Aabb& box, float x, float y, float z) {
  box.min.x = std::min(box.min.x, x);
  box.min.y = std::min(box.min.y, y);
  box.min.z = std::min(box.min.z, z);
  box.max.x = std::max(box.max.x, x);
  box.max.y = std::max(box.max.y, y);
  box.max.z = std::max(box.max.z, z);
  box.radius = -1.0f;
}

void MergeBox(Aabb& into, const Aabb& box) {
  Expand(into, box.min.x, box.min.y, box.min.z);
  Expand(into, box.max.x, box.max.y, box.max.z);
}

// Fills the binding's six ids from an entry, as texture selection decides.
MeshTextureBinding SelectTextures(const MaterialEntry& e) {
  MeshTextureBinding binding;
  binding.bindingKey = e.bindingKey;
  const bool switchOn = ModelBuildSettings::Get().graphicsModelSwitch.load() != 0;
  const bool flag = e.flagBits6to9[3] != 0;
  int32_t* ids = binding.textureIds;
  if (e.alternateMode) {
    if (switchOn || flag || e.materialClass != 0) std::copy(std::begin(e.alternateTextures), std::end(e.alternateTextures), ids);
    return binding;
  }
  if (switchOn || flag) {
    if (e.secondTextureEnable) ids[0] = e.secondTexture;
    if (e.thirdEnableA || e.thirdEnableB) {
      ids[1] = e.thirdTexture;
      ids[4] = e.firstTexture;
    }
    ids[3] = e.secondTextureEnable ? e.firstTexture : 0;
  } else if (e.materialClass != 0 && e.secondTextureEnable) {
    ids[0] = e.secondTexture;
    ids[3] = e.firstTexture;
  }
  return binding;
}

void SetBit(uint64_t& word, int bit, bool on) {
  if (on) {
    word |= uint64_t{1} << bit;
  } else {
    word &= ~(uint64_t{1} << bit);
  }
}

const MaterialEntry* LookUp(const MaterialTable& table, const std::vector<DrawRecord>& records) {
  if (!records.empty()) {
    const int32_t index = records[0].materialIndex;
    if (index >= 0 && static_cast<size_t>(index) < table.entries.size() && table.entries[index].valid) {
      return &table.entries[index];
    }
  }
  return nullptr;
}

uint64_t BillboardStateKey(uint64_t flags, const BillboardMesh& g) {
  uint64_t key = (flags & 1) ? 0x1085040008000000ull : 0x1081040008000000ull;
  if (g.nextGroupSlot > 1) key |= 0xC000000000000000ull;
  return key;
}

struct PassFeatures {
  std::vector<int> features;
  uint32_t maskBits;
};

const PassFeatures kPasses[] = {
    {{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 17, 16, 66, 86, 27, 68, 69, 19, 20, 21, 22, 23,
      24, 47, 28, 29, 30, 31, 32, 33, 34, 26, 54, 25, 56, 42, 43, 44, 90, 48, 45, 37, 52, 59, 55, 76, 75, 38, 41, 88,
      53, 60, 95},
     0x2 | 0x8},
    {{66, 86, 52, 59, 54, 25, 60, 95}, 0x4},
    {{66, 54, 25}, 0x100},
    {{66, 56, 54}, 0x1},
    {{0, 1, 2, 3, 4, 6, 8, 10, 11, 12, 13, 15, 17, 16, 66, 27, 68, 69, 20, 21, 22, 23, 54, 25, 56, 53, 60}, 0x10},
    {{66, 54, 25, 86}, 0x80},
};
// The pass kind whose slot each entry fills: the lit entry serves the
// forward pass, and its copy with the clip plane the reflection pass.
constexpr uint32_t kPassKindOf[] = {3, 2, 8, 0, 4, 7};
constexpr uint32_t kReflectionKind = 1;
// The pass kinds quad meshes draw in (the forward pass, and the geometry
// and occlusion depth passes for opaque ones), and the feature of the view
// transforms block.
constexpr uint32_t kQuadPassKinds[] = {2, 3, 8};
constexpr uint32_t kViewTransformsFeature = 66;

}  // namespace

void RenderModel::ComputeBounds() {
  bounds = Aabb();
  for (MeshHandle& mesh : meshes) {
    ModelMesh& g = *mesh->geometry;
    g.bounds = Aabb();
    if (!g.quantised.empty()) {
      for (const QuantisedPosition& q : g.quantised) Expand(g.bounds, q.x, q.y, q.z);
      if (g.positionScale != 1.0f && Valid(g.bounds)) {
        g.bounds.min = g.bounds.min * g.positionScale;
        g.bounds.max = g.bounds.max * g.positionScale;
      }
    } else {
      for (const VertexPosition& p : g.positions) Expand(g.bounds, p.x, p.y, p.z);
    }
    if (Valid(g.bounds)) MergeBox(bounds, g.bounds);
    mesh->draw.localBox = DrawBox(g.bounds);
  }
  for (BillboardHandle& billboard : billboards) {
    BillboardMesh& g = *billboard->geometry;
    g.bounds = Aabb();
    for (const BillboardVertex& v : g.vertices) {
      const float d = std::max(v.offset[0], v.offset[1]) * 0.5f;
      Expand(g.bounds, v.centre[0] - d, v.centre[1] - d, v.centre[2] - d);
      Expand(g.bounds, v.centre[0] + d, v.centre[1] + d, v.centre[2] + d);
    }
    if (Valid(g.bounds)) MergeBox(bounds, g.bounds);
    billboard->draw.localBox = DrawBox(g.bounds);
  }
  for (const AnchorRef& anchor : tripleAnchors) {
    for (const AnchorPoint& p : anchor->points) Expand(bounds, p.x, p.y, p.z);
  }
  for (const AnchorRef& anchor : pointAnchors) Expand(bounds, anchor->points[0].x, anchor->points[0].y, anchor->points[0].z);
}

void RenderModel::ResolveMaterials(const MaterialTable& table) {
  for (MeshHandle& handle : meshes) {
    MeshRenderable& mesh = *handle;
    const MaterialEntry* entry = LookUp(table, mesh.drawRecords);
    if (entry == nullptr) {
      if (!table.defaultEntry.valid) {
        mesh.state.materialClass = 2;
        continue;
      }
      entry = &table.defaultEntry;
    }
    const MaterialEntry& e = *entry;
    mesh.state.materialClass = mesh.geometry->hasFaceAlphas ? 2 : e.materialClass;
    mesh.state.parameters = e.parameters;
    mesh.state.parameter = e.parameter;
    mesh.state.alphaReference = e.materialClass == 1 ? e.alphaReference : 0;
    uint64_t& flags = mesh.state.meshFlags;
    SetBit(flags, 0, e.alternateMode != 0);
    SetBit(flags, 1, e.flagBit1 != 0);
    SetBit(flags, 2, e.flagBit2 != 0);
    SetBit(flags, 3, e.flagBit3 != 0);
    SetBit(flags, 4, !e.alternateMode && e.thirdEnableB != 0);
    SetBit(flags, 5, !e.alternateMode && e.thirdEnableA != 0);
    for (int i = 0; i < 4; ++i) SetBit(flags, 6 + i, e.flagBits6to9[i] != 0);
    mesh.materialScalars[0] = e.p1;
    mesh.materialScalars[1] = e.p3;
    mesh.materialScalars[2] = e.p2 != 0.0f ? 1.000293f / e.p2 : 0.0f;
    mesh.materialScalars[3] = 0.0f;
    mesh.secondParameters = e.secondParameters;
    if ((e.p3 > 0.0f || e.p1 > 0.0f) && mesh.state.materialClass != 0) mesh.state.materialClass = 0;
    mesh.textureBindings.push_back(SelectTextures(e));
    mesh.drawMode = (mesh.drawMode & ~3u) | static_cast<uint32_t>((flags >> 7) & 3u);
    mesh.SetVertexFlags();
  }
  for (BillboardHandle& handle : billboards) {
    BillboardRenderable& b = *handle;
    const MaterialEntry* entry = LookUp(table, b.drawRecords);
    const MaterialEntry& e = entry != nullptr ? *entry : table.defaultEntry;
    b.state.stateKey[0] = BillboardStateKey(b.state.meshFlags, *b.geometry);
    b.state.passCount = 4;
    b.state.passMask |= 0x8;
    b.state.materialClass = e.materialClass == 0 ? 2 : e.materialClass;
    b.state.alphaReference = e.materialClass == 1 ? e.alphaReference : 0;
    b.state.parameters = e.parameters;
    b.billboardParameters[0] = e.billboardParameters[0];
    b.billboardParameters[1] = e.billboardParameters[1];
    b.state.meshFlags &= ~uint64_t{1};
    b.textureBindings.push_back(SelectTextures(e));
  }
}

void RenderModel::QuantisePositions() {
  for (MeshHandle& mesh : meshes) mesh->geometry->QuantisePositions();
}

void RenderModel::SetTextureSets(const std::vector<std::shared_ptr<TextureSet>>& sets) {
  // Filled in the list's own room (a model made again in kept storage takes
  // nothing from the heap here); the model's own list is filtered in place.
  if (&sets == &textureSets) {
    textureSets.erase(std::remove(textureSets.begin(), textureSets.end(), nullptr), textureSets.end());
    return;
  }
  textureSets.clear();
  for (const auto& set : sets) {
    if (set) textureSets.push_back(set);
  }
}

bool RenderModel::TexturesReady() {
  bool all = true;
  for (const auto& set : textureSets) {
    if (!set) continue;
    if (set->ready) continue;
    bool ready = true;
    if (set->textureManager != nullptr) {
      for (const MeshTextureBinding& b : set->bindings) {
        for (int i = 0; i < 3; ++i) {
          // -1 names no texture: nothing to wait for.
          if (b.textureIds[i] >= 0 && !set->textureManager->TextureLoaded(b.textureIds[i])) ready = false;
        }
      }
    }
    set->ready = ready ? 1 : 0;
    all = all && ready;
  }
  return all;
}

void RenderModel::BuildRenderStates() {
  const size_t setCount = textureSets.size();
  for (size_t i = 0; i < billboards.size(); ++i) {
    BillboardRenderable& b = *billboards[i];
    if (setCount > 0) b.textureSet = textureSets[setCount >= 2 ? std::min(i, setCount - 1) : 0];
    b.state.stateKey[0] = BillboardStateKey(b.state.meshFlags, *b.geometry);
    b.state.passCount = 4;
    b.state.passMask |= 0x8;
    // Quad meshes are placed through the view's transforms in every pass
    // they draw in, like the meshes: their programs take that block, or
    // they would draw with whatever view an earlier draw left bound.
    for (uint32_t kind : kQuadPassKinds) {
      b.state.slots[kind].requested[kViewTransformsFeature / 64] |= uint64_t{1} << (kViewTransformsFeature % 64);
    }
  }
  const int32_t level = ModelBuildSettings::Get().renderLevel.load();
  size_t j = 0;
  for (MeshHandle& handle : meshes) {
    MeshRenderable& mesh = *handle;
    if (mesh.geometry->noDraw) continue;
    if (setCount > 0) {
      const size_t index = billboards.size() + j;
      mesh.textureSet = textureSets[setCount >= 2 ? std::min(index, setCount - 1) : 0];
    }
    ++j;
    const uint64_t flags = mesh.state.meshFlags;
    const bool hasGroups = mesh.geometry->nextGroupSlot > 1;
    // A mesh with bone groups keeps its vertex animation in every pass's
    // program: its vertices follow the bones an animation player poses (the
    // identity while none does), so the depth pass and the colour passes
    // place them alike.
    mesh.draw.boneGroups = mesh.geometry->nextGroupSlot;
    const bool hasSet = mesh.textureSet != nullptr;
    for (uint32_t p = 0; p < sizeof kPasses / sizeof kPasses[0]; ++p) {
      uint64_t mask[2] = {0, 0};
      for (int feature : kPasses[p].features) mask[feature / 64] |= uint64_t{1} << (feature % 64);
      PassSlot& slot = mesh.state.slots[kPassKindOf[p]];
      // The mesh's own features are all on until the batch builder narrows them.
      slot.key[0] = mask[0];
      slot.key[1] = mask[1];
      SetBit(slot.key[0], 50, (flags & 1) != 0);
      if (hasGroups) slot.key[0] |= uint64_t{1} << 62;
      if (hasSet) slot.key[0] |= uint64_t{1} << 54;
      slot.materialClass = mesh.state.materialClass;
      if (mesh.state.materialClass != 0) slot.key[1] |= uint64_t{1} << 32;
      if (p == 0) {
        if (flags & (1u << 11)) {
          slot.key[0] |= 0x800001000000ull;
        } else {
          slot.key[0] |= 0x1000000ull;
          slot.key[0] &= ~(uint64_t{1} << 47);
        }
        if (level >= 3) slot.key[0] |= uint64_t{1} << 45;
        mesh.state.stateKey[0] = slot.key[0];
        mesh.state.stateKey[1] = slot.key[1];
        PassSlot& copy = mesh.state.slots[kReflectionKind];
        copy.key[0] = slot.key[0];
        copy.key[1] = slot.key[1] | 0x200;
        copy.materialClass = slot.materialClass;
        copy.requested[0] = copy.key[0];
        copy.requested[1] = copy.key[1];
      }
      // Submission starts every view from what the slot requests.
      slot.requested[0] = slot.key[0];
      slot.requested[1] = slot.key[1];
      mesh.state.passMask |= kPasses[p].maskBits;
    }
  }
}

bool RenderModel::UploadGeometry() {
  // CPU side first: no-draw meshes drop their vertex data, the others their
  // detail levels that save too little.
  for (MeshHandle& handle : meshes) {
    ModelMesh& g = *handle->geometry;
    if (g.noDraw) {
      g.attributes = std::vector<VertexAttributes>();
      g.positions = std::vector<VertexPosition>();
      g.quantised = std::vector<QuantisedPosition>();
      for (auto& list : g.indexLists) list.shrink_to_fit();
    } else {
      g.PruneDetailLevels();
    }
  }
  // Buffers are GL objects, made only on the thread that owns the main
  // context: elsewhere (an asset worker, a test without GL) nothing is
  // uploaded and the caller learns it.
  if (!IsVertexOrIndexTargetOnRenderThread(kGlArrayBuffer)) return false;
  bool ok = true;
  for (MeshHandle& handle : meshes) {
    if (handle->geometry->noDraw) continue;
    ok = handle->UploadBuffers() && ok;
  }
  for (BillboardHandle& handle : billboards) ok = handle->UploadBuffers() && ok;
  return ok;
}

void RenderModel::FinishBuild() {
  BuildRenderStates();
  UploadGeometry();
  buildStage = 4;
}

const std::atomic<int32_t>* RenderModel::SelectBatchLimits() const {
  ModelBuildSettings& s = ModelBuildSettings::Get();
  if (limitSelector == 0) return &s.batchLimits[0];
  if (s.limitField.load() > 0 || (s.modeBytes[0].load() == 0 && s.modeBytes[1].load() == 0)) return &s.batchLimits[1];
  return &s.batchLimits[0];
}

}  // namespace hlx
