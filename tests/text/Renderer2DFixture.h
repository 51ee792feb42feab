// A Renderer2D on a real GL context: the render test window (64 x 64 under
// the test command's X server), an owner with a program cache, the renderer
// set up with a state pushed whose output is the whole window, and pixel
// reads in virtual coordinates (y down).
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../render/GlTestSupport.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ProgramCache.h"
#include "render/textures/GlTexture.h"
#include "text/Font.h"
#include "text/Renderer2D.h"

namespace hlx::test {

class Renderer2DTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    context = &ReadyMainContext();
    ASSERT_TRUE(context->BeginFrame());
    owner.context = context;
    owner.programCache = &programs;
    renderer = std::make_unique<Renderer2D>(owner);
    ASSERT_TRUE(renderer->Setup());
    PushWholeWindow();
  }

  void TearDown() override {
    if (renderer) {
      while (renderer->StateDepth() > 0) renderer->PopState();
      renderer.reset();
    }
    programs.Clear();
    textures.clear();
    if (context != nullptr) context->SetProgram(nullptr);
    GlTest::TearDown();
  }

  void PushWholeWindow() {
    PipelineState state;
    const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    state.GetOutput().SetViewports(&full, 1);
    renderer->PushState(state);
    state.Release();
  }

  static void ClearWindow(float r, float g, float b) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // RGBA at virtual pixel (x, y) of a renderer whose virtual size is the window's.
  static std::vector<uint8_t> At(int x, int y) {
    glFinish();
    return ReadPixel(x, kHeight - 1 - y);
  }

  // A texture of width x height RGBA texels, one level, nearest filtering.
  GlTexture2D* MakeTexture(int32_t width, int32_t height, const std::vector<uint8_t>& texels) {
    auto texture = std::make_unique<GlTexture2D>();
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = 7;
    desc.levels = 1;
    MipLevelData level{texels.data(), texels.size(), 0};
    EXPECT_TRUE(texture->AllocateLevels(desc, &level, texels.size()));
    texture->ApplySampler(SamplerState::PointClamp(), true);
    textures.push_back(std::move(texture));
    return textures.back().get();
  }

  RenderContext* context = nullptr;
  Renderer2DOwner owner;
  ProgramCache programs;
  std::unique_ptr<Renderer2D> renderer;
  std::vector<std::unique_ptr<GlTexture2D>> textures;
};

inline std::vector<uint8_t> Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return {r, g, b, a}; }

// A 128x160 glyph sheet whose cells are opaque white over each glyph's
// rectangle of m, so drawn text shows exactly where its glyphs go.
inline std::shared_ptr<GlTexture2D> WhiteGlyphSheet(const FontMetrics& m) {
  std::vector<uint8_t> texels(128 * 160 * 4, 0);
  for (int g = 0; g < 256; ++g) {
    const int x0 = m.glyphs[static_cast<size_t>(g)][0];
    const int y0 = m.glyphs[static_cast<size_t>(g)][1];
    for (int y = 0; y < m.rows[static_cast<size_t>(g)]; ++y) {
      for (int x = 0; x < m.advance[static_cast<size_t>(g)]; ++x) {
        uint8_t* p = &texels[static_cast<size_t>(((y0 + y) * 128 + x0 + x) * 4)];
        p[0] = p[1] = p[2] = p[3] = 255;
      }
    }
  }
  auto sheet = std::make_shared<GlTexture2D>();
  TextureDesc desc;
  desc.width = 128;
  desc.height = 160;
  desc.format = 7;
  desc.levels = 1;
  MipLevelData level{texels.data(), texels.size(), 0};
  EXPECT_TRUE(sheet->AllocateLevels(desc, &level, texels.size()));
  sheet->ApplySampler(SamplerState::PointClamp(), true);
  return sheet;
}

}  // namespace hlx::test
