#include "model/sprite/ObjectSpriteRenderer.h"

#include "assets/preload/AssetPreloadList.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/RenderModel.h"
#include "model/sprite/SpriteFeatures.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "text/Renderer2D.h"
#include "text/Renderer2DOwner.h"

namespace hlx {
namespace {

constexpr const char* kObjectSpriteTargetNames[2] = {"ObjectSprite0", "ObjectSprite1"};

// The model and its texture sets are ready to draw.
bool ObjectSpriteModelReady(const SharedRef<RenderModel>& model) {
  return model && model->buildStage == 4 && model->TexturesReady();
}

// The 2-D clip rectangle and virtual size of the sprite, put back on every exit.
class ObjectSprite2DScope {
 public:
  ObjectSprite2DScope(Renderer2D* renderer, Renderer2DOwner* owner) : renderer_(renderer), owner_(owner) {
    if (owner_ != nullptr) {
      savedClip_ = owner_->clip;
      SetClipRect(*owner_, 1, 1, kObjectSpriteWidth, kObjectSpriteHeight);
    }
    if (renderer_ != nullptr) {
      savedMode_ = renderer_->SizeMode();
      savedWidth_ = renderer_->VirtualWidth();
      savedHeight_ = renderer_->VirtualHeight();
      renderer_->SetVirtualSize(kObjectSpriteWidth, kObjectSpriteHeight);
    }
  }
  ~ObjectSprite2DScope() {
    if (owner_ != nullptr) owner_->clip = savedClip_;
    // A fixed size comes back as it was; one that follows the window is
    // put back by the scope that GetSprite holds around everything.
    if (renderer_ != nullptr && savedMode_ == Renderer2D::VirtualSizeMode::Fixed) {
      renderer_->SetVirtualSize(savedWidth_, savedHeight_);
    }
  }
  ObjectSprite2DScope(const ObjectSprite2DScope&) = delete;
  ObjectSprite2DScope& operator=(const ObjectSprite2DScope&) = delete;

 private:
  Renderer2D* renderer_;
  Renderer2DOwner* owner_;
  ClipRect savedClip_;
  Renderer2D::VirtualSizeMode savedMode_ = Renderer2D::VirtualSizeMode::FollowWindow;
  int32_t savedWidth_ = 0, savedHeight_ = 0;
};

void NormaliseSpriteVector(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0.0f) {
    for (int i = 0; i < 3; ++i) v[i] /= length;
  }
}

}  // namespace

void ObjectSpriteState::ReleaseGpuObjects() {
  held.reset();
  result.reset();
  hasKey = false;
  mainModel.Reset();
  secondModel.Reset();
}

void ObjectSpriteState::OnDeviceReset(int32_t phase) {
  if (phase == 0) ReleaseGpuObjects();
}

ObjectSpriteRenderer::~ObjectSpriteRenderer() { ReleaseTargets(); }

void ObjectSpriteRenderer::ReleaseTargets() {
  for (auto& target : targets_) {
    if (target && services_.targets != nullptr) services_.targets->Release(target);
    target.reset();
  }
}

bool ObjectSpriteRenderer::EnsureTargets() {
  if (services_.targets == nullptr) return false;
  for (int i = 0; i < 2; ++i) {
    // A target the pool evicted (reset, release) has lost its framebuffer.
    if (targets_[i] && targets_[i]->framebuffer.load() == 0) services_.targets->Release(targets_[i]);
    if (targets_[i]) continue;
    TextureDesc colour;
    colour.width = kObjectSpriteTargetWidth;
    colour.height = kObjectSpriteTargetHeight;
    colour.format = 7;
    colour.samples = 1;
    colour.levels = 1;
    TextureDesc depth = colour;
    depth.format = 22;
    targets_[i] = services_.targets->CreateNamedRenderTarget(kObjectSpriteTargetNames[i], 0x0DE1, &colour, 1, depth,
                                                             RenderTargetFlags::kKeepContents);
    if (!targets_[i]) return false;
  }
  return true;
}

void ObjectSpriteRenderer::ClearTarget(RenderTarget& target) {
  RenderContext& context = *services_.context;
  // Depth writes and the whole target: the 2-D layer may have left either off.
  context.SetDepthStencilState(DefaultRenderStates::Get().depthStencil[0]);
  context.SetScissor(false, 0, 0, 0, 0);
  context.Clear(&target, 0.0f, 0.0f, 0.0f, 0.0f);
  context.ClearDepthStencil(&target, DepthClearFlags(target.depthTexture), 1.0f, 0);
}

const AssetStatus& ObjectSpriteRenderer::GetSprite(ObjectSpriteState& state, int32_t objectId, int32_t count,
                                                   const void* appearance, bool& changed) {
  // 1. The component's record follows device resets from its first use.
  if (!state.Registered()) state.Register();
  // 2. Every answer leaves the 2-D renderer's size as it found it.
  // The guard lives on the stack: icons are asked for at every draw.
  std::optional<VirtualSizeScope> guard;
  if (services_.renderer2D != nullptr) guard.emplace(*services_.renderer2D);
  changed = false;
  ObjectSpriteSource* source = services_.source;
  if (source == nullptr || services_.textures == nullptr) return kAssetFailed;

  // 3. The definition (count variant) and the key.
  ObjectSpriteDefinition main;
  source->GetDefinition(objectId, count, main);
  const void* used = state.useAppearance ? appearance : nullptr;
  const uint64_t key = ObjectSpriteKey(main.id, state.outlineMode, used != nullptr, state.shadowColour);

  // 4. A finished sprite is answered without rendering.
  if (std::shared_ptr<ObjectSpriteCell> found = services_.textures->Find(key)) {
    if (!state.hasKey || key != state.currentKey) {
      state.held.reset();
      state.currentKey = key;
      state.hasKey = true;
      changed = true;
    }
    state.held = found;
    state.result = found;
    return kAssetDone;
  }

  // 5.-8. The models, built and textured.
  const AssetStatus& mainStatus = source->GetModel(main, used, state.mainModel);
  if (!IsDone(mainStatus)) return mainStatus;
  bool ready = ObjectSpriteModelReady(state.mainModel);
  const ObjectSpriteSecondModel second = SelectSecondModel(main);
  ObjectSpriteDefinition secondDefinition;
  if (second.id != -1) {
    source->GetDefinition(second.id, count, secondDefinition);
    const AssetStatus& secondStatus = source->GetModel(secondDefinition, used, state.secondModel);
    if (!IsDone(secondStatus)) return secondStatus;
    if (!state.secondModel || state.secondModel->buildStage != 4) return kAssetPending;
    ready = ready && state.secondModel->TexturesReady();
  }
  if (!ready) return kAssetPending;
  return Build(state, main, second.id != -1 ? &secondDefinition : nullptr, second.overlay, key, changed);
}

const AssetStatus& ObjectSpriteRenderer::Build(ObjectSpriteState& state, const ObjectSpriteDefinition& main,
                                               const ObjectSpriteDefinition* second, bool overlay, uint64_t key,
                                               bool& changed) {
  // 9. Nothing pending in the 2-D batch may land in the sprite target.
  if (services_.renderer2D != nullptr) services_.renderer2D->FlushIfPending();
  if (services_.context == nullptr || services_.drawer == nullptr || services_.view == nullptr) return kAssetFailed;
  if (!EnsureTargets()) return kAssetPending;
  RenderTarget& target0 = *targets_[0];

  const AssetStatus* answer = &kAssetDone;
  {
    // 10. The sprite's own clip and virtual size; the target cleared.
    ObjectSprite2DScope sprite2D(services_.renderer2D, services_.owner2D);
    ClearTarget(target0);
    // 11.-12. Lights and features for the sprite; both put back on leaving.
    SpriteViewState& view = *services_.view;
    SpriteLightingScope lightingScope(view);
    SpriteLighting lighting = view.Lighting();
    for (int i = 0; i < 3; ++i) {
      lighting.thirdColour[i] = 1.0f;
      lighting.firstColour[i] = 1.25f;
    }
    lighting.sunDirection[0] = 50.0f;
    lighting.sunDirection[1] = -10.0f;
    lighting.sunDirection[2] = 50.0f;
    NormaliseSpriteVector(lighting.sunDirection);
    view.SetLighting(lighting);
    SpriteFeatureOverride features(view, ObjectSpriteFeatures());

    const uint32_t shadow = state.shadowColour | kShadowMark;
    // 13. An underlay first.
    if (second != nullptr && !overlay) {
      answer = &RenderSprite(*second, *state.secondModel, state.outlineMode, shadow, false, target0, false);
    }
    // 14. The main model, finished by the post pass.
    if (IsDone(*answer)) {
      answer = &RenderSprite(main, *state.mainModel, state.outlineMode, shadow, false, target0, true);
    }
    // 15. An overlay, enlarged, in the second target with its own depth and
    // its own outline, then blended over the main picture. Blending needs
    // the post pass's chain: without one the overlay is left out.
    if (second != nullptr && overlay && IsDone(*answer) && services_.postPass != nullptr) {
      RenderTarget& target1 = *targets_[1];
      ClearTarget(target1);
      answer = &RenderSprite(*second, *state.secondModel, 1, 0, true, target1, true);
      if (IsDone(*answer)) services_.postPass->Composite(*services_.context, target1, target0);
    }
  }
  // 16. Everything is back; a model whose programs were not ready is drawn
  // again on a later call, one whose program did not build fails the sprite.
  if (IsFailed(*answer)) {
    state.mainModel.Reset();
    state.secondModel.Reset();
  }
  if (!IsDone(*answer)) return *answer;

  // 17. Stored under the key.
  std::shared_ptr<ObjectSpriteCell> cell = services_.textures->Reserve(key);
  if (!cell) return kAssetPending;
  RenderContext& context = *services_.context;
  context.SetFramebuffer(&target0);
  context.CopyFramebufferToTexture(cell->texture, 0, cell->x, cell->y, 0, 0, kObjectSpriteWidth, kObjectSpriteHeight);
  context.RestoreDefaultFramebuffer();
  changed = !state.hasKey || key != state.currentKey;
  state.currentKey = key;
  state.hasKey = true;
  state.held = cell;
  state.result = services_.textures->Find(key);
  ++rendered_;
  if (services_.preloadList != nullptr && !state.useAppearance) services_.preloadList->Record(key, *services_.textures);
  // 18. The models are held only while a sprite is built.
  state.mainModel.Reset();
  state.secondModel.Reset();
  return kAssetDone;
}

const AssetStatus& ObjectSpriteRenderer::RenderSprite(const ObjectSpriteDefinition& definition,
                                                      RenderModel& model, uint8_t outlineMode,
                                                      uint32_t shadowColour, bool enlarge, RenderTarget& target,
                                                      bool postPass) {
  const int32_t zoom = ObjectSpriteZoom(definition.zoom, outlineMode, enlarge);
  SpriteModelView view;
  view.modelView = ObjectSpriteModelMatrix(definition, zoom, model.bounds.max.y);
  Aabb placed = model.bounds;
  if (!placed.IsEmpty()) placed.Transform(view.modelView);
  ObjectSpriteProjection(placed, view.projection);
  const SpriteLighting& lighting = services_.view->Lighting();
  for (int i = 0; i < 3; ++i) {
    view.lightDirection[i] = lighting.sunDirection[i];
    view.lightColour[i] = lighting.firstColour[i];
    view.ambientColour[i] = lighting.secondColour[i];
  }
  RenderContext& context = *services_.context;
  context.SetFramebuffer(&target);
  const Viewport viewport{1, 1, kObjectSpriteWidth, kObjectSpriteHeight, 0.0f, 1.0f};
  context.SetViewport(viewport);
  const AssetStatus& drawn = services_.drawer->DrawModel(context, model, view);
  context.RestoreDefaultFramebuffer();
  // 8. Display colours, the outline and the shadow, over the finished picture.
  if (postPass && IsDone(drawn) && services_.postPass != nullptr) {
    services_.postPass->Run(context, target, outlineMode, shadowColour, nullptr);
  }
  return drawn;
}

}  // namespace hlx
