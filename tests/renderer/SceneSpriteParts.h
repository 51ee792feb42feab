// The client's model-sprite path for the sprite tests of the renderer and
// the interface: a scene renderer over the test host on the test's context,
// with the lighting features the client's boot starts with and its vertex
// animation (posed models move by their bones), the drawer that files the
// model's records for the renderer's sprite pass, the view that switches
// the sprite's features on the renderer's defines, and the sprite post pass
// over the renderer's post-process chain -- what ModelSpriteRuntime hands
// item icons and model components.
//
// AnswerKeepingDrawer passes every draw to the real drawer and keeps its
// answer: a model component does not look at the answer (it draws again
// every frame), so its tests read it here to know when the model's
// programs were built and the whole model drew.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "model/sprite/SpriteModelDrawer.h"
#include "render/shaders/ProgramSet.h"
#include "render/shaders/SharedProgramCache.h"
#include "renderer/batches/SceneModelSpriteDrawer.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/core/SpriteOutlinePass.h"
#include "tests/renderer/SceneRendererTestHost.h"

namespace hlx::test {

class SceneSpriteParts {
 public:
  // Fails the running test when the renderer does not set up. Without the
  // post pass neither the post programs nor the renderer's chain are needed
  // (a device that cannot build them still draws sprites): the renderer's
  // own answer is then left in `complete`.
  void SetUp(RenderContext* context, bool withPostPass = true) {
    SharedProgramCache::Create();
    programsMade_ = true;
    if (withPostPass) {
      programSet_ = true;
      ASSERT_NE(ProgramSet::CreateAndBuild(), nullptr);
    }
    host.now = 2000;
    SceneRendererSetup setup;
    setup.renderContext = context;
    setup.host = &host;
    setup.hardwareThreads = 4;
    renderer = std::make_unique<SceneRenderer>(setup);
    complete = renderer->SetUp(nullptr);
    if (withPostPass) { ASSERT_TRUE(complete); }
    ASSERT_TRUE(renderer->modelBatches && renderer->spritePass);
    for (int32_t id : {kViewTransforms, kSunlightDirectLighting, kVertexColour, kAmbientLighting, kDiffuseLighting,
                       kAlbedoLighting, kGammaCorrectInputs, kAnimationVertex}) {
      renderer->effectDefines.Enable(id);
    }
    drawer = std::make_unique<SceneModelSpriteDrawer>(renderer.get());
    view = std::make_unique<SceneSpriteView>(renderer.get());
    if (withPostPass) postPass = std::make_unique<SpriteOutlinePass>(renderer->postChain, renderer->postSettings);
  }
  // The renderer and what borrows it go, then the shared programs.
  void TearDown() {
    postPass.reset();
    view.reset();
    drawer.reset();
    renderer.reset();
    if (programSet_) ProgramSet::Destroy();
    if (programsMade_) SharedProgramCache::Destroy();
    programSet_ = programsMade_ = false;
  }

  SceneRendererTestHost host;
  std::unique_ptr<SceneRenderer> renderer;
  std::unique_ptr<SceneModelSpriteDrawer> drawer;
  std::unique_ptr<SceneSpriteView> view;
  std::unique_ptr<SpriteOutlinePass> postPass;  // null when set up without it
  bool complete = false;  // every part of the renderer set up

 private:
  bool programsMade_ = false;
  bool programSet_ = false;
};

class AnswerKeepingDrawer final : public SpriteModelDrawer {
 public:
  explicit AnswerKeepingDrawer(SpriteModelDrawer* inner = nullptr) : inner_(inner) {}
  void SetInner(SpriteModelDrawer* inner) { inner_ = inner; }

  const AssetStatus& DrawModel(RenderContext& context, RenderModel& model, const SpriteModelView& view) override {
    last = &inner_->DrawModel(context, model, view);
    return *last;
  }

  // The answer of the last draw (null: none since the test cleared it).
  const AssetStatus* last = nullptr;

 private:
  SpriteModelDrawer* inner_;
};

}  // namespace hlx::test
