#include "renderer/batches/ModelBatchDraw.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/shadows/MapSquareLighting.h"
#include "lighting/shadows/RendererSupport.h"
#include "model/RenderModel.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "model/draw/ModelDrawSubmission.h"
#include "model/mesh/MeshRenderable.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ProgramCache.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {

namespace {

// The bone and label arrays of the model programs.
constexpr uint32_t kBoneSlots = 56;  // 168 vectors, three a bone
constexpr uint32_t kLabelSlots = 32;

// The part's entry in a filter sorted by key, or null.
const PartFilterEntry* FindPart(const std::vector<PartFilterEntry>& filter, int32_t key) {
  auto it = std::lower_bound(filter.begin(), filter.end(), key,
                             [](const PartFilterEntry& entry, int32_t k) { return entry.partKey < k; });
  return it != filter.end() && it->partKey == key ? &*it : nullptr;
}

bool PartDrawn(const PartFilterEntry* entry, uint8_t mode) {
  if (mode == kSubmeshesAll) return entry == nullptr || entry->hidden == 0;
  return entry != nullptr && entry->hidden == 0 && (entry->highlightGroups & mode) != 0;
}

int32_t Location(ShaderProgram& program, ShaderInput input) { return program.FindUniform(Input(input)); }

bool Effective(const DrawProgram& program, int32_t id) { return HasFeature(program.key, static_cast<uint32_t>(id)); }

// The outline's erasing draw: the highlight pass's raster (no culling, polygon
// offset) with a slope offset steep enough for the body drawn half a pixel
// smaller. Moving a face's edges half a pixel inward along its normal's
// projection makes each pixel it still covers show a point up to half a
// pixel further along the face's depth gradient: farther by up to
// 0.5 x sqrt(2) times the larger of the two depth slopes, which GL's offset
// factor scales. The pass's own factor of 0.5 leaves about half of a
// slanted face behind its own depth in the lit scene, so the outline colour
// of the widened draw stays on the body; 1.5 covers the shift twice over.
const RasterState* ErasingRaster(const RasterState* passRaster) {
  static const RasterState erasing = [] {
    RasterState r = DefaultRenderStates::Get().raster[4];
    r.offsetFactor = -1.5f;
    return r;
  }();
  const RasterState& outline = DefaultRenderStates::Get().raster[4];
  return passRaster != nullptr && *passRaster == outline ? &erasing : passRaster;
}

}  // namespace

uint32_t DrawIndexBytes(int32_t indexType) {
  if (indexType == static_cast<int32_t>(GL_UNSIGNED_INT)) return 4;
  if (indexType == static_cast<int32_t>(GL_UNSIGNED_BYTE)) return 1;
  if (indexType == -1) return 0;
  return 2;
}

void AppendDrawRange(DrawRangeList& ranges, uint32_t count, uint32_t start, int32_t indexType) {
  ranges.counts.push_back(static_cast<int32_t>(count));
  ranges.offsets.push_back(static_cast<uint64_t>(start) * DrawIndexBytes(indexType));
}

void MultiDrawRanges(RenderContext& context, const DrawRangeList& ranges, int32_t indexType) {
  if (ranges.Size() == 0) return;
  context.MultiDrawElements(GL_TRIANGLES, ranges.counts.data(), ranges.offsets.data(),
                            static_cast<uint32_t>(ranges.Size()), static_cast<uint32_t>(indexType));
}

int32_t ClampDrawLevel(const MeshRenderable& mesh, int32_t requested) {
  const uint32_t count = mesh.geometry->buffers.indexBufferCount;
  if (count == 0) return 0;
  // Unsigned: a negative request is a large one and takes the last level.
  return static_cast<int32_t>(std::min(count - 1, static_cast<uint32_t>(requested)));
}

void CollectSubmeshRanges(const MeshRenderable& mesh, int32_t lod, const std::vector<PartFilterEntry>* filter,
                          uint8_t mode, int32_t indexType, DrawRangeList& ranges) {
  const int32_t level = ClampDrawLevel(mesh, lod);
  const uint32_t indexCount = mesh.geometry->buffers.indexBuffers[level].indexCount;
  if (filter == nullptr || mesh.tagRuns.empty()) {
    if (indexCount != 0) AppendDrawRange(ranges, indexCount, 0, indexType);
    return;
  }
  uint32_t runStart = 0;
  uint32_t pending = 0;
  const size_t last = mesh.tagRuns.size() - 1;
  for (size_t i = 0; i < mesh.tagRuns.size(); ++i) {
    const TagRun& run = mesh.tagRuns[i];
    const IndexRange& range = run.ranges[level];
    const uint32_t first = static_cast<uint32_t>(std::max(range.first, 0));
    const uint32_t end = std::min(static_cast<uint32_t>(std::max(range.end, 0)), indexCount);
    if (PartDrawn(FindPart(*filter, run.drawTag), mode)) {
      ++pending;
      if (i == last && end > runStart) AppendDrawRange(ranges, end - runStart, runStart, indexType);
    } else {
      if (pending > 0 && first > runStart) AppendDrawRange(ranges, first - runStart, runStart, indexType);
      runStart = end;
      pending = 0;
    }
  }
}

size_t DrawSubmeshes(RenderContext& context, PipelineState& state, const MeshRenderable& mesh, int32_t lod,
                     const std::vector<PartFilterEntry>* filter, uint8_t mode, GpuQuerySet* query) {
  const int32_t level = ClampDrawLevel(mesh, lod);
  const int32_t indexType = mesh.geometry->buffers.indexBuffers[level].indexType;
  DrawRangeList ranges;
  CollectSubmeshRanges(mesh, level, filter, mode, indexType, ranges);
  if (ranges.Size() == 0) return 0;
  context.ApplyPipelineState(state);
  if (query != nullptr) context.BeginQuery(query);
  MultiDrawRanges(context, ranges, indexType);
  if (query != nullptr) context.EndQuery(query);
  return ranges.Size();
}

bool DrawsSkinned(const MeshRenderable& mesh) {
  if (mesh.draw.boneGroups > 1) return true;
  return mesh.player != nullptr && (mesh.player->translucent != 0 || mesh.player->state != 2);
}

void BindSkinningUniforms(const MeshRenderable& mesh, ShaderProgram& program) {
  // The bone rows and translation are the shader's three vectors a bone
  // exactly (row i of the linear part is column i of its matrix).
  static const std::vector<float> identityBones = [] {
    std::vector<float> bones(static_cast<size_t>(kBoneSlots) * 12);
    const BoneMatrix identity;
    for (uint32_t i = 0; i < kBoneSlots; ++i) std::copy(identity.m, identity.m + 12, &bones[i * 12]);
    return bones;
  }();
  static const std::vector<float> zeroLabels(static_cast<size_t>(kLabelSlots) * 4, 0.0f);
  // The animated meshes' uniforms are put together in buffers kept by the
  // drawing thread: a frame that draws them allocates nothing.
  thread_local std::vector<float> bones;
  thread_local std::vector<float> labels;
  const PoseBuffer& pose = mesh.pose;
  if (mesh.player != nullptr && !pose.boneMatrices.empty()) {
    bones.assign(identityBones.begin(), identityBones.end());
    const size_t count = std::min<size_t>(pose.boneMatrices.size(), kBoneSlots);
    for (size_t i = 0; i < count; ++i) std::copy(pose.boneMatrices[i].m, pose.boneMatrices[i].m + 12, &bones[i * 12]);
    program.SetUniformVector4Array(Input(ShaderInput::uBoneTransforms), kBoneSlots * 3, bones.data(), true);
  } else {
    program.SetUniformVector4Array(Input(ShaderInput::uBoneTransforms), kBoneSlots * 3, identityBones.data(), true);
  }
  if (mesh.player != nullptr && pose.colour.size() >= 4) {
    labels.assign(zeroLabels.begin(), zeroLabels.end());
    std::copy_n(pose.colour.begin(), std::min(pose.colour.size(), labels.size()), labels.begin());
    program.SetUniformVector4Array(Input(ShaderInput::uLabelDeltas), kLabelSlots, labels.data(), true);
  } else {
    program.SetUniformVector4Array(Input(ShaderInput::uLabelDeltas), kLabelSlots, zeroLabels.data(), true);
  }
}

float ModelAlphaTestThreshold(const MeshRenderable& mesh, uint32_t passId, bool alphaEffective) {
  const float fade = mesh.owner != nullptr ? mesh.owner->drawFields.fade : 0.0f;
  const int32_t material = mesh.state.materialClass;
  const uint32_t p = passId & ~8u;
  const float alpha = (static_cast<float>(mesh.state.alphaReference) + 0.5f) / 255.0f;
  if (alphaEffective || fade < 0.0f || material != kMaterialOpaque) {
    if (p == 0 && material == kMaterialBlended) return 90.5f / 255.0f;
    return alpha;
  }
  if (mesh.player != nullptr && mesh.player->active != 0) return alpha;
  return -0.5f / 255.0f;
}

bool DrawModelBatchRecord(const BatchDrawItem& record, const QueueDrawArguments& arguments,
                          const ModelBatchPassContext& pass) {
  if (record.mesh == nullptr || pass.context == nullptr || arguments.passKind >= GpuBufferSet::kPassSlots) return false;
  MeshRenderable& mesh = *record.mesh;
  const uint32_t passId = arguments.passKind;
  PassSlot& slot = mesh.state.slots[passId];
  // 1. Without a program ready for the pass the batch waits.
  DrawProgram* program = slot.program.get();
  if (program == nullptr || program->ready == 0 || !program->shader || program->shader->glName == 0) return false;
  ShaderProgram& shader = *program->shader;
  if (mesh.geometry->buffers.indexBufferCount == 0 || mesh.geometry->buffers.positionBuffer.name == 0) return false;
  RenderModel* model = mesh.owner;
  const ModelDrawFields* fields = model != nullptr ? &model->drawFields : nullptr;
  RenderContext& context = *pass.context;

  // 2. The draw state from the pass's descriptor, with the batch's program.
  PipelineState state;
  if (arguments.pipelineState != nullptr) state.CopyFrom(*arguments.pipelineState);
  state.GetRenderState().program = &shader;
  // 4. A material showing a viewport map makes it the block's source and
  // marks it used before the block binds it.
  if (pass.defines != nullptr && Effective(*program, kViewportmap)) {
    if (auto* maps = pass.defines->BlockAs<ViewportMapBlock>(kViewportmap)) {
      maps->Touch(mesh.draw.viewportMapIndex, SteadyMilliseconds());
    }
  }
  // 5. The define blocks of the program's key bind themselves.
  if (pass.defines != nullptr && program->variant) {
    EffectMask mask;
    mask.words[0] = program->key[0];
    mask.words[1] = program->key[1];
    pass.defines->ApplyBindings(state, context, *program->variant, mask);
  }
  // 6. Fade and vertex scale.
  const float fade = passId == 4 || fields == nullptr ? 0.0f : record.fade;
  shader.SetUniformFloatAt(Location(shader, ShaderInput::uFade), fade);
  shader.SetUniformFloatAt(Location(shader, ShaderInput::uVertexScale),
                           mesh.geometry ? mesh.geometry->positionScale : 1.0f);
  // 7. Skinning.
  if (DrawsSkinned(mesh) || Effective(*program, kAnimationVertex)) BindSkinningUniforms(mesh, shader);
  // 9. Alpha test.
  if (Effective(*program, kTextureAlphaUsage) || Effective(*program, kVertexColour)) {
    shader.SetUniformFloatAt(Location(shader, ShaderInput::uAlphaTestThreshold),
                             ModelAlphaTestThreshold(mesh, passId, Effective(*program, kAlphaEnabled)));
  }
  // 10. Tint and highlight.
  const float zero[4] = {0, 0, 0, 0};
  const float* tint = fields != nullptr ? record.tint : zero;
  // The entity highlight: its strength gates it, its mode (the outline's
  // width in pixels) scales the outline.
  const float highlightAmount = model != nullptr ? record.highlightColour[3] : 0.0f;
  if (!(highlightAmount > 0.0f)) {
    if (Effective(*program, kTint)) shader.SetUniformVector4(Input(ShaderInput::uTint), tint[0], tint[1], tint[2], tint[3]);
  } else if (record.firstRecord != 0 && model != nullptr) {
    SetHighlightUniforms(shader, record.highlightColour, HighlightScaleUniform(record.highlightMode));
  } else {
    SetHighlightUniforms(shader, Effective(*program, kTint) ? tint : zero, kNoHighlightScale);
  }
  // 11. The point lights of the square the model stands in. The block is
  // shared with the square's ground, whose draws set their own floor level;
  // a model carries no level limit of its own, so it looks up level 0
  // rather than whatever level the last draw of the square left behind.
  if (Effective(*program, kPointLighting) && fields != nullptr && program->variant) {
    const SharedRef<PointLightIndicesBlock>& lights = FindPointLightBlock(record.position);
    if (lights && lights->HoldsLights()) {
      lights->level = 0;
      lights->Apply(state, context, *program->variant);
    }
  }
  // 13. Irradiance.
  if (Effective(*program, kIrradianceLighting) && model != nullptr) {
    shader.SetUniformVector4Array(Input(ShaderInput::uIrradianceSHCoefs), 7, &record.ambient[0][0], true);
  }
  // 14. The texture animation clock, kept within [0, 65535).
  shader.SetUniformFloatAt(Location(shader, ShaderInput::uTextureAnimationTime),
                           std::fmod(std::max(pass.animationSeconds, 0.0f), 65535.0f));
  // 15. The model matrix (pass 0 in front of the shadow view's matrix):
  // the record's own, as the model may since have been submitted elsewhere.
  Matrix modelMatrix = fields != nullptr ? record.world : Matrix();
  if (passId == 0 && pass.shadowViewMatrix != nullptr) {
    Matrix viewMatrix;
    std::copy(pass.shadowViewMatrix, pass.shadowViewMatrix + 16, viewMatrix.m);
    Matrix product;
    Matrix::Multiply(product, modelMatrix, viewMatrix);
    modelMatrix = product;
  }
  shader.SetUniformMatrix4(Input(ShaderInput::uModelMatrix), modelMatrix.m, true);
  // 16. Refraction and stipple clip.
  if (Effective(*program, kRefraction)) {
    shader.SetUniformVector4(Input(ShaderInput::uRefractionParams), mesh.draw.refraction[0], mesh.draw.refraction[1],
                             0.0f, 0.0f);
  }
  if (Effective(*program, kStippleClipPlaneFade) && pass.view != nullptr) {
    RenderContext::SetUniform2fByName(shader, "uStippleTransparencyClipNearParams", pass.view->stippleClipNear[0],
                                      pass.view->stippleClipNear[1]);
    RenderContext::SetUniform2fByName(shader, "uStippleTransparencyClipFarParams", pass.view->stippleClipFar[0],
                                      pass.view->stippleClipFar[1]);
  }
  // 17. The geometry of the level: two vertex streams and its indices.
  const int32_t level = ClampDrawLevel(mesh, record.lod);
  VertexInputState& input = state.GetVertexInput();
  input.SetVertexBuffer(pass.layout, &mesh.geometry->buffers.positionBuffer);
  input.streams[1] = mesh.geometry->buffers.attributeBuffer.name != 0 ? &mesh.geometry->buffers.attributeBuffer : nullptr;
  input.SetIndexBuffer(&mesh.geometry->buffers.indexBuffers[level]);
  // 18. The parts.
  size_t drawn = 0;
  if (passId == 7) {
    // The two-pass outline (a highlight mode set) draws the first group with
    // the outline tint and the second without; otherwise both groups at once.
    // A draw at the body's own size (not the first record of a highlighted
    // model) clears the body again: it has to pass the depth test against
    // the body's own depth in the lit scene.
    RenderStateBlock& render = state.GetRenderState();
    const RasterState* passRaster = render.raster;
    const bool erasing = !(highlightAmount > 0.0f) || record.firstRecord == 0;
    if (record.partFilter != nullptr && !mesh.tagRuns.empty() && model != nullptr && record.highlightMode != 0.0f) {
      if (erasing) render.raster = ErasingRaster(passRaster);
      drawn += DrawSubmeshes(context, state, mesh, level, record.partFilter, kSubmeshesHighlightFirst, nullptr);
      SetHighlightUniforms(shader, zero, kNoHighlightScale);
      render.raster = ErasingRaster(passRaster);
      drawn += DrawSubmeshes(context, state, mesh, level, record.partFilter, kSubmeshesHighlightSecond, nullptr);
    } else {
      if (erasing) render.raster = ErasingRaster(passRaster);
      drawn += DrawSubmeshes(context, state, mesh, level, record.partFilter, kSubmeshesHighlightBoth, nullptr);
    }
    render.raster = passRaster;
  } else {
    drawn += DrawSubmeshes(context, state, mesh, level, record.partFilter, kSubmeshesAll,
                           record.hasQuery != 0 ? record.querySet : nullptr);
  }
  state.Release();
  return drawn > 0;
}

}  // namespace hlx
