// The scene renderer's GL fixture: a window-sized main context on Mesa, the
// process's shared program cache (the renderer's programs come from it, as
// in the client) and a scene renderer bound to a host whose answers the test
// sets. The fixture owns the renderer and takes it down before the cache and
// the context; a test that adds members of its own resets them in its
// TearDown before calling this one's.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "render/gl/RenderContext.h"
#include "render/shaders/SharedProgramCache.h"
#include "renderer/core/SceneRenderer.h"
#include "tests/renderer/SceneRendererTestHost.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {

class SceneRendererGlTest : public GlTest {
 protected:
  // Readies the context and the shared cache; the renderer comes from
  // StartRenderer, so that a test may first set the host or the setup.
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    context = &ReadyMainContext();
    SharedProgramCache::Create();
    cacheCreated_ = true;
  }
  void TearDown() override {
    renderer.reset();
    if (context != nullptr) context->SetProgram(nullptr);
    if (cacheCreated_) SharedProgramCache::Destroy();
    cacheCreated_ = false;
    GlTest::TearDown();
  }

  SceneRendererSetup MakeSetup(uint32_t hardwareThreads = 2, uint64_t buildTime = 0) {
    SceneRendererSetup setup;
    setup.renderContext = context;
    setup.host = &host;
    setup.buildTime = buildTime;
    setup.hardwareThreads = hardwareThreads;
    return setup;
  }
  // A renderer set up without a program store; fails the test where its
  // set-up fails.
  void StartRenderer(uint32_t hardwareThreads = 2, uint64_t buildTime = 0) {
    renderer = std::make_unique<SceneRenderer>(MakeSetup(hardwareThreads, buildTime));
    ASSERT_TRUE(renderer->SetUp(nullptr));
  }

  SceneRendererTestHost host;
  RenderContext* context = nullptr;
  std::unique_ptr<SceneRenderer> renderer;

 private:
  bool cacheCreated_ = false;
};

}  // namespace hlx::test
