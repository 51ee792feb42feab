#include "render/gl/RenderContext.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <mutex>

#include "core/threads/ThreadIdentity.h"

namespace hlx {
namespace {

std::mutex gDisplayMutex;  // guards GL context creation and deletion

}  // namespace

RenderContext::RenderContext(const RenderContextDesc& desc) : desc_(desc) {}

RenderContext::~RenderContext() { ReleaseGlContext(); }

void RenderContext::ReleaseGlContext() {
  if (glContext_ == nullptr) return;
  std::lock_guard<std::mutex> lock(gDisplayMutex);
  // A context still current on this thread would dangle in SDL's bookkeeping.
  if (SDL_GL_GetCurrentContext() == glContext_) SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext_));
  glContext_ = nullptr;
}

bool RenderContext::ResetDevice() {
  deviceState_ = 1;
  ReleaseGlContext();
  return DetectGpuCapabilities();
}

bool RenderContext::DetectGpuCapabilities() {
  SDL_Window* window = desc_.window ? desc_.window->GetSdlWindow() : nullptr;
  if (window == nullptr) return false;
  std::lock_guard<std::mutex> lock(gDisplayMutex);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) return false;
  if (SDL_GL_MakeCurrent(window, context) != 0) {
    SDL_GL_DeleteContext(context);
    return false;
  }
  glewExperimental = GL_TRUE;
  // GLEW answers an error when its window-system binding differs from SDL's
  // (GLX against EGL) although the entry points are loaded; the version
  // string below is what tells whether the context works.
  glewInit();
  const GLubyte* version = glGetString(GL_VERSION);
  const GLubyte* renderer = glGetString(GL_RENDERER);
  if (version == nullptr) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context);
    return false;
  }
  glVersion_ = reinterpret_cast<const char*>(version);
  glRenderer_ = renderer ? reinterpret_cast<const char*>(renderer) : "";
  glContext_ = context;
  ownerThread_ = CurrentThreadId();
  deviceState_ = 0;
  return true;
}

void RenderContext::SubmitFrame(const std::function<void()>& completion) {
  if (completion) completion();
}

void RenderContext::CheckWindowResize(int force) {
  if (!desc_.window) return;
  if (!desc_.window->GetSize(desc_) && force == 0) return;
  if (glContext_ != nullptr && SDL_GL_GetCurrentContext() == glContext_) {
    glViewport(0, 0, desc_.width, desc_.height);
  }
}

void RenderContext::SetWindow(std::shared_ptr<RenderWindow> window) {
  desc_.window = std::move(window);
  if (glContext_ != nullptr && desc_.window && desc_.window->GetSdlWindow() != nullptr &&
      ownerThread_ == CurrentThreadId()) {
    SDL_GL_MakeCurrent(desc_.window->GetSdlWindow(), static_cast<SDL_GLContext>(glContext_));
  }
}

void RenderContext::MakeCurrent() {
  if (glContext_ == nullptr || !desc_.window) return;
  SDL_GL_MakeCurrent(desc_.window->GetSdlWindow(), static_cast<SDL_GLContext>(glContext_));
  ownerThread_ = CurrentThreadId();
}

void RenderContext::Clear() {
  if (glContext_ == nullptr || SDL_GL_GetCurrentContext() != glContext_) return;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RenderContext::Finish() {
  if (glContext_ != nullptr && SDL_GL_GetCurrentContext() == glContext_) glFinish();
}

void RenderContext::Swap() {
  if (glContext_ == nullptr || !desc_.window) return;
  SDL_Window* window = desc_.window->GetSdlWindow();
  if (window != nullptr) SDL_GL_SwapWindow(window);
}

}  // namespace hlx
