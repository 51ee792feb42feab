// A real GL context for the render tests: an SDL window under the test
// command's X server, a render device with its main context initialised on
// it, and a KHR_debug callback that fails the running test on any GL error.
#pragma once

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderWindow.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/textures/GlTexture.h"

namespace hlx::test {

class TestRenderWindow : public RenderWindow {
 public:
  explicit TestRenderWindow(SDL_Window* window) : window_(window) {}
  SDL_Window* GetSdlWindow() const override { return window_; }
  bool GetSize(RenderContextDesc& desc) override {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w == desc.width && h == desc.height) return false;
    desc.width = w;
    desc.height = h;
    return true;
  }

 private:
  SDL_Window* window_;
};

inline void GLAPIENTRY FailOnGlError(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                     const GLchar* message, const void* user) {
  if (type == GL_DEBUG_TYPE_ERROR) ADD_FAILURE() << "GL error: " << message;
}

// Runs this test program again as a child with `environment` (fixed text
// written by the calling test; no outside input reaches the shell), the child
// variable set and only `testName` selected, and answers the "name=value"
// lines the child printed. Mesa reads its overrides once per process, so
// every override case needs a process of its own. The children compile
// shaders: Mesa's compiler allocates and frees a great many small blocks, and
// under the address sanitizer's default quarantine (256 MiB of freed blocks
// held back before reuse) every one lands on fresh pages, which doubled the
// children's time; a smaller quarantine still catches a block used soon
// after its release.
inline std::map<std::string, std::string> RunChildTest(const std::string& environment, const char* childVariable,
                                                       const char* testName) {
  const std::string command = "env ASAN_OPTIONS=quarantine_size_mb=16:thread_local_quarantine_size_kb=256 " +
                              environment + " " + childVariable + "=1 /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=" + testName + " 2>/dev/null";
  std::map<std::string, std::string> fields;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return fields;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    const size_t equals = text.find('=');
    if (equals == std::string::npos || text.find(' ') != std::string::npos) continue;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    fields[text.substr(0, equals)] = text.substr(equals + 1);
  }
  pclose(pipe);
  return fields;
}

// The bound 2-D texture filtered by `filter` both ways, clamped at its edges.
inline void SampleClampedAtEdges(GLint filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Gives `texture` 4 x 4 texels of one colour (RGBA8, one level).
inline bool AllocateSolidTexture(GlTexture2D& texture, uint32_t abgr) {
  const std::vector<uint32_t> pixels(4 * 4, abgr);
  MipLevelData level{pixels.data(), pixels.size() * 4, 0};
  TextureDesc desc;
  desc.width = 4;
  desc.height = 4;
  desc.format = 7;
  desc.levels = 1;
  return texture.AllocateLevels(desc, &level, level.size);
}

// The vertex stage of the test quads: aPos (3 floats) and aTexCoord (2)
// passed on as vUv.
inline std::string QuadVertexText() {
  ShaderSourceStream stream(kVertexStage);
  stream << "#if __VERSION__ >= 130\n#define VARYING out\n#else\n#define VARYING varying\n#endif\n"
            "attribute vec3 aPos;\nattribute vec2 aTexCoord;\nVARYING vec2 vUv;\n"
            "void main() { vUv = aTexCoord; gl_Position = vec4(aPos, 1.0); }\n";
  return stream.str();
}

class GlTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 64;

  void SetUp() override {
    // Video stays up for the whole program: taking it down unloads the GL
    // driver, whose process-long allocations would then read as leaks.
    static const bool videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    ASSERT_TRUE(videoUp) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    sdlWindow = SDL_CreateWindow("render test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    ASSERT_NE(sdlWindow, nullptr) << SDL_GetError();
    window = std::make_shared<TestRenderWindow>(sdlWindow);
    device = &RenderDevice::Create();
  }

  void TearDown() override {
    if (GlCallCounter::Installed()) GlCallCounter::Uninstall();
    RenderDevice::Destroy();
    window.reset();
    if (sdlWindow != nullptr) SDL_DestroyWindow(sdlWindow);
    sdlWindow = nullptr;
  }

  RenderContextConfig Config() const {
    RenderContextConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.window = window;
    return config;
  }

  // A new main context, not yet initialised.
  RenderContext& NewMainContext() {
    device->SetMainContext(std::make_unique<RenderContext>(Config()));
    device->SetThreadRenderContext(device->MainContext());
    return *device->MainContext();
  }

  // A deferred main context on the window with its render thread running.
  RenderContext& StartDeferredMainContext() {
    RenderContextConfig config = Config();
    config.flags[RenderContextConfig::kRenderThreadFlag] = 1;
    device->SetMainContext(std::make_unique<RenderContext>(config));
    RenderContext& context = *device->MainContext();
    EXPECT_TRUE(context.StartRenderThread());
    EXPECT_TRUE(context.IsDeferred());
    return context;
  }

  // A main context initialised on the window, with the error callback on.
  RenderContext& ReadyMainContext() {
    RenderContext& context = NewMainContext();
    EXPECT_TRUE(context.DetectGpuCapabilities());
    InstallErrorCallback();
    return context;
  }

  static void InstallErrorCallback() {
    if (glDebugMessageCallback == nullptr) return;
    while (glGetError() != GL_NO_ERROR) {
    }
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(&FailOnGlError, nullptr);
  }

  // RGBA of one pixel of the bound read framebuffer.
  static std::vector<uint8_t> ReadPixel(int x, int y) {
    std::vector<uint8_t> pixel(4, 0);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
  }

  SDL_Window* sdlWindow = nullptr;
  std::shared_ptr<TestRenderWindow> window;
  RenderDevice* device = nullptr;
};

}  // namespace hlx::test
