#include "renderer/passes/PassTargets.h"

#include <GL/glew.h>

#include <string>

#include "postfx/FullScreenPass.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/staging/ReadbackRing.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/RenderPass.h"

namespace hlx {

namespace {

// The occlusion image: each output texel holds two neighbouring values of
// one row of the W-wide image, value = 1 - depth split into a coarse part
// (x 254) in red or blue and the fine rest (x 255) in green or alpha, so the
// read-back decodes 1 - (coarse / 254 + fine / (254 x 255)). Output row 0
// (the bottom of the texture, read back first) is the top of the screen.
const char* const kOcclusionImageBody =
    "uniform vec2 uImageSize;\n"
    "in vec2 vTexCoord;\n"
    "vec2 Encode(float depth)\n"
    "{\n"
    "    float x = clamp(depth, 0.0, 1.0) * 254.0;\n"
    "    float coarse = floor(x);\n"
    "    float fine = floor((x - coarse) * 255.0 + 0.5);\n"
    "    return vec2(coarse, min(fine, 255.0)) / 255.0;\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    float column = floor(vTexCoord.x * uImageSize.x * 0.5) * 2.0;\n"
    "    float row = floor((1.0 - vTexCoord.y) * uImageSize.y);\n"
    "    float v = 1.0 - (row + 0.5) / uImageSize.y;\n"
    "    float first = ReadDepth(vec2((column + 0.5) / uImageSize.x, v));\n"
    "    float second = ReadDepth(vec2((column + 1.5) / uImageSize.x, v));\n"
    "    gl_FragColor = vec4(Encode(first), Encode(second));\n"
    "}\n";

std::shared_ptr<ShaderProgram> BuildImageProgram(bool multisample) {
  SharedProgramCache* cache = SharedProgramCache::Get();
  if (cache == nullptr) return nullptr;
  ShaderSourceStream s(kFragmentStage);
  if (multisample) {
    s << "uniform sampler2DMS uDepthTexture;\n"
         "float ReadDepth(vec2 uv)\n{\n"
         "    return texelFetch(uDepthTexture, ivec2(uv * vec2(textureSize(uDepthTexture))), 0).r;\n}\n";
  } else {
    s << "uniform sampler2D uDepthTexture;\n"
         "float ReadDepth(vec2 uv)\n{\n    return texture2DLodCompat(uDepthTexture, uv, 0.0).r;\n}\n";
  }
  s << kOcclusionImageBody;
  return cache->Acquire(GetSharedVertexSource(), s.str());
}

void KeepForFrame(RenderContext& context, RenderTarget& target) {
  context.MarkInUse(&target);
  target.KeepAliveForFrame();
}

}  // namespace

RenderContext* PassContext(SceneRenderer* renderer) {
  if (renderer != nullptr && renderer->renderContext != nullptr) return renderer->renderContext;
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->MainContext() : nullptr;
}

void SetPassPresets(PipelineState& state, int32_t blend, int32_t raster, int32_t depth) {
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  RenderStateBlock& block = state.GetRenderState();
  if (blend >= 0 && static_cast<uint32_t>(blend) < DefaultRenderStates::kBlendPresets) {
    block.blend = &presets.blend[blend];
  }
  if (raster >= 0 && static_cast<uint32_t>(raster) < DefaultRenderStates::kRasterPresets) {
    block.raster = &presets.raster[raster];
  }
  if (depth >= 0 && static_cast<uint32_t>(depth) < DefaultRenderStates::kDepthStencilPresets) {
    block.depthStencil = &presets.depthStencil[depth];
  }
}

void SetViewOutput(PipelineState& state, const RenderView& view) {
  OutputState& output = state.GetOutput();
  output.SetViewports(view.viewports.data(), view.viewports.size());
  output.framebuffer = view.target;
}

GlTexture* TargetDepth(const RenderTarget* target) {
  if (target == nullptr) return nullptr;
  return target->depthTexture != nullptr ? target->depthTexture : target->mainDepthTexture;
}

GlTexture* TargetColour(const RenderTarget* target) {
  if (target == nullptr) return nullptr;
  if (!target->colourTextures.empty()) return target->colourTextures.front();
  return target->mainColourTextures.empty() ? nullptr : target->mainColourTextures.front();
}

void ClearViewTarget(RenderContext& context, const RenderView& view) {
  if (view.viewports.empty()) return;
  const Viewport& v = view.viewports[0];
  RenderTarget* target = view.target;
  bool scissor = false;
  if (target != nullptr) {
    const GlTexture* colour = TargetColour(target);
    const int32_t w = colour != nullptr ? colour->desc.width : target->width;
    const int32_t h = colour != nullptr ? colour->desc.height : target->height;
    scissor = !(v.x == 0 && v.y == 0 && v.width == w && v.height == h);
  }
  context.SetScissor(scissor, v.x, v.y, v.width, v.height);
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  if ((view.clearFlags & RenderView::kClearColour) != 0) {
    context.SetBlendState(presets.blend[0]);
    context.Clear(target, view.clearColour[0], view.clearColour[1], view.clearColour[2], view.clearColour[3]);
  }
  if ((view.clearFlags & (RenderView::kClearDepth | RenderView::kClearStencil)) != 0) {
    context.SetDepthStencilState(presets.depthStencil[0]);
    context.ClearDepthStencil(target, view.clearFlags & (RenderView::kClearDepth | RenderView::kClearStencil),
                              view.clearDepth, view.clearStencil);
  }
  context.SetScissor(false, v.x, v.y, v.width, v.height);
}

bool CreateWithDepthTexture(RenderContext& context, RenderTarget& target, const std::vector<GlTexture*>& colours,
                            GlTexture* depth) {
  KeepForFrame(context, target);
  const GlTexture* first = !colours.empty() && colours.front() != nullptr ? colours.front() : depth;
  const int32_t w = first != nullptr ? first->desc.width : 1;
  const int32_t h = first != nullptr ? first->desc.height : 1;
  RenderTarget* raw = &target;
  RenderCommandClosure closure;
  MakeRenderClosure(closure, [raw, colours, depth, w, h](RenderContext& executing) {
    if (!raw->CreateFramebuffer(w, h)) return;
    raw->created = true;
    if (!colours.empty()) RenderTarget::AttachColourList(*raw, colours, 0, 0, 0, executing);
    RenderTarget::AttachDepth(*raw, depth, executing);
    raw->BindForEdit(executing);
    if (colours.empty()) {
      Gl().DrawBuffer(GL_NONE);
      Gl().ReadBuffer(GL_NONE);
    }
    const GLenum status = Gl().CheckFramebufferStatusEXT(GL_FRAMEBUFFER);
    executing.cache.BindFramebuffer(executing.cache.currentRenderTarget);
    if (status != GL_FRAMEBUFFER_COMPLETE) raw->created = false;
  });
  context.RunOnRenderThread(closure, false);
  target.mainColourTextures = colours;
  target.mainDepthTexture = depth;
  return target.framebuffer != 0 && target.created;
}

bool AttachPassDepth(RenderContext& context, RenderTarget& target, GlTexture* depth) {
  if (target.framebuffer == 0) return false;
  AttachDepthTexture(context, target, depth);
  return true;
}

OcclusionImageDrawer::OcclusionImageDrawer() = default;
OcclusionImageDrawer::~OcclusionImageDrawer() { Release(); }

bool OcclusionImageDrawer::Draw(RenderPass& pass, GlTexture* depth) {
  ReadbackRing* ring = pass.readbackTarget.get();
  RenderContext* context = PassContext(nullptr);
  if (ring == nullptr || depth == nullptr || context == nullptr || pass.readback.width <= 0) return false;
  const bool multisample = depth->desc.samples > 1;
  std::shared_ptr<ShaderProgram>& program = multisample ? multisample_ : single_;
  if (!program) program = BuildImageProgram(multisample);
  if (!program || !program->PrepareForUse() || program->State() != ShaderProgram::kLinked) return false;
  if (!quad_) quad_ = std::make_unique<FullScreenQuad>();
  RenderTarget* slot = ring->GetRenderSlot();
  if (slot == nullptr) return false;
  const GlTexture* colour = TargetColour(slot);
  const Viewport viewport{0, 0, colour != nullptr ? colour->desc.width : ring->width,
                          colour != nullptr ? colour->desc.height : ring->height, 0.0f, 1.0f};
  context->SetBlendState(DefaultRenderStates::Get().blend[0]);
  context->Clear(slot, 0.0f, 0.0f, 0.0f, 0.0f);
  program->SetUniformFloat2At(RenderContext::FindUniform(*program, "uImageSize"),
                              static_cast<float>(pass.readback.width), static_cast<float>(pass.readback.height));
  const SamplerState* sampler = multisample ? nullptr : &SamplerState::PointClamp();
  return DrawPass(*context, *quad_, slot, viewport, program.get(), {PassTexture{"uDepthTexture", depth, sampler}},
                  nullptr);
}

void OcclusionImageDrawer::Release() {
  SharedProgramCache* cache = SharedProgramCache::Get();
  for (std::shared_ptr<ShaderProgram>* program : {&single_, &multisample_}) {
    if (*program && cache != nullptr) cache->Release(*program);
    program->reset();
  }
  quad_.reset();
}

}  // namespace hlx

namespace hlx {

QueueDrawArguments PassDrawArguments(SceneRenderer* renderer, PipelineState& state) {
  QueueDrawArguments arguments;
  arguments.pipelineState = &state;
  (void)renderer;
  return arguments;
}

void DrawSubListInOrder(SceneRenderer* renderer, PipelineState& state, DrawQueueTable& lists, uint32_t kind,
                        uint32_t subList, uint32_t keyFlag) {
  if (kind >= DrawQueueTable::kPassKinds || subList >= DrawQueueTable::kSlots) return;
  QueueDrawArguments arguments = PassDrawArguments(renderer, state);
  arguments.passKind = kind;
  std::vector<DrawQueueEntry>& entries = lists.Queue(kind, subList).entries;
  // Indexed: a record's draw may file into another queue of the table.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (keyFlag != 0 && ((entries[i].key >> 56) & keyFlag) == 0) continue;
    RenderRecord* record = entries[i].record;
    if (record == nullptr) continue;
    if (entries[i].dataFlags != nullptr) *entries[i].dataFlags |= kDrawExecutedFlag;
    record->Draw(arguments);
  }
}

}  // namespace hlx
