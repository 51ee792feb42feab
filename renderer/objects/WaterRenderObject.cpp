/*
 * Turns a square's water into pooled surfaces that are built once and submitted per view. Creation
 * takes over the caller's vertex and index lists, derives the shader constants, starts the texture
 * requests and uploads the buffers; the lists stay in memory so that a device reset can upload
 * them again. A submission waits for the textures, prepares a material slot for each pass it
 * serves and files a record holding its own copy of the matrix. When the pass runs, the record
 * reads the rest through its owner, so the surface has to outlive its records, and the slot
 * prepared earlier must be the one the pass id selects.
 */
#include "renderer/objects/WaterRenderObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/FixedPool.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "model/draw/DrawItemPool.h"
#include "render/gl/RenderContext.h"
#include "render/resources/RendererConstants.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/ReflectionPass.h"
#include "renderer/passes/SceneDrawContext.h"
#include "renderer/passes/ScreenPasses.h"

namespace hlx {

namespace {

using WaterObjectPool = FixedPool<WaterRenderObject, WaterRenderObject::kPoolSlots>;
using WaterRecordPool = DrawItemPool<WaterDrawRecord, WaterDrawRecord::kPoolSlots>;

constexpr uint32_t kWaterPriority = 2;
// Added to x and z of each record's matrix copy; the surface's own matrix keeps its translation.
constexpr float kRecordTranslationOffset = 16383.0f;

EffectMask Mask(std::initializer_list<int32_t> ids) {
  EffectMask mask;
  for (int32_t id : ids) mask.Set(id);
  return mask;
}

// The defines every water slot starts from.
EffectMask BaseWaterMask() {
  return Mask({kDebugWireframe, kDebugAlbedo, kDebugNormals, kDebugSunlightShadowCascade, kGammaCorrectInputs,
               kSpecularLighting, kSunlightDirectLighting, kSunlightShadows, kSunlightShadowsQualityLow,
               kSunlightShadowsQualityMed, kSunlightShadowsQualityHigh, kSunlightShadowsQualityUltra,
               kTranslucentShadows, kLightScattering, kGlobalEnvironmentmapping, kFogDistance, kCompressedNormals,
               kEtcChannelSwizzle, kViewTransforms, kMsaa, kWaterParameters, kWaterExtinction,
               kViewportlookupscale, kReflection, kRefraction});
}

// The mask is an array of 64-bit words: id 70 is bit 6 of word 1. The one being shifted must be 64
// bits wide, because shifting a 32-bit one by more than 31 is undefined.
void Clear(EffectMask& mask, int32_t id) { mask.words[id / 64] &= ~(uint64_t{1} << (id % 64)); }
void Assign(EffectMask& mask, int32_t id, bool on) {
  if (on) {
    mask.Set(id);
  } else {
    Clear(mask, id);
  }
}

uint32_t WaterKind() { return static_cast<uint32_t>(ProgramKind::Water); }

// Six key layouts over (priority, depth, program sort id).
uint64_t ComposeSortKey(uint32_t sortKind, uint64_t priority, float depth, uint16_t sortId) {
  // Rounds to whole units, with negative and NaN depths as 0. n is the reversed depth, so in
  // ascending key order d puts near surfaces first and n puts far ones first: depth 10.6 gives d =
  // 11 and n = 4294967284.
  const uint64_t d = depth > 0.0f ? static_cast<uint64_t>(depth + 0.5f) : 0;
  const uint64_t d32 = d & 0xFFFFFFFFu;
  const uint64_t n = (0xFFFFFFFFu - d) & 0xFFFFFFFFu;
  const uint64_t g = sortId;
  // Kinds 0 and 1 order by priority, depth, program; 2 and 3 by priority, program, depth; 4 and 5
  // by depth before priority. Even kinds use d and odd ones n. In kinds 0 to 3 the priority owns
  // the top byte, so the depth has to fit the 32 bits below it. An unknown kind gives key 0.
  switch (sortKind) {
    case 0: return priority << 56 | d << 24 | uint64_t{0xFF} << 16 | g;
    case 1: return priority << 56 | n << 24 | g;
    case 2: return priority << 56 | g << 40 | d32 << 8 | 0xFF;
    case 3: return priority << 56 | g << 40 | n << 8;
    case 4: return d << 32 | priority << 24 | uint64_t{0xFF} << 16 | g;
    case 5: return n << 32 | priority << 24 | g;
    default: return 0;
  }
}

// Unpacks four bytes to 0-1. The flag says where the top byte goes: 0x80FF0000 becomes (0.502, 1,
// 0, 0) without it and (1, 0, 0, 0.502) with it, so the two colours of a definition are packed
// differently.
void Colour(uint32_t packed, float out[4], bool alphaLast) {
  const float k = 1.0f / 255.0f;
  if (!alphaLast) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((packed >> (24 - 8 * i)) & 0xFF) * k;
  } else {
    out[0] = static_cast<float>((packed >> 16) & 0xFF) * k;
    out[1] = static_cast<float>((packed >> 8) & 0xFF) * k;
    out[2] = static_cast<float>(packed & 0xFF) * k;
    out[3] = static_cast<float>((packed >> 24) & 0xFF) * k;
  }
}

// Writes the matrix column by column and does not normalise, so q has to be of unit length. A
// quarter turn about z, (0, 0, 0.7071, 0.7071), gives m[0] = 0 and m[1] = 1: the x axis lands on
// y. An all-zero q yields the identity.
void RotationFromQuaternion(const float q[4], float m[9]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y + z * w), m[2] = 2 * (x * z - y * w);
  m[3] = 2 * (x * y - z * w), m[4] = 1 - 2 * (x * x + z * z), m[5] = 2 * (y * z + x * w);
  m[6] = 2 * (x * z + y * w), m[7] = 2 * (y * z - x * w), m[8] = 1 - 2 * (x * x + y * y);
}

}  // namespace

// Refilling reuses the same object, so the layout address that UploadBuffers hands to a surface's
// vertex input stays valid after the layout was emptied. The attributes describe the bytes of
// WaterVertex and must change together with it.
VertexLayout* WaterRenderObject::FillLayout() {
  // Kept to the end of the process; emptied when a scene renderer goes.
  static VertexLayout* layout = new VertexLayout();
  if (layout->streamCount == 0) {  // new, or emptied
    VertexAttribute attributes[3];
    VertexAttribute::Init(attributes[0], 0, "aWaterPosition_Depth", 16, 0, 0, 0);  // 4 shorts
    VertexAttribute::Init(attributes[1], 0, "aVertexColour", 12, 1, 0, 0);        // 4 bytes, 0-1
    VertexAttribute::Init(attributes[2], 0, "aWaterFlow", 14, 0, 0, 0);           // 2 shorts
    layout->SetAttributes(attributes);
  }
  return layout;
}

const VertexLayout& WaterRenderObject::Layout() { return *FillLayout(); }

SharedRef<WaterRenderObject> WaterRenderObject::Create(WaterMaterialSource* materials, const WaterBounds& bounds,
                                                       uint8_t enabled, const WaterDefinition& definition,
                                                       std::vector<uint16_t>& indices,
                                                       std::vector<WaterVertex>& vertices, const float* matrix) {
  SharedRef<WaterRenderObject> object = WaterObjectPool::Acquire();
  // Build empties the caller's lists, so when the pool gives no object they are left untouched and
  // the result is an empty reference.
  if (object) object->Build(materials, bounds, enabled, definition, indices, vertices, matrix);
  return object;
}

int32_t WaterRenderObject::PooledCount() { return WaterObjectPool::Get().inUse(); }

bool WaterRenderObject::IsPooled(const WaterRenderObject* object) { return WaterObjectPool::Get().Holds(object); }

WaterRenderObject::~WaterRenderObject() {
  ReleaseGpuObjects();
  // The slots are released here and not in ReleaseGpuObjects, which also runs on a device reset,
  // where the surface lives on and needs them.
  for (MaterialSlot& slot : material.slots) slot.Release();
}

void WaterRenderObject::ReleaseGpuObjects() {
  // The vertex input refers to both buffers, so it is reset before they go. Buffers without a name
  // are skipped, which lets this run on a surface that has uploaded nothing.
  vertexInput.Reset();
  if (indexBuffer.name != 0) IndexBuffer::Release(indexBuffer);
  if (vertexBuffer.name != 0) VertexBuffer::Release(vertexBuffer);
}

void WaterRenderObject::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    ReleaseGpuObjects();
    return;
  }
  if (phase != 1) return;
  // Releasing again covers a phase 1 that arrives while buffers still exist; uploading over them
  // would lose the old ones.
  ReleaseGpuObjects();
  UploadBuffers();
}

void WaterRenderObject::UploadBuffers() {
  // 8.
  indexBytes = static_cast<int32_t>(indices.size() * sizeof(uint16_t));
  if (indexBytes != 0 &&
      !CreateIndexBuffer(indexBuffer, static_cast<uint32_t>(indexBytes), indices.data(), 0x1403 /* 16-bit */)) {
    // A byte count of 0 doubles as the mark of a failed upload: the vertex input is then left
    // unset and the record's Draw stops before drawing.
    indexBytes = 0;
  }
  // 9.
  const uint64_t vertexBytes = uint64_t{vertices.size()} * sizeof(WaterVertex);
  // The size is computed in 64 bits and checked first, because the cast for the buffer call would
  // silently cut a larger value.
  if (vertexBytes == 0 || vertexBytes > UINT32_MAX) return;
  if (!CreateVertexBuffer(vertexBuffer, static_cast<uint32_t>(vertexBytes), vertices.data())) return;
  // 10.
  if (indexBytes != 0) {
    vertexInput.SetVertexBuffer(&Layout(), &vertexBuffer);
    vertexInput.SetIndexBuffer(&indexBuffer);
  }
}

void WaterRenderObject::Build(WaterMaterialSource* materials, const WaterBounds& bounds, uint8_t enabledByte,
                              const WaterDefinition& def, std::vector<uint16_t>& indexList,
                              std::vector<WaterVertex>& vertexList, const float* matrix) {
  // 1.
  std::copy(bounds.min, bounds.min + 3, boundsMin);
  std::copy(bounds.max, bounds.max + 3, boundsMax);
  flags = 2;
  radius = -1.0f;
  // 2.
  materialSource = materials;
  definition = def;
  enabled = enabledByte;
  // Only the pointer is kept and it is read at each submission, so the matrix must outlive the
  // surface, and moving it moves the water in the next view.
  modelMatrix = matrix;
  groupId = -1;
  // 3. The caller's lists end up empty.
  indices.clear();
  // Both members are cleared before the swap, otherwise the caller would receive this object's
  // earlier contents. Swapping hands the storage over without copying it.
  vertices.clear();
  indices.swap(indexList);
  vertices.swap(vertexList);
  // 4, 5. Flow scales from the size entries, else the flow maps.
  const int32_t* m = def.materials;
  if (materials != nullptr && (m[WaterDefinition::kSizeU] >= 0 || m[WaterDefinition::kFlow1] >= 0)) {
    // The size entry wins and the flow map is the fallback, separately for u and v. The condition
    // above guarantees a valid u but not v, hence the extra test two lines down. A size of 512
    // with tiling 2 gives 1024 and a scale of 1/1024; a zero product gives 0 instead of a division
    // by zero.
    const int32_t u = m[WaterDefinition::kSizeU] >= 0 ? m[WaterDefinition::kSizeU] : m[WaterDefinition::kFlow1];
    const int32_t v = m[WaterDefinition::kSizeV] >= 0 ? m[WaterDefinition::kSizeV] : m[WaterDefinition::kFlow2];
    const float su = materials->MaterialSize(u) * def.tilingU;
    const float sv = v >= 0 ? materials->MaterialSize(v) * def.tilingV : 0.0f;
    flowScale[0] = su != 0.0f ? 1.0f / su : 0.0f;
    flowScale[1] = sv != 0.0f ? 1.0f / sv : 0.0f;
  }
  flowScale[2] = flowScale[3] = -1.0f;
  // Stored as a reciprocal: a scale of 4 becomes 0.25. A scale of 0 never reaches the division.
  if ((m[WaterDefinition::kFoam] >= 0 || def.foamScale != 0.0f) && def.foamScale != 0.0f) foamScale = 1.0f / def.foamScale;
  foamDepth = def.foamDepth;
  normalBrdf[0] = 0.0f;
  std::copy(def.normalBrdf, def.normalBrdf + 3, normalBrdf + 1);
  Colour(def.colours[0], colours[0], false);
  Colour(def.colours[1], colours[1], true);
  // The factor is 1 / (2 pi), from radians to whole turns: 1.5708 becomes 0.25.
  angleTurns = def.angle * 0.15915494f;
  RotationFromQuaternion(def.orientation, rotation);
  tick = 0.0f;
  fade = -1.0f;
  // 6. Starts the texture requests.
  TexturesReady();
  // 7.
  const EffectMask base = BaseWaterMask();
  // These masks are the most a slot can ask for; each submission keeps the part the view requests
  // too. The normal and foam map defines depend on the textures that have arrived, so ComposeKey
  // decides them per submission.
  material.slots[3].requested = base;
  Clear(material.slots[3].requested, kWaterNormalMaps);
  Clear(material.slots[3].requested, kWaterDiffuseMaps);
  Clear(material.slots[3].requested, kWaterFoamMap);
  material.slots[5].requested = base | Mask({kClipPlane, kClipPlaneClamp});
  material.slots[6].requested = base | Mask({kCaustics, kCausticsCompute, kCausticsStencil});
  material.slots[4].requested = Mask({kViewTransforms, kWaterParameters});
  passMask = kPassMask;
  // 8 to 10.
  UploadBuffers();
}

// The loop goes on after a missing texture, so one call asks for all the wanted ones. A negative
// material index means the surface does without that texture and does not hold it back; without a
// material source nothing is waited for.
bool WaterRenderObject::TexturesReady() {
  if (materialSource == nullptr) return true;
  bool ready = true;
  for (int i = 0; i < 4; ++i) {
    const int32_t index = definition.materials[kTextureMaterials[i]];
    if (index < 0) continue;
    textures[i] = materialSource->MaterialTexture(index);
    if (textures[i] == nullptr) ready = false;
  }
  return ready;
}

uint64_t WaterRenderObject::ComposeKey(uint32_t sortKind, MaterialSlot& slot, SceneRenderer& renderer,
                                       EffectDefineSet& defines, float depth) {
  const auto* reflection = defines.BlockAs<ReflectionMapBlock>(kReflection);
  // The environment map fills in where the reflection does not cover the water fully. With
  // reflection requested and no visible skybox, a contribution of 0.6 turns it on and 1.0 turns it
  // off.
  const bool environment = (reflection != nullptr && reflection->contribution < 1.0f) ||
                           !defines.IsRequested(kReflection) || defines.IsRequested(kSkyboxTextureVisible);
  Assign(slot.requested, kGlobalEnvironmentmapping, environment);
  Assign(slot.requested, kWaterNormalMaps, textures[0] != nullptr || textures[1] != nullptr);
  Clear(slot.requested, kWaterDiffuseMaps);
  Assign(slot.requested, kWaterFoamMap, textures[2] != nullptr);
  // Has to follow the assignments above and precede Prepare, so that the program matches this
  // submission's defines. The sort id is read last, once the slot has been prepared.
  slot.effective = slot.requested & defines.Requested();
  slot.Prepare(defines, renderer.programCache, &renderer.threadPool, WaterKind(), Layout(), 3, 3);
  return ComposeSortKey(sortKind, kWaterPriority, depth, slot.SortId());
}

void WaterRenderObject::Draw(RenderObjectDrawSink& sink) {
  // Only a sink that carries a view's draw lists can take the surface, which then goes through
  // Submit like any other object; with another kind of sink nothing is filed.
  if (auto* submission = dynamic_cast<SceneObjectSubmission*>(&sink)) submission->Submit(*this);
}

void WaterRenderObject::Submit(DrawQueueTable& drawLists, SceneRenderer& renderer, const RenderView& view,
                               EffectDefineSet& defines) {
  // 1, 2.
  if (enabled == 0 || indices.size() < 3) return;
  // Textures are asked for before the masks are compared, so a surface outside this view's passes
  // still moves its requests along. Until the last wanted texture is there, the whole surface is
  // left out.
  if (!TexturesReady() || (passMask & view.passMask) == 0) return;
  // 3.
  const Obb box = OrientedBox(modelMatrix);
  // One depth, taken at the box's centre, serves all records of this view, so a wide surface sorts
  // by its middle and not by its nearest edge.
  const float depth = ViewDepth(view.viewMatrix, box.centre);
  // 4. One record per pass of the view the object serves.
  for (const ViewPass& pass : view.passes) {
    uint32_t slotIndex = 0, subList = 3, targetPass = 0;
    uint64_t key = 0;
    // The target pass must name the slot prepared here, because the record's Draw picks its slot
    // by the id of the running pass. Pass kind 1 is the case where the two numbers differ: it
    // prepares slot 5 and files into pass 5.
    switch (pass.kind) {
      case 1:
        slotIndex = 5, targetPass = 5;
        key = ComposeKey(drawLists.SortMode(1, 3), material.slots[5], renderer, defines, depth);
        break;
      case 3:
        slotIndex = 3, targetPass = 3;
        // The same sub-list goes into SortMode and Push, so the key is laid out for the list it
        // ends up in.
        subList = defines.IsRequested(kRefraction) ? 4 : 3;
        key = ComposeKey(drawLists.SortMode(3, subList), material.slots[3], renderer, defines, depth);
        break;
      case 4:
        slotIndex = 4, targetPass = 4;
        // Does not go through ComposeKey, which would add the environment and texture defines to a
        // slot that asks only for transforms and water parameters.
        material.slots[4].effective = material.slots[4].requested & defines.Requested();
        material.slots[4].Prepare(defines, renderer.programCache, &renderer.threadPool, WaterKind(), Layout(), 4, 1);
        key = ComposeSortKey(drawLists.SortMode(4, 3), kWaterPriority, depth, material.slots[4].SortId());
        break;
      case 6:
        slotIndex = 6, targetPass = 6;
        key = ComposeKey(drawLists.SortMode(6, 3), material.slots[6], renderer, defines, depth);
        break;
      default: continue;
    }
    (void)slotIndex;
    WaterDrawRecord* record = WaterDrawRecord::Acquire();
    record->bounds = box;
    record->flags = flags;
    record->depth = depth;
    const float* model = ModelMatrixOrIdentity(modelMatrix);
    // The offsets go into the record's copy so that they cannot pile up over passes and views: an
    // x translation of 100 becomes 16483 in each record and stays 100 in the owner's matrix.
    std::copy(model, model + 16, record->matrix.m);
    record->matrix.m[12] += kRecordTranslationOffset;
    record->matrix.m[14] += kRecordTranslationOffset;
    if (pass.kind == 4) record->matrix.m[13] += kMinimapLift;
    record->owner = this;
    drawLists.Push(key, record, this, &flags, subList, targetPass, passStamps);
  }
}

WaterDrawRecord* WaterDrawRecord::Acquire() { return WaterRecordPool::Acquire(); }

// The record returns to the pool that Acquire draws from and may be handed out again, so it must
// not be used after this call.
void WaterDrawRecord::Release() { WaterRecordPool::Recycle(this); }

namespace {
// The caustics map's place among the water units and the read-write
// access of an image binding.
constexpr size_t kCausticsUnitIndex = 4;
constexpr uint32_t kImageReadWrite = 2;
}  // namespace

void WaterDrawRecord::Draw(const QueueDrawArguments& arguments) {
  const SceneDrawContext* scene = arguments.scene;
  if (owner == nullptr || scene == nullptr || scene->renderer == nullptr || scene->defines == nullptr) return;
  SceneRenderer& renderer = *scene->renderer;
  if (renderer.renderContext == nullptr) return;
  RenderContext& context = *renderer.renderContext;
  const int32_t passId = scene->passId;
  // The id indexes the slot array directly, so it is checked first.
  if (passId < 0 || passId >= static_cast<int32_t>(kRenderObjectPassIds)) return;
  // 1. Nothing until the pass's program is ready.
  MaterialSlot& slot = owner->material.slots[passId];
  if (!slot.Ready()) {
    // A program still being built is counted, so the renderer can tell that this frame lacks some
    // draws; a slot that is neither ready nor building is skipped uncounted.
    if (slot.Building()) ++renderer.drawsAwaitingPrograms;
    return;
  }
  ShaderProgram& program = slot.program->program;
  // 2.
  PipelineState local;
  // The program, textures and vertex input below are set on a local copy, so they do not carry
  // over to the next record through the list's state.
  if (arguments.pipelineState != nullptr) local.CopyFrom(*arguments.pipelineState);
  program.PrepareForUse();
  local.GetRenderState().program = &program;
  // 3.
  scene->defines->ApplyBindings(local, context, *slot.program, slot.effective);
  // 4.
  const auto uniform = [&program](const char* name) { return RenderContext::FindUniform(program, name); };
  const std::vector<uint32_t>* units = renderer.waterHolder ? &renderer.waterHolder->textureUnits : nullptr;
  if (slot.effective.Has(kWaterParameters)) {
    const std::array<float, 4>& feature = renderer.waterFeatureFlags;
    RenderContext::SetUniform4f(program, uniform("uWaterFeatureFlags"), feature[0], feature[1], feature[2], feature[3]);
    RenderContext::SetUniform4f(program, uniform("uWaterTickFadeFoamScaleFoamDepth"), owner->tick, owner->fade,
                                owner->foamScale, owner->foamDepth);
    RenderContext::SetUniform4f(program, uniform("uWaterFlowMeta"), owner->flowScale[0], owner->flowScale[1],
                                owner->flowScale[2], owner->flowScale[3]);
    SetPassVec3(program, "uWaterExtinctionColour", kWaterExtinctionColour[0], kWaterExtinctionColour[1],
                kWaterExtinctionColour[2]);
    RenderContext::SetUniform1f(program, uniform("uWaterExtinctionStrength"), WaterRenderObject::kExtinctionStrength);
    RenderContext::SetUniform4f(program, uniform("uWaterNormalBRDFParams"), owner->normalBrdf[0], owner->normalBrdf[1],
                                owner->normalBrdf[2], owner->normalBrdf[3]);
    static constexpr const char* kTextureNames[4] = {"uWaterTextureFlow1", "uWaterTextureFlow2", "uWaterTextureFoam",
                                                     "uWaterTextureMask"};
    for (size_t i = 0; i < 4; ++i) {
      // One index ties the unit list, the owner's textures and the uniform names together:
      // textures[2] goes to the third unit as uWaterTextureFoam, the entry ComposeKey tests for
      // the foam define. Reordering one means reordering them all.
      if (owner->textures[i] == nullptr || units == nullptr || i >= units->size()) continue;
      local.GetRenderState().AddTextureBinding(static_cast<int32_t>((*units)[i]), owner->textures[i],
                                               uniform(kTextureNames[i]), nullptr, 1);
    }
  }
  // 5. The caustics pass accumulates into the caustics map: sampled by the
  // stencil variant, otherwise written through image unit 0.
  if (passId == static_cast<int32_t>(kCausticsPassId)) {
    const CausticsBlock* caustics = scene->defines->BlockAs<CausticsBlock>(kCaustics);
    // Without a caustics block or target the map is null and both bindings are skipped, but the
    // draw itself still goes ahead.
    GlTexture* map = caustics != nullptr ? FirstColourTexture(caustics->targets.integerTarget.get()) : nullptr;
    if (map != nullptr && slot.effective.Has(kCausticsStencil)) {
      if (units != nullptr && units->size() > kCausticsUnitIndex) {
        local.GetRenderState().AddTextureBinding(static_cast<int32_t>((*units)[kCausticsUnitIndex]), map,
                                                 uniform("uCausticsMap"), nullptr, 0);
      }
    } else if (map != nullptr) {
      context.BindImage(map, 0, 0, kImageReadWrite);
    }
  }
  // 5, 6.
  const int32_t model = uniform("uModelMatrix");
  // A negative location means the program has no such uniform.
  if (model >= 0) program.SetUniformMatrix4ArrayAt(model, 1, matrix.m);
  // 7.
  if (owner->indexBytes == 0 || owner->vertexBuffer.name == 0) {
    // Reached after a failed or empty upload. The local state is released on this way out as well
    // as after the draw.
    local.Release();
    return;
  }
  local.SetVertexInput(&owner->vertexInput);
  // Indices are 16-bit, so 96 bytes make 48 of them.
  context.DrawIndexed(local, 0, owner->indexBytes / static_cast<int32_t>(sizeof(uint16_t)));
  local.Release();
}

}  // namespace hlx
