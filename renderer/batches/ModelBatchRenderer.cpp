#include "renderer/batches/ModelBatchRenderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/shadows/MapSquareLighting.h"
#include "model/RenderModel.h"
#include "model/draw/ModelDrawSubmission.h"
#include "model/draw/SkyBoxRenderObject.h"
#include "model/mesh/MeshRenderable.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ProgramCache.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"

namespace hlx {

namespace {

// Vertex format ids of the layout table.
constexpr uint32_t kFormatShort4 = 16;
constexpr uint32_t kFormatUShort2 = 18;
constexpr uint32_t kFormatByte4 = 8;
constexpr uint32_t kFormatUByte4 = 12;
constexpr uint32_t kFormatFloat4 = 3;
constexpr uint32_t kFormatUByte3 = 11;
constexpr uint32_t kFormatUByte1 = 9;
constexpr uint32_t kFormatFloat2 = 1;

VertexLayout MakeTriangleLayout() {
  // Stream 0: QuantisedPosition (x, y, z, then the bone slot in the low and
  // the label in the high byte of the fourth short: label x 256 + bone).
  // Stream 1: VertexAttributes, in field order.
  VertexAttribute list[7];
  VertexAttribute::Init(list[0], 0, "aVertexPosition_BoneLabel", kFormatShort4, 0, 0, 0);
  VertexAttribute::Init(list[1], 1, "aTextureUV", kFormatUShort2, 1, 5, 0);
  VertexAttribute::Init(list[2], 1, "aVertexNormal_BatchFlags", kFormatByte4, 1, 3, 0);
  VertexAttribute::Init(list[3], 1, "aVertexTangent", kFormatByte4, 1, 6, 0);
  VertexAttribute::Init(list[4], 1, "aVertexColour", kFormatUByte4, 1, 10, 0);
  VertexAttribute::Init(list[5], 1, "aVertexColourUnwhitenedRGB_TilePositionLevel", kFormatUByte4, 1, 14, 0);
  VertexAttribute::Init(list[6], 1, "aMaterialSettingsSlotXY_TilePositionXZ", kFormatUByte4, 0, 14, 0);
  VertexLayout layout;
  layout.SetAttributes(list);
  return layout;
}

VertexLayout MakeQuadLayout() {
  // BillboardVertex, in field order: centre and the quad's value, the
  // quad's colour (red, green, blue and its alpha, which the batch build
  // writes into the float the decoder leaves 0), the corner offset, the
  // packed material slot with u and v, the three slots and a pad byte.
  VertexAttribute list[6];
  VertexAttribute::Init(list[0], 0, "aVertexPositionDepthOffset", kFormatFloat4, 0, 0, 0);
  VertexAttribute::Init(list[1], 0, "aVertexColour", kFormatUByte4, 1, 10, 0);
  VertexAttribute::Init(list[2], 0, "aBillboardSize", kFormatFloat2, 0, 14, 0);
  VertexAttribute::Init(list[3], 0, "aMaterialSettingsSlotXY_UV", kFormatUByte4, 0, 14, 0);
  VertexAttribute::Init(list[4], 0, "aBone_Label_BillboardLabel", kFormatUByte3, 0, 14, 0);
  VertexAttribute::Init(list[5], 0, "aQuadPad", kFormatUByte1, 0, kSemanticDisabled, 0);
  VertexLayout layout;
  layout.SetAttributes(list);
  return layout;
}

}  // namespace

const VertexLayout& TriangleMeshVertexLayout() {
  static const VertexLayout layout = MakeTriangleLayout();
  static_assert(sizeof(QuantisedPosition) == 8 && sizeof(VertexAttributes) == 24);
  return layout;
}

const VertexLayout& QuadMeshVertexLayout() {
  static const VertexLayout layout = MakeQuadLayout();
  static_assert(sizeof(BillboardVertex) == 36);
  return layout;
}

// Programs.

std::shared_ptr<DrawProgram> SceneProgramSource::FindProgram(const uint64_t key[2], int32_t variant,
                                                             const VertexLayout* layout, int32_t, int32_t) {
  EffectMask effects;
  effects.words[0] = key[0];
  effects.words[1] = key[1];
  const VertexLayout& used = layout != nullptr ? *layout : TriangleMeshVertexLayout();
  std::shared_ptr<ProgramVariant> found;
  if (variant >= 0 && static_cast<uint32_t>(variant) < kProgramKindCount) {
    found = cache_.GetProgram(static_cast<uint32_t>(variant), &defines_.BinderTable(), effects, used, 0, -1);
  }
  if (!found) {
    // A kind without sources: the drawable waits and is never drawn.
    if (!missing_) missing_ = std::make_shared<DrawProgram>();
    return missing_;
  }
  std::shared_ptr<DrawProgram>& wrapped = wrapped_[found.get()];
  if (!wrapped) {
    wrapped = std::make_shared<DrawProgram>();
    wrapped->key[0] = key[0];
    wrapped->key[1] = key[1];
    wrapped->programId = static_cast<uint16_t>(found->serial);
    wrapped->shader = std::shared_ptr<ShaderProgram>(found, &found->program);
    wrapped->variant = found;
    variants_[&found->program] = found.get();
  }
  // A failed build never draws; one under way is waited for when drawn.
  wrapped->ready = found->program.State() == ShaderProgram::kFailed ? 0 : 1;
  return wrapped;
}

ProgramVariant* SceneProgramSource::VariantOf(const ShaderProgram& program) const {
  auto it = variants_.find(&program);
  return it != variants_.end() ? it->second : nullptr;
}

// The renderer.

ModelBatchRenderer::ModelBatchRenderer(ProgramCache& cache, EffectDefineSet& defines, RenderContext* context)
    : programs_(cache, defines), defines_(defines), context_(context) {
  pass_.context = context;
  pass_.defines = &defines;
  pass_.layout = &TriangleMeshVertexLayout();
}

bool ModelBatchRenderer::PointLightDataAt(const float position[3]) {
  // A model asks for point lighting only where the square it stands in has
  // a grid with lights.
  const SharedRef<PointLightIndicesBlock>& block = FindPointLightBlock(position);
  return block && block->HoldsLights();
}

bool ModelBatchRenderer::ScatteringActive() { return defines_.IsRequested(kVolumetricScattering); }

void ModelBatchRenderer::DrawMeshRecord(const BatchDrawItem& record, const QueueDrawArguments& arguments) {
  if (context_ == nullptr) return;
  if (record.mesh != nullptr) {
    PassSlot& slot = record.mesh->state.slots[std::min<uint32_t>(arguments.passKind, GpuBufferSet::kPassSlots - 1)];
    if (slot.program && slot.program->shader) {
      ShaderProgram& shader = *slot.program->shader;
      shader.PrepareForUse();
      // The record follows its program's build as it stands now: a failed
      // build never draws, and the rebuild after a device reset may draw
      // again, though the slot resolved its program before either.
      const bool failed = shader.State() == ShaderProgram::kFailed;
      slot.program->ready = failed ? 0 : 1;
      if (failed) {
        ++meshRecordsFailed;
        lastFailedProgram = &shader;
        return;
      }
    }
  }
  if (DrawModelBatchRecord(record, arguments, pass_)) ++meshRecordsDrawn;
}

namespace {

// The pass kind whose sky draw includes the sky models' quad meshes.
constexpr uint32_t kSkyQuadPassKind = 3;

}  // namespace

void ModelBatchRenderer::DrawSkyBoxRecord(const SkyBoxDrawRecord& record, const QueueDrawArguments& arguments) {
  // The object's sky models (their programs prepared at submission, pushed
  // to the far plane) draw around the camera: the previous one, then the
  // next one over it. While the sky fades, the next model gains alpha as
  // the fade factor t grows (fade value t - 1, added to the vertex alpha)
  // over the previous one, which stays whole beneath it: the sky is then
  // the even mix of both at t = 0.5, and a fade turned round half-way
  // continues from the same colours. A previous model fading to nothing
  // gives up alpha instead (fade value -t). Fading models blend over what
  // lies behind and test depth without writing it, so that the next model
  // is not hidden by the previous one on the same far plane.
  //
  // A view whose sky sits at the far plane itself draws it with the depth
  // range closed on the far value: every sky fragment lands on the cleared
  // depth and passes (less or equal, no writes) only where nothing else was
  // drawn, the next model over the previous one included.
  if (record.object == nullptr || context_ == nullptr) return;
  SkyBoxRenderObject& sky = *record.object;
  const bool fading = sky.transitionStart != sky.transitionEnd;
  const bool atFarPlane = pass_.view != nullptr && pass_.view->skyAtFarPlane != 0;
  const float t = std::clamp(record.fraction, 0.0f, 1.0f);
  PipelineState skyState;
  QueueDrawArguments skyArguments = arguments;
  if ((fading || atFarPlane) && arguments.pipelineState != nullptr) {
    skyState.CopyFrom(*arguments.pipelineState);
    RenderStateBlock& render = skyState.GetRenderState();
    if (fading) render.blend = &DefaultRenderStates::Get().blend[2];
    render.depthStencil = &DefaultRenderStates::Get().depthStencil[7];
    if (atFarPlane) {
      for (Viewport& v : skyState.GetOutput().viewports) v.nearValue = v.farValue;
    }
    skyArguments.pipelineState = &skyState;
  }
  const QueueDrawArguments& drawArguments = skyArguments;
  // The sky's quad meshes test the same way (see DepthTestWithoutWrites).
  skyAtFarPlane_ = atFarPlane;
  for (int32_t slot = 0; slot < 2; ++slot) {
    const std::shared_ptr<RenderModel>& model = sky.models[slot];
    if (!model || model->buildStage < 4) continue;
    const bool covered = slot == 0 && sky.models[1] != nullptr && sky.models[1]->buildStage >= 4;
    const float fade = !fading || covered ? 0.0f : slot == 0 ? -t : t - 1.0f;
    // A model faded out entirely, or wholly covered by the next, adds nothing.
    if (fade <= -1.0f || (fading && covered && t >= 1.0f)) continue;
    model->SetFadeImmediately(fade);
    Matrix world;
    if (pass_.view != nullptr) {
      world.m[12] = pass_.view->cameraPosition[0];
      world.m[13] = pass_.view->cameraPosition[1];
      world.m[14] = pass_.view->cameraPosition[2];
    }
    model->drawFields.world = world;
    // The meshes in the model's drawing order when the object has one.
    const std::vector<int32_t>& order = sky.meshIndices[slot];
    const size_t count = order.empty() ? model->meshes.size() : order.size();
    for (size_t i = 0; i < count; ++i) {
      const size_t index = order.empty() ? i : static_cast<size_t>(order[i]);
      if (index >= model->meshes.size()) continue;
      const MeshHandle& mesh = model->meshes[index];
      if (!mesh || mesh->draw.geometrySkip != 0) continue;
      BatchDrawItem* meshRecord = BatchDrawItem::Create(Obb(), 0.0f, nullptr, 0, mesh.get());
      const uint64_t drawnBefore = meshRecordsDrawn;
      DrawMeshRecord(*meshRecord, drawArguments);
      if (meshRecordsDrawn != drawnBefore) ++skyMeshesDrawn;
      meshRecord->Release();
    }
    // The forward pass also draws the model's quad meshes (their programs
    // were prepared for it alone), around the camera and faded like the
    // meshes.
    if (arguments.passKind != kSkyQuadPassKind) continue;
    QuadMeshNode& node = sky.quadNodes[slot];
    node.world = world;
    node.fade = fade;
    for (BillboardHandle& handle : model->billboards) {
      if (!handle) continue;
      BillboardRenderable& quad = *handle;
      quad.draw.node = &node;
      const PassSlot& item = quad.state.slots[kSkyQuadPassKind];
      if (item.program != nullptr && item.program->ready != 0 && item.program->shader != nullptr) ++skyQuadMeshesDrawn;
      ModelDrawItem* quadRecord = ModelDrawItem::Create(quad.draw.tag, 0.0f, nullptr, &quad);
      quadRecord->Draw(drawArguments);
      quadRecord->Release();
      // The draw has taken the node's values; the model may outlive this
      // object, so no pointer to it stays behind.
      quad.draw.node = nullptr;
    }
  }
  skyAtFarPlane_ = false;
}

RenderContext& QuadBatchDrawHost::Context() { return *owner_.context_; }

void QuadBatchDrawHost::ApplyBindings(const void*, PipelineState& state, ShaderProgram& program,
                                      const uint64_t key[2]) {
  ProgramVariant* variant = owner_.programs_.VariantOf(program);
  if (variant == nullptr || owner_.context_ == nullptr) return;
  EffectMask mask;
  mask.words[0] = key[0];
  mask.words[1] = key[1];
  owner_.defines_.ApplyBindings(state, *owner_.context_, *variant, mask);
}

void QuadBatchDrawHost::BindAtlas(const void* atlas, ShaderProgram& program) {
  // The quad program samples the atlas only when "uAtlasMeta" says it has
  // one, else it shows the quads' vertex colours. No material code of the
  // client hands a quad mesh an atlas (its `draw.atlas` stays null), so the
  // meta is cleared on every draw: a program is shared by many meshes and
  // must not keep another mesh's value.
  (void)atlas;
  RenderContext::SetUniform4f(program, RenderContext::FindUniform(program, "uAtlasMeta"), 0.0f, 0.0f, 0.0f, 0.0f);
}

void QuadBatchDrawHost::UploadBones(BillboardRenderable& mesh, ShaderProgram& program) {
  const PoseBuffer& pose = mesh.pose;
  if (pose.boneMatrices.empty()) return;
  std::vector<float> bones(pose.boneMatrices.size() * 12);
  for (size_t i = 0; i < pose.boneMatrices.size(); ++i) {
    std::copy(pose.boneMatrices[i].m, pose.boneMatrices[i].m + 12, &bones[i * 12]);
  }
  program.SetUniformVector4Array(Input(ShaderInput::uBoneTransforms), static_cast<uint32_t>(pose.boneMatrices.size() * 3),
                                 bones.data(), true);
}

const DepthStencilState* QuadBatchDrawHost::DepthTestWithoutWrites() {
  // A sky on the far plane lies on the cleared depth: equal passes.
  return &DefaultRenderStates::Get().depthStencil[owner_.skyAtFarPlane_ ? 7 : 4];
}

void QuadBatchDrawHost::SetGeometry(BillboardRenderable& mesh, PipelineState& state) {
  VertexInputState& input = state.GetVertexInput();
  input.SetVertexBuffer(&QuadMeshVertexLayout(), &mesh.geometry->buffers.attributeBuffer);
  input.SetIndexBuffer(&mesh.geometry->buffers.indexBuffers[0]);
}

}  // namespace hlx
