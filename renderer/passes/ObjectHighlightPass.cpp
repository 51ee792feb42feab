/*
 * Draws highlighted objects into two off-screen targets, outlines from sub-list 7 and silhouettes
 * from 8 and 9, tested against the scene's depth where the list calls for it. Prepare makes or
 * revalidates the targets and switches the highlight off if that fails; Begin then brings
 * multisampled depth into the outline target, and Execute draws, optionally blurring the outline
 * through the silhouette colour. ComposeOutline later blends the outline over the finished frame.
 * The flag targetsHoldNothing links these steps: it lets Execute skip clears and ComposeOutline
 * skip its draw when both targets are known to be empty.
 */
#include "renderer/passes/ObjectHighlightPass.h"

#include <string>
#include <vector>

#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/programs/CopyShaderSet.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "renderer/passes/PassTargets.h"

namespace hlx {

namespace {

bool HasFramebuffer(const std::shared_ptr<RenderTarget>& target) { return target && target->framebuffer != 0; }

bool QueueHasRecords(DrawQueueTable& lists, int32_t passId, uint32_t subList) {
  return !lists.Queue(static_cast<uint32_t>(passId), subList).entries.empty();
}

// Makes `depth` the depth of `target` when it is not already; false without
// a framebuffer to attach to.
bool AttachDepthOf(RenderTarget* target, GlTexture* depth) {
  RenderContext* context = PassContext(nullptr);
  // The context is demanded even when the depth already matches, so true also means that a context
  // exists.
  if (target == nullptr || target->framebuffer == 0 || depth == nullptr || context == nullptr) return false;
  if (TargetDepth(target) == depth) return true;
  AttachPassDepth(*context, *target, depth);
  // Recorded so that the target names the texture now attached to it; Prepare comes through here
  // for targets it keeps, and a match avoids attaching again.
  target->depthTexture = depth;
  return true;
}

}  // namespace

ObjectHighlightPass::ObjectHighlightPass(GlobalRTManager* manager) : RenderPass(kObjectHighlightPassId, manager) {
  // The result is ignored: ComposeOutline and Execute try again when they find their program
  // missing.
  BuildProgram();
}

ObjectHighlightPass::~ObjectHighlightPass() {
  ReleaseTargets();
  ReleaseOcclusionTargets();
  ReleaseProgram();
  quad.Release();
}

bool ObjectHighlightPass::BuildProgram() {
  SharedProgramCache* cache = SharedProgramCache::Get();
  if (cache == nullptr) return false;
  ShaderSourceStream fragment(kFragmentStage);
  const char* name = "BilateralBlur.fs";
  const int32_t file = ShaderFileStore::FindFile(name, std::char_traits<char>::length(name));
  if (file < 0) return false;
  fragment << ShaderFileStore::GetSource(file);
  std::shared_ptr<ShaderProgram> built = cache->Acquire(GetSharedVertexSource(), fragment.str());
  ShaderSourceStream compose(kFragmentStage);
  compose << "uniform sampler2D sSourceTex;\nin vec2 vTexCoord;\n"
             "void main()\n{\n    gl_FragColor = texture2DLodCompat(sSourceTex, vTexCoord, 0.0);\n}\n";
  std::shared_ptr<ShaderProgram> composed = cache->Acquire(GetSharedVertexSource(), compose.str());
  // The old programs are given back after both new ones have been requested, so an early return
  // above leaves the existing pair usable.
  ReleaseProgram();
  blurProgram = std::move(built);
  composeProgram = std::move(composed);
  // Reports the blur program alone. The compose program can still be null on true, which is why
  // ComposeOutline checks it again after building.
  return blurProgram != nullptr;
}

bool ObjectHighlightPass::ComposeOutline(RenderContext& context, RenderTarget* target, const Viewport& viewport) {
  // False means nothing was drawn and `target` is untouched, as when the last Execute left both
  // targets empty.
  if (!TargetsReady() || targetsHoldNothing || viewport.width <= 0 || viewport.height <= 0) return false;
  GlTexture* outline = TargetColour(outlineTarget.get());
  if (outline == nullptr || (!composeProgram && !BuildProgram()) || !composeProgram ||
      !composeProgram->PrepareForUse()) {
    return false;
  }
  static const SamplerState& kPoint = SamplerState::PointClamp();
  PipelineState pass;
  SetFullScreenStates(pass);
  // Straight alpha over the finished frame.
  pass.GetRenderState().blend = &DefaultRenderStates::Get().blend[2];
  pass.GetRenderState().program = composeProgram.get();
  OutputState& output = pass.GetOutput();
  output.SetViewports(&viewport, 1);
  output.framebuffer = target;
  BindPassTexture(pass, *composeProgram, "sSourceTex", outline, 0, &kPoint);
  quad.Bind(pass);
  DrawFullScreenQuad(context, pass);
  pass.Release();
  return true;
}

void ObjectHighlightPass::ReleaseProgram() {
  SharedProgramCache* cache = SharedProgramCache::Get();
  // Without a cache the handles are still dropped, so the pass never keeps a program past this
  // call.
  if (blurProgram && cache != nullptr) cache->Release(blurProgram);
  blurProgram.reset();
  if (composeProgram && cache != nullptr) cache->Release(composeProgram);
  composeProgram.reset();
}

void ObjectHighlightPass::RestoreRenderTargets() {
  // The highlight's own targets are not remade here. Once released, their empty handles fail
  // TargetsValid, and the next Prepare with the highlight on builds them.
  if (enabled != 0) SetUpRenderTargets();
  BuildProgram();
}

void ObjectHighlightPass::ReleaseRenderTargets() {
  ReleaseTargets();
  ReleaseOcclusionTargets();
}

void ObjectHighlightPass::ReleaseBlurFramebuffers() {
  for (std::shared_ptr<RenderTarget>& framebuffer : blurFramebuffers) {
    // These framebuffers were made directly and not through the manager, so their GL objects are
    // released here. Their colour textures belong to the outline and silhouette targets.
    if (framebuffer) framebuffer->ReleaseGpuObjects();
    framebuffer.reset();
  }
}

void ObjectHighlightPass::ReleaseTargets() {
  // New targets start with unknown contents, so Execute must clear them at least once before it
  // may skip its work.
  targetsHoldNothing = false;
  // Goes first because the blur framebuffers wrap the colour textures of the targets released
  // below.
  ReleaseBlurFramebuffers();
  // With a single sample both handles name the same target, which goes back through the manager in
  // the loop below; releasing it here as well would free it twice.
  if (unresolvedTarget && unresolvedTarget != outlineTarget) {
    // The multisample case's own framebuffer around the borrowed scene depth.
    unresolvedTarget->ReleaseGpuObjects();
    unresolvedTarget->mainDepthTexture = nullptr;
  }
  unresolvedTarget.reset();
  for (std::shared_ptr<RenderTarget>* target : {&outlineTarget, &silhouetteTarget}) {
    if (!*target) continue;
    if (manager != nullptr) manager->Release(*target);
    target->reset();
  }
}

void ObjectHighlightPass::Fail() {
  ReleaseBlurFramebuffers();
  ReleaseTargets();
  // Makes TargetsReady false, so Begin, Execute and ComposeOutline do nothing, and the next
  // Prepare leaves at its first check unless the switch has been set again.
  highlightOn = 0;
}

bool ObjectHighlightPass::TargetsReady() const {
  // The blur framebuffers are left out on purpose of this test: without them the highlight is
  // still drawn, just unblurred.
  return highlightOn != 0 && HasFramebuffer(outlineTarget) && HasFramebuffer(silhouetteTarget);
}

bool ObjectHighlightPass::TargetsValid(GlTexture* sceneDepth, int32_t samples) {
  GlTexture* colour = TargetColour(outlineTarget.get());
  if (!outlineTarget || colour == nullptr) return false;
  // A separate unresolved target must exist exactly when the scene is multisampled. Going from 1
  // sample to 4 gives false != true, so the targets are rebuilt; staying at 4 gives true != true,
  // and they fit.
  if ((outlineTarget != unresolvedTarget) != (samples >= 2)) return false;
  if (colour->desc.width != sceneDepth->desc.width || colour->desc.height != sceneDepth->desc.height) return false;
  // More than a check: it also moves targets of the right size onto the scene depth in use this
  // frame, which may be a different texture from last time.
  return AttachDepths(sceneDepth);
}

bool ObjectHighlightPass::AttachDepths(GlTexture* sceneDepth) {
  // This has to come first. With one sample the unresolved target is the outline target, so the
  // next line reads the scene depth just attached and shares it with the silhouettes. With several
  // samples the outline target has its own depth, and the silhouettes get that one.
  if (!AttachDepthOf(unresolvedTarget.get(), sceneDepth)) return false;
  return AttachDepthOf(silhouetteTarget.get(), TargetDepth(outlineTarget.get()));
}

bool ObjectHighlightPass::MakeTargets(GlTexture* sceneDepth, int32_t samples) {
  ReleaseTargets();
  if (manager == nullptr) return false;
  TextureDesc colour;
  colour.width = sceneDepth->desc.width;
  colour.height = sceneDepth->desc.height;
  colour.depth = 1;
  colour.format = kTargetFormat;
  colour.samples = 1;
  // An empty description stands for no depth; AttachDepths adds the depth afterwards to the
  // targets created with it.
  TextureDesc noDepth;
  if (samples < 2) {
    silhouetteTarget = manager->CreateNamedRenderTarget("ObjectHighlight_SilhouetteRT", 0x0DE1, &colour, 1, noDepth,
                                                       RenderTargetFlags::kDiscardContents);
    outlineTarget = manager->CreateNamedRenderTarget("ObjectHighlight_OutlineRT", 0x0DE1, &colour, 1, noDepth,
                                                     RenderTargetFlags::kDiscardContents);
    unresolvedTarget = outlineTarget;
    // True does not vouch for the handles just created. Prepare ignores the result and checks the
    // handles and framebuffers itself.
    return true;
  }
  RenderContext* context = PassContext(nullptr);
  if (context == nullptr) return false;
  unresolvedTarget = MakeSharedFramebuffer();
  // Has no colour, just the borrowed multisampled depth: it serves as the source of the depth copy
  // in Begin.
  CreateWithDepthTexture(*context, *unresolvedTarget, {}, sceneDepth, RenderTargetFlags::kDiscardContents);
  silhouetteTarget = manager->CreateNamedRenderTarget("ObjectHighlight_SilhouetteRT", 0x0DE1, &colour, 1, noDepth,
                                                       RenderTargetFlags::kDiscardContents);
  TextureDesc depth = sceneDepth->desc;
  depth.samples = 1;
  // The format is taken from the scene depth because GL copies depth between framebuffers only
  // when their depth formats match.
  depth.format = sceneDepth->formatIndex;
  depth.levels = 0;
  outlineTarget = manager->CreateNamedRenderTarget("ObjectHighlight_OutlineRT", 0x0DE1, &colour, 1, depth,
                                                   RenderTargetFlags::kDiscardContents);
  return true;
}

bool ObjectHighlightPass::MakeBlurFramebuffers() {
  ReleaseBlurFramebuffers();
  RenderContext* context = PassContext(nullptr);
  if (context == nullptr) return false;
  // Index 0 wraps the outline colour and index 1 the silhouette colour. Neither has depth
  // attached, since the blur samples the outline depth as a texture while drawing into them.
  const std::shared_ptr<RenderTarget>* sources[2] = {&outlineTarget, &silhouetteTarget};
  for (int i = 0; i < 2; ++i) {
    GlTexture* colour = TargetColour(sources[i]->get());
    blurFramebuffers[i] = MakeSharedFramebuffer();
    if (colour == nullptr || !CreateWithDepthTexture(*context, *blurFramebuffers[i], {colour}, nullptr, RenderTargetFlags::kDiscardContents)) {
      // Both or neither: a half-built pair is dropped, so a failure leaves two empty handles.
      ReleaseBlurFramebuffers();
      return false;
    }
  }
  return true;
}

void ObjectHighlightPass::Prepare(SceneRenderer*, EffectDefineSet*, RenderView& view, DrawQueueTable& lists) {
  // 1-2. The scene depth the highlight shares.
  if (!sourceTarget || highlightOn == 0) {
    highlightOn = 0;
    ReleaseTargets();
    return;
  }
  GlTexture* sceneDepth = TargetDepth(sourceTarget.get());
  if (sceneDepth == nullptr) {
    ReleaseTargets();
    highlightOn = 0;
    return;
  }
  const int32_t samples = sceneDepth->desc.samples;
  // 3-5. The targets, made again unless they still fit.
  if (!TargetsValid(sceneDepth, samples)) {
    MakeTargets(sceneDepth, samples);
    // The order matters: handles are checked before depth is attached, and depth before the
    // framebuffers are tested. The blur framebuffers are made even with the blur off; the last
    // step of this method then releases them again.
    if (!unresolvedTarget || !outlineTarget || !silhouetteTarget || !AttachDepths(sceneDepth) ||
        !HasFramebuffer(outlineTarget) || !HasFramebuffer(silhouetteTarget) || !MakeBlurFramebuffers()) {
      Fail();
      return;
    }
  }
  // 6. Occlusion and stamps.
  CountPrepare();
  if (view.preparePasses != 0) {
    UpdateOcclusion(view, lists);
    // Read again after UpdateOcclusion has been handed the view, so the stamps follow the value it
    // holds at that point.
    if (view.preparePasses != 0) UpdatePassStamps(passId, lists);
  }
  // 7. The blur framebuffers follow the blur switch.
  const bool blurReady = HasFramebuffer(blurFramebuffers[0]) && HasFramebuffer(blurFramebuffers[1]);
  if (blurOn != 0) {
    if (blurReady) return;
    if (!(HasFramebuffer(outlineTarget) && HasFramebuffer(silhouetteTarget) && MakeBlurFramebuffers())) {
      ReleaseBlurFramebuffers();
      // A failure here costs only the blur; the highlight itself stays on.
      blurOn = 0;
    }
  } else if (blurReady) {
    ReleaseBlurFramebuffers();
  }
}

void ObjectHighlightPass::Begin(PipelineState& state, RenderContext* context, EffectDefineSet*, RenderView& view,
                                DrawQueueTable&) {
  if (!TargetsReady() || view.viewports.empty()) return;
  const GlTexture* colour = TargetColour(outlineTarget.get());
  if (colour == nullptr) return;
  OutputState& output = state.GetOutput();
  // Covers the whole outline target, whose size is that of the scene depth, whatever viewport the
  // view has.
  const Viewport viewport{0, 0, colour->desc.width, colour->desc.height, 0.0f, 1.0f};
  output.SetViewports(&viewport, 1);
  output.framebuffer = outlineTarget.get();
  SetPassPresets(state, 0, 4, -1);
  // Only the multisampled case needs this copy. Execute tests and blurs against the outline
  // target's single-sample depth, so without it those steps would use stale depth. The copy reads
  // from the bound framebuffer, hence the switch and the return to the previous one.
  if (context != nullptr && unresolvedTarget != outlineTarget && unresolvedTarget) {
    RenderTarget* previous = context->requestedRenderTarget;
    context->SetFramebuffer(unresolvedTarget.get());
    context->CopyToRenderTarget(outlineTarget.get(), kCopyDepth);
    context->SetFramebuffer(previous);
  }
}

void ObjectHighlightPass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
                                  DrawQueueTable& lists) {
  if (!TargetsReady()) return;
  RenderContext* context = PassContext(renderer);
  if (context == nullptr) return;
  const bool recent = IsActive() && view.preparePasses != 0 && readback.ChangedRecently();
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  const SceneDrawContext drawContext{renderer, defines, &view, passId};
  GlTexture* outlineDepth = TargetDepth(outlineTarget.get());
  const bool queued = QueueHasRecords(lists, passId, 7) || QueueHasRecords(lists, passId, 8) ||
                      QueueHasRecords(lists, passId, 9);
  // When the last highlighted object goes, the flag is still false, so one more run clears both
  // targets and sets it. The run after that stops here, before the lookup size is changed, so
  // nothing needs restoring.
  if (!queued && targetsHoldNothing) {
    // Nothing to highlight and nothing left over from an earlier highlight.
    context->SetBlendState(presets.blend[0]);
    if (IsActiveForView(view)) CaptureOcclusionImage(renderer, defines, view, lists, outlineDepth);
    return;
  }
  // The highlight program widens the outline by whole pixels of the target
  // it draws into, whatever size the view last gave the lookup block.
  const GlTexture* outlineColour = TargetColour(outlineTarget.get());
  ViewportLookupSize kept;
  if (defines != nullptr && outlineColour != nullptr) {
    // Remembers the size that was set before, to be put back once the silhouettes are drawn.
    kept = SetViewportLookupSize(*defines, static_cast<float>(outlineColour->desc.width),
                                 static_cast<float>(outlineColour->desc.height));
  }
  // 3. The outline objects on the scene depth.
  context->SetBlendState(presets.blend[0]);
  // Clears colour alone. The depth holds the scene and may be the scene's own texture, so it must
  // survive.
  context->Clear(outlineTarget.get(), 0.0f, 0.0f, 0.0f, 0.0f);
  size_t outlined = 0;
  {
    PipelineState outline;
    outline.CopyFrom(state);
    outline.GetOutput().framebuffer = outlineTarget.get();
    SetPassPresets(outline, -1, -1, 7);
    outlined = DrawList(MakePassArguments(outline, drawContext), view, lists, 1.0f, 7, recent);
  }
  // 4. The bilateral blur, there and back through the silhouette colour.
  if (outlined != 0 && blurOn != 0 && HasFramebuffer(blurFramebuffers[0]) && HasFramebuffer(blurFramebuffers[1]) &&
      (blurProgram || BuildProgram()) && blurProgram->PrepareForUse()) {
    GlTexture* first = TargetColour(blurFramebuffers[0].get());
    GlTexture* second = TargetColour(blurFramebuffers[1].get());
    if (first != nullptr && second != nullptr) {
      const int32_t w = first->desc.width;
      const int32_t h = first->desc.height;
      const Viewport viewport{0, 0, w, h, 0.0f, 1.0f};
      ShaderProgram& program = *blurProgram;
      static const SamplerState& kPoint = SamplerState::PointClamp();
      // Draws `source` into `into`, shifted per sample along (dx, dy). Source and destination must
      // differ, because GL leaves sampling the texture being drawn to undefined; that is why two
      // passes go through a second colour.
      auto blur = [&](RenderTarget* into, GlTexture* source, float dx, float dy) {
        PipelineState pass;
        SetFullScreenStates(pass);
        pass.GetRenderState().program = &program;
        OutputState& output = pass.GetOutput();
        output.SetViewports(&viewport, 1);
        output.framebuffer = into;
        BindPassTexture(pass, program, "sDepthTex", outlineDepth, 0, &kPoint);
        BindPassTexture(pass, program, "sSourceTex", source, 1, &kPoint);
        SetPassVec4(program, "uBilateralBlurDirectionAndDepthFalloff", dx, dy, kDepthFalloff, 0.0f);
        quad.Bind(pass);
        DrawFullScreenQuad(*context, pass);
      };
      // One texel per step: at 1920 by 1080 the first pass moves 1/1920 across into the silhouette
      // colour, the second 1/1080 down and back into the outline colour. This must finish before
      // the silhouettes are drawn, as their clear wipes the intermediate image.
      blur(blurFramebuffers[1].get(), first, 1.0f / static_cast<float>(w), 0.0f);
      blur(blurFramebuffers[0].get(), second, 0.0f, 1.0f / static_cast<float>(h));
    }
  }
  // 5. The silhouettes: without a depth test, then behind the scene's depth.
  context->SetBlendState(presets.blend[0]);
  context->Clear(silhouetteTarget.get(), 0.0f, 0.0f, 0.0f, 0.0f);
  size_t silhouetted = 0;
  {
    PipelineState silhouette;
    silhouette.CopyFrom(state);
    silhouette.GetOutput().framebuffer = silhouetteTarget.get();
    SetPassPresets(silhouette, -1, -1, 6);
    silhouetted += DrawList(MakePassArguments(silhouette, drawContext), view, lists, 1.0f, 8, recent);
    // Changes the preset on the same state and target, so list 9 lands on top of what list 8 drew.
    SetPassPresets(silhouette, -1, -1, 4);
    silhouetted += DrawList(MakePassArguments(silhouette, drawContext), view, lists, 1.0f, 9, recent);
  }
  // Goes by records drawn, not queued: if the lists had entries but all were culled, the targets
  // are just as empty and ComposeOutline skips its draw.
  targetsHoldNothing = outlined == 0 && silhouetted == 0;
  // A previous size that was not positive is not written back, so in that case the outline
  // target's size stays in the block.
  if (defines != nullptr && outlineColour != nullptr && kept.width > 0.0f && kept.height > 0.0f) {
    SetViewportLookupSize(*defines, kept.width, kept.height);
  }
  // 6. The occlusion image against the outline depth.
  if (IsActiveForView(view)) CaptureOcclusionImage(renderer, defines, view, lists, outlineDepth);
}

}  // namespace hlx
