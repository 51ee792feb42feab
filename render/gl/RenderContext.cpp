#include "render/gl/RenderContext.h"

#include <GL/glew.h>
#include "render/gl/GlxSupport.h"
#include <SDL2/SDL.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "core/threads/ThreadIdentity.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/GpuDetection.h"
#include "render/gl/RenderDevice.h"
#include "render/queue/CommandQueue.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

std::mutex gDisplayMutex;  // guards GL context creation and deletion, and the table fill

RenderDevice* Device() { return RenderDevice::Get(); }

using UseTable = std::vector<std::pair<const void*, int64_t>>;

// The entry of `object` in the sorted table, or where it would go.
UseTable::iterator FindUse(UseTable& table, const void* object) {
  return std::lower_bound(table.begin(), table.end(), object,
                          [](const UseTable::value_type& entry, const void* key) { return entry.first < key; });
}

}  // namespace

RenderContext::RenderContext(const RenderContextConfig& config)
    : DeviceResource(1, DeviceResource::Deferred{}), config_(config) {
  // Shared contexts are made on pool workers, and the registries belong to
  // the main thread; they own no GL objects of their own to walk either.
  if (!config_.IsSecondary()) Register();
}

RenderContext::~RenderContext() {
  // A render thread deletes its own GL context on the way out.
  StopRenderThread();
  // An immediate context's work queued from other threads dies with it; the
  // GL objects it would have deleted go with the GL context.
  {
    std::lock_guard<std::mutex> lock(foreignMutex_);
    foreignCommands_.clear();
  }
  if (tableHeld_) ReleaseUseTableLock();
  // The copy programs hold shared shader objects whose names belong to this
  // GL context: they go while it is still current.
  if (cache.glContext != nullptr && OnOwningThread() && cache.status == kContextReady) ReleaseBuiltinObjectsNow();
  ReleaseGlContext();
  fallbackCommands_.clear();
  carriedReferences_.clear();
}

void RenderContext::ReleaseGpuObjects() {
  if (cache.status != kContextReady || !OnOwningThread()) return;
  ReleaseBuiltinObjectsNow();
}

void RenderContext::OnDeviceReset(int32_t phase) {
  if (phase == 0) ReleaseGpuObjects();
}

void RenderContext::ReleaseGlContext() {
  if (cache.glContext == nullptr) return;
  cache.status = kContextLost;
  cache.Reset(true);
  std::lock_guard<std::mutex> lock(gDisplayMutex);
  // A context still current on this thread would dangle in SDL's bookkeeping.
  if (SDL_GL_GetCurrentContext() == cache.glContext) SDL_GL_MakeCurrent(cache.window, nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(cache.glContext));
  cache.glContext = nullptr;
  cache.window = nullptr;
}

bool RenderContext::ResetDevice() {
  ReleaseGlContext();
  return DetectGpuCapabilities();
}

// ---------------------------------------------------------------- initialisation

void RenderContext::FailInitialisation() {
  cache.Reset(true);
  if (cache.window != nullptr) {
    SDL_GL_MakeCurrent(cache.window, nullptr);
    if (cache.glContext != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(cache.glContext));
    cache.glContext = nullptr;
    cache.window = nullptr;
  }
}

bool RenderContext::InitialiseGlContext() {
  SDL_Window* window = config_.window ? config_.window->GetSdlWindow() : nullptr;
  if (window == nullptr) return false;
  std::lock_guard<std::mutex> lock(gDisplayMutex);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) return false;
  cache.glContext = context;
  cache.window = window;
  if (SDL_GL_MakeCurrent(window, context) != 0) return false;
  glewExperimental = GL_TRUE;
  // GLEW answers "no GLX display" when SDL's window system binding is not
  // GLX although the GL entry points are loaded; the version string read
  // below tells whether the context works.
  const GLenum glewResult = glewInit();
  if (glewResult != GLEW_OK && glewResult != GLEW_ERROR_NO_GLX_DISPLAY) return false;
  InitialiseGlx();  // without GLX the swap-control extensions read as absent
  LoadGlFunctions();
  return Gl().GetString(GL_VERSION) != nullptr;
}

bool RenderContext::DetectGpuCapabilities() {
  // 1-2. GL context, GLEW, GLXEW, the function table.
  if (!InitialiseGlContext()) {
    FailInitialisation();
    return false;
  }
  const GlFunctions& gl = Gl();
  // 3. The configuration.
  TakeConfiguration();
  // 4. The owning thread.
  cache.renderThreadId = static_cast<uint64_t>(CurrentThreadId());
  // 5. The context's own GL version.
  if (cache.glMajor == 0) {
    GLint major = 0;
    GLint minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    if (gl.GetError() == GL_NO_ERROR) gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    while (gl.GetError() != GL_NO_ERROR) {
    }
    cache.glMajor = major;
    cache.glMinor = minor;
    if (cache.glMajor == 0) {
      ParseGlVersion(reinterpret_cast<const char*>(gl.GetString(GL_VERSION)), cache.glMajor, cache.glMinor);
    }
  }
  GetGlString(glVersion_, GL_VERSION);
  GetGlString(glRenderer_, GL_RENDERER);
  // 6. Ready.
  cache.status = kContextReady;
  RenderDevice* device = Device();
  // 7. Capabilities once per device; a new generation of GL objects.
  if (!cache.sharedContext) {
    if (device != nullptr && device->capabilities.rendererName.empty()) {
      DetectDeviceCapabilities(*device, cache.glMajor, cache.glMinor);
    }
    cache.PrepareDefaultObjects();
  }
  const GpuCapabilities* caps = device != nullptr ? &device->capabilities : nullptr;
  // 8-9.
  if (caps != nullptr && caps->hasSeamlessCubeMaps) gl.Enable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  if (caps != nullptr && caps->hasParallelShaderCompile && !caps->singleContextOnly &&
      gl.MaxShaderCompilerThreadsKHR != nullptr) {
    gl.MaxShaderCompilerThreadsKHR(std::max(1u, std::thread::hardware_concurrency()));
  }
  // 10-11.
  cache.ApplyDefaults(false);
  capabilitiesOk = true;
  if (cache.sharedContext) return true;
  // 12-13. Two black frames.
  PresentBlackFrames();
  cache.ApplyDefaults(true);
  // 14. Swap interval.
  SetSwapInterval(cache.swapIntervalMode);
  return true;
}

void RenderContext::TakeConfiguration() {
  cache.drawableWidth = config_.width;
  cache.drawableHeight = config_.height;
  cache.swapIntervalMode = config_.SwapIntervalMode();
  for (int i = 0; i < 3; ++i) cache.drawFlags[i] = config_.flags[i];
  cache.sharedContext = config_.IsSecondary();
  cache.deferred = config_.IsDeferred();
}

void RenderContext::RaiseBackendGeneration() {
  // Every fresh GL context starts a new generation of GL objects; commands
  // and objects stamped with an older one are skipped.
  cache.backendId = TakeBackendGeneration();
}

void RenderContext::PresentBlackFrames() {
  const GlFunctions& gl = Gl();
  for (int i = 0; i < 2; ++i) {
    cache.BeginFrame();
    if (cache.status == kContextReady) {
      gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    cache.frameValid = false;
    gl.SwapWindow(cache.window);
  }
}

// ---------------------------------------------------------------- submission

bool RenderContext::OnOwningThread() const {
  return cache.renderThreadId != 0 && cache.renderThreadId == static_cast<uint64_t>(CurrentThreadId());
}

void RenderContext::Submit(RenderCommandClosure& closure) {
  if (closure.IsEmpty()) return;
  if (OnOwningThread()) {
    // GL objects of a lost or torn-down context are gone with it.
    if (cache.status == kContextReady) closure.Invoke(*this);
    return;
  }
  if (!cache.deferred) {
    // Another thread of an immediate context: the owning thread runs it.
    std::lock_guard<std::mutex> lock(foreignMutex_);
    foreignCommands_.emplace_back(closure);
    foreignPending_.store(true);
    return;
  }
  Record(closure);
}

void RenderContext::RunOnRenderThread(RenderCommandClosure& closure, bool gpuSync) {
  if (OnOwningThread()) {
    if (cache.status == kContextReady) closure.Invoke(*this);
    return;
  }
  if (!cache.deferred) {
    Submit(closure);
    return;
  }
  // A deferred context without its render thread has nobody to run it.
  if (queue_) RunOnRenderThreadDeferred(closure, gpuSync);
}

void RenderContext::RunQueuedCommands() {
  if (!OnOwningThread()) return;
  if (!fallbackCommands_.empty()) {
    std::vector<RenderCommand> commands;
    commands.swap(fallbackCommands_);
    for (RenderCommand& command : commands) {
      if (cache.status == kContextReady && command.BackendId() == cache.backendId) command.Invoke(*this);
    }
  }
  if (!foreignPending_.load()) return;
  std::vector<RenderCommand> commands;
  {
    std::lock_guard<std::mutex> lock(foreignMutex_);
    commands.swap(foreignCommands_);
    foreignPending_.store(false);
  }
  for (RenderCommand& command : commands) {
    if (cache.status == kContextReady && command.BackendId() == cache.backendId) command.Invoke(*this);
  }
}

void RenderContext::RetainForFrame(const std::shared_ptr<void>& object, int32_t keep) {
  // An immediate context has run every command that names the object.
  if (!object || !cache.deferred || OnOwningThread()) return;
  if (recordingFrame_ != nullptr) {
    for (const FrameReference& reference : recordingFrame_->retained) {
      if (reference.object.get() == object.get()) return;
    }
    recordingFrame_->published.push_back(object.get());
    recordingFrame_->retained.push_back(FrameReference{object, keep});
    return;
  }
  for (const FrameReference& reference : carriedReferences_) {
    if (reference.object.get() == object.get()) return;
  }
  carriedReferences_.push_back(FrameReference{object, keep});
}

bool RenderContext::RetainsForFrame(const void* object) const {
  for (const FrameReference& reference : carriedReferences_) {
    if (reference.object.get() == object) return true;
  }
  return false;
}

void RenderContext::KeepAliveForFrame(const std::shared_ptr<void>& object) { RetainForFrame(object, 0); }

void RenderContext::MarkInUse(const void* object) {
  RenderDevice* device = Device();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (main == nullptr || !main->cache.deferred || main->OnOwningThread()) return;
  std::lock_guard<std::mutex> lock(main->threadUseMutex_);
  auto& table = main->threadUse_;
  auto it = FindUse(table, object);
  if (it == table.end() || it->first != object) it = table.insert(it, {object, 0});
  it->second = 3;
}

void RenderContext::ClearInUse(const void* object) {
  RenderDevice* device = Device();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (main == nullptr || !main->cache.deferred || main->OnOwningThread()) return;
  std::lock_guard<std::mutex> lock(main->threadUseMutex_);
  auto& table = main->threadUse_;
  auto it = FindUse(table, object);
  if (it != table.end() && it->first == object) table.erase(it);
}

bool RenderContext::IsInUse(const void* object) {
  if (object == nullptr) return true;
  std::unique_lock<std::mutex> scoped;
  LockUseTable(scoped);
  auto it = FindUse(threadUse_, object);
  if (it == threadUse_.end() || it->first != object) return true;
  if (executingFrame_ != nullptr) {
    return std::binary_search(executingFrame_->published.begin(), executingFrame_->published.end(), object);
  }
  return std::binary_search(publishedObjects_.begin(), publishedObjects_.end(), object);
}

void RenderContext::AgeThreadUseTable() {
  std::unique_lock<std::mutex> scoped;
  LockUseTable(scoped);
  if (threadUse_.empty()) {
    tableAgings_ = 0;
    return;
  }
  tableAgings_ += 1;
  auto expired = [](std::pair<const void*, int64_t>& entry) {
    const int8_t before = static_cast<int8_t>(entry.second & 0xFF);
    const int8_t after = static_cast<int8_t>(before - 1);
    entry.second = (entry.second & ~int64_t{0xFF}) | static_cast<uint8_t>(after);
    return before == 1 || after < 0;
  };
  threadUse_.erase(std::remove_if(threadUse_.begin(), threadUse_.end(), expired), threadUse_.end());
}

size_t RenderContext::ThreadUseCount() {
  if (tableHeld_) return threadUse_.size();
  std::lock_guard<std::mutex> lock(threadUseMutex_);
  return threadUse_.size();
}

int32_t RenderContext::ThreadUseCountdown(const void* object) {
  std::unique_lock<std::mutex> scoped;
  if (!tableHeld_) scoped = std::unique_lock<std::mutex>(threadUseMutex_);
  for (const auto& entry : threadUse_) {
    if (entry.first == object) return static_cast<int8_t>(entry.second & 0xFF);
  }
  return -1;
}

void RenderContext::LockUseTable(std::unique_lock<std::mutex>& scoped) {
  if (!cache.deferred) {
    scoped = std::unique_lock<std::mutex>(threadUseMutex_);
    return;
  }
  // The render thread keeps the table constant from a draw's first check to
  // the draw itself; the draw (or the frame end) lets it go.
  if (!tableHeld_) {
    threadUseMutex_.lock();
    tableHeld_ = true;
  }
}

void RenderContext::ReleaseUseTableLock() {
  if (!tableHeld_) return;
  tableHeld_ = false;
  threadUseMutex_.unlock();
}

// ---------------------------------------------------------------- frame

bool RenderContext::BeginFrame() {
  if (queue_ && RecordsFromThisThread()) {
    BeginDeferredFrame();
    frameOpen_ = cache.status == kContextReady;
    return frameOpen_;
  }
  if (OnOwningThread()) {
    // 1. Frame head: present on, no skipped draw, the frame-start state.
    present = true;
    skipDraw = false;
    cache.BeginFrame();
    // 2. Thread-use ageing, then the work that waited for this frame.
    AgeThreadUseTable();
    RunQueuedCommands();
  }
  frameOpen_ = cache.status == kContextReady;
  return frameOpen_;
}

void RenderContext::EndOfFrameService() {
  // The contents of the framebuffers bound this frame are not needed after it.
  if (cache.status == kContextReady) InvalidateBoundFramebuffers(*this);
  cache.frameValid = false;
}

void RenderContext::EndFrame(RenderCommandClosure& closure) {
  frameOpen_ = false;
  if (queue_ && RecordsFromThisThread()) {
    Record([](RenderContext& context) { context.EndOfFrameService(); });
    SubmitDeferredFrame(closure);
    return;
  }
  if (!OnOwningThread()) {
    // Without its render thread a deferred context keeps the closure for the
    // next frame it runs.
    Submit(closure);
    return;
  }
  EndOfFrameService();
  RunQueuedCommands();
  if (!closure.IsEmpty() && cache.status == kContextReady) closure.Invoke(*this);
  ReleaseUseTableLock();
}

void RenderContext::SubmitFrame(const std::function<void()>& completion) {
  if (completion) completion();
}

void RenderContext::Finish() {
  if (queue_ && RecordsFromThisThread()) {
    FinishDeferred();
    return;
  }
  if (!OnOwningThread()) return;
  present = false;
  if (!frameOpen_) BeginFrame();
  EndFrame();
  if (cache.status == kContextReady) Gl().Finish();
}

// ---------------------------------------------------------------- window

void RenderContext::SetWindow(std::shared_ptr<RenderWindow> window) {
  config_.window = std::move(window);
  if (cache.glContext != nullptr && config_.window && config_.window->GetSdlWindow() != nullptr && OnOwningThread()) {
    cache.window = config_.window->GetSdlWindow();
    SDL_GL_MakeCurrent(cache.window, static_cast<SDL_GLContext>(cache.glContext));
  }
}

void RenderContext::MakeCurrent() {
  if (cache.glContext == nullptr || !config_.window) return;
  SDL_GL_MakeCurrent(config_.window->GetSdlWindow(), static_cast<SDL_GLContext>(cache.glContext));
  cache.renderThreadId = static_cast<uint64_t>(CurrentThreadId());
}

void RenderContext::Clear() {
  Submit([](RenderContext& context) {
    context.cache.BindFramebuffer(nullptr);
    Gl().ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    Gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  });
}

void RenderContext::Swap() {
  if (cache.glContext == nullptr || cache.window == nullptr || !OnOwningThread()) return;
  Gl().SwapWindow(cache.window);
}

}  // namespace hlx
