// The render context's window-size check, the release of its built-in GPU
// objects, the objects a recorded frame holds for its commands, and uniform
// values set by name.
#include <memory>
#include <utility>

#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/queue/CommandQueue.h"
#include "render/resources/GpuBuffer.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {

// ---------------------------------------------------------------- back buffer

void RenderContext::CheckBackBufferSize(bool force) {
  // The render thread reads the window and writes the stored size; the
  // recording thread only asks it to.
  if (cache.deferred && !OnOwningThread() && renderThread_.joinable()) {
    Submit([force](RenderContext& context) { context.CheckBackBufferSizeNow(force); });
    return;
  }
  CheckBackBufferSizeNow(force);
}

void RenderContext::CheckBackBufferSizeNow(bool force) {
  if (!config_.window) return;
  if (!config_.window->GetSize(config_) && !force) return;
  const int32_t width = config_.width;
  const int32_t height = config_.height;
  cache.drawableWidth = width;
  cache.drawableHeight = height;
  if (OnOwningThread() && cache.status == kContextReady) {
    Viewport viewport = cache.viewport;
    viewport.x = 0;
    viewport.y = 0;
    viewport.width = width;
    viewport.height = height;
    cache.ApplyViewports(&viewport, 1);
  }
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return;
  // Listeners belong to the main thread: a render thread leaves the size for it.
  if (cache.deferred && OnOwningThread()) {
    device->PostBackBufferSize(width, height);
  } else {
    device->NotifyBackBufferSize(width, height);
  }
}

// ---------------------------------------------------------------- built-in objects

void RenderContext::ReleaseBuiltinObjects() {
  if (!OnOwningThread()) {
    Submit([](RenderContext& context) { context.ReleaseBuiltinObjectsNow(); });
    return;
  }
  if (cache.status == kContextReady) ReleaseBuiltinObjectsNow();
}

void RenderContext::ReleaseBuiltinObjectsNow() {
  // The copy programs and the embedded texture, then the context's own
  // vertex array. GL names other objects hand back are deleted by commands
  // they submitted earlier, which have run or run before this one.
  cache.ReleaseDefaultObjects();
  if (cache.defaultVertexArray.name != 0) DeleteVertexArray(cache.defaultVertexArray);
}

// ---------------------------------------------------------------- frame objects

void RenderContext::AddFrameObject(std::shared_ptr<void> object) {
  if (!object || !cache.deferred || OnOwningThread() || recordingFrame_ == nullptr) return;
  std::vector<std::shared_ptr<void>>& objects = recordingFrame_->objects;
  if (objects.size() == objects.capacity()) objects.reserve(objects.empty() ? 1 : objects.capacity() * 2);
  objects.push_back(std::move(object));
}

// ---------------------------------------------------------------- uniforms by name

void RenderContext::SetUniformFloat(ShaderProgram& program, const char* name, float x) {
  const int32_t location = FindUniform(program, name);
  if (location >= 0) program.SetUniformFloatAt(location, x);
}

void RenderContext::SetUniformFloat4(ShaderProgram& program, const char* name, float x, float y, float z, float w) {
  const int32_t location = FindUniform(program, name);
  if (location >= 0) program.SetUniformFloat4At(location, x, y, z, w);
}

}  // namespace hlx
