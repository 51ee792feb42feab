// RenderContext: one OpenGL context on one window, its GL state cache, and
// the rules by which GL work reaches it.
//
// Every GL operation is a command body (RenderCommand.h). `Submit` runs it at
// once when the context is immediate and the caller owns the GL context (the
// thread that ran DetectGpuCapabilities); work submitted from any other thread
// of an immediate context is queued and runs on the owning thread at the next
// BeginFrame, EndFrame or Finish. A deferred context (one whose configuration
// asks for a render thread) runs its own render thread ("Deferred Render",
// StartRenderThread): the thread creates the GL context and executes the
// frames that the recording thread fills between BeginFrame and EndFrame,
// handed over through the context's CommandQueue; work submitted while no
// frame is open waits in the fallback list for the next frame, and work the
// caller must wait for goes through the single immediate slot
// (RunOnRenderThread). The client's main context is immediate.
//
// The frame: BeginFrame (true when the context is usable), the draw pass,
// EndFrame, then the application presents. Objects that recorded commands
// name are kept alive for the frame (RetainForFrame) or marked for three
// frames in the thread-use table (MarkInUse); an immediate context keeps
// nothing, since its commands have run when they were submitted.
//
// Ownership: the context owns its GL context (deleted by its destructor) and
// its recorded commands; the window is shared through the configuration. A
// context is a device resource of category 1. All members except the
// thread-use table (its mutex) and the foreign-thread queue (its mutex) are
// touched by the owning thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "render/gl/GlStateCache.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderWindow.h"
#include "render/resources/DeviceResource.h"
#include "core/threads/SyncPrimitives.h"

namespace hlx {

class CommandQueue;
class GlTexture;
class RenderTarget;
class ShaderProgram;
class PipelineState;
struct CommandFrame;

// A reference kept alive for a frame; keep 0: dropped once the frame ran.
struct FrameReference {
  std::shared_ptr<void> object;
  int32_t keep = 0;
};

// A ring of four GPU queries: each begin takes the next name, so that a
// result is read (at a frame end, through the query-read command) only once
// the three queries after it were issued, and reading never waits on a query
// the GPU is still working on. The mutex guards every field against the
// render thread; it is held from a begin command to its end command.
struct GpuQuerySet {
  uint64_t backendId = 0;  // the GL context generation that made the names
  uint32_t type = 4;  // 0 .. 3, 4: no usable query
  uint32_t target = 0;
  uint32_t names[4] = {0, 0, 0, 0};
  uint32_t position = 0;  // the name the next begin takes
  bool ended = false;     // a query ended whose result was not read back yet
  bool wrapped = false;   // every name was used once
  bool created = false;
  int32_t result = 0;     // the result read back last
  bool resultValid = false;
  std::mutex mutex;
};

// Takes the set's names under its mutex (the set is then no longer created)
// and records their deletion on `context` (nothing to delete without one: the
// names went with their GL context). A set that commands of the frame being
// recorded may still name is marked in the thread-use table first.
void ReleaseGpuQuerySet(GpuQuerySet& set, RenderContext* context);

class RenderContext : public DeviceResource {
 public:
  explicit RenderContext(const RenderContextConfig& config);
  ~RenderContext() override;
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  // DeviceResource.
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  // Creates the GL context on the configuration's window, makes it current on
  // the calling thread, loads the GL entry points, fills the device's
  // capabilities the first time, presents two black frames and sets the swap
  // interval. False (and no GL context) when the GL context or GLEW failed.
  bool DetectGpuCapabilities();
  // Drops the GL context and creates it again on the same window.
  bool ResetDevice();

  // ---- deferred mode
  // Builds the command queue and starts the render thread, which creates the
  // GL context; answers whether capability detection succeeded there.
  bool StartRenderThread();
  // The stop sequence: the render thread leaves its loop, releases the
  // frames' references and its GPU objects, deletes its GL context and is
  // joined. Nothing when no render thread runs.
  void StopRenderThread();
  CommandQueue* Queue() const { return queue_.get(); }
  CommandFrame* RecordingFrame() const { return recordingFrame_; }
  bool HasRenderThread() const { return renderThread_.joinable(); }

  // ---- device reset (render/device/DeviceReset.cpp)
  // Drops the GL context and creates a new one on the configuration's
  // window, with the default state applied; status 0 on success.
  bool RecreateGlContext();
  // Deletes the GL context (status 1); its objects go with it.
  void DropGlContext();
  // Takes the reset parameters (drawable size, swap mode, flags, window); status 2.
  void ApplyResetParameters(const RenderContextConfig& config);
  // The context's own part of a reset: 0 releases its GL objects; 1 builds
  // them again (a new backend generation) and presents two black frames.
  void RunResetBody(int32_t phase);

  // ---- submission
  void Submit(RenderCommandClosure& closure);
  template <class Body>
  void Submit(Body&& body) {
    RenderCommandClosure closure;
    MakeRenderClosure(closure, std::forward<Body>(body));
    Submit(closure);
  }
  // Runs the closure where GL calls are allowed and waits for it; on an
  // immediate context from a foreign thread it is queued, and the caller
  // does not wait (it would wait for the owning thread's next frame).
  void RunOnRenderThread(RenderCommandClosure& closure, bool gpuSync);
  // Whether the calling thread may issue GL calls for this context now.
  bool OnOwningThread() const;

  void RetainForFrame(const std::shared_ptr<void>& object, int32_t keep);
  // Whether the frame being recorded (or the carry-over list) retains `object`.
  bool RetainsForFrame(const void* object) const;
  static void MarkInUse(const void* object);
  static void ClearInUse(const void* object);
  bool IsInUse(const void* object);
  void AgeThreadUseTable();
  size_t ThreadUseCount();  // entries of the thread-use table
  int32_t ThreadUseCountdown(const void* object);  // -1 when absent

  // ---- frame
  bool BeginFrame();
  void EndFrame(RenderCommandClosure& closure);
  void EndFrame() {
    RenderCommandClosure empty;
    EndFrame(empty);
  }
  void Finish();
  // Kept for callers that ask whether a frame can be drawn.
  bool ExecuteCommands() { return BeginFrame(); }
  void SubmitFrame(const std::function<void()>& completion);

  // ---- operations
  void SetSwapInterval(int32_t mode);
  void EnableVSync() { SetSwapInterval(1); }
  void SetProgram(ShaderProgram* program);
  void DrawArrays(uint32_t mode, int32_t count);
  void DrawIndexed(uint32_t mode, int32_t count, uint32_t firstIndex, uint32_t indexType);
  // ---- pipeline states (render/pipeline/PipelineCommands.cpp)
  // Makes the state current for the next draw: at once on the owning thread,
  // else recorded with the blocks copied (into the recording frame's pools,
  // or owned by the command when no frame is being recorded). The state's
  // one-shot clear request is consumed either way.
  void ApplyPipelineState(PipelineState& state);
  // The owning thread's side: every named resource must be usable, else the
  // state is not applied and the next draw is skipped.
  void ExecutePipelineState(PipelineState& state);
  // Applies the state and draws `count` indices from `first` as triangles,
  // with the index type of the state's index buffer.
  void DrawIndexed(PipelineState& state, uint32_t first, int32_t count);
  void SetViewport(const Viewport& viewport);
  void BindDefaultVertexArray();
  void SetScissor(bool enable, int32_t x, int32_t y, int32_t width, int32_t height);
  void SetFramebuffer(RenderTarget* target);
  void KeepAliveForFrame(const std::shared_ptr<void>& object);
  void SetBlendState(const BlendState& block);
  void SetRasterState(const RasterState& block);
  void SetDepthStencilState(const DepthStencilState& block);
  void ClearDepthStencil(RenderTarget* target, uint32_t flags, float depth, int32_t stencil);
  void Clear(RenderTarget* target, float r, float g, float b, float a);
  void ClearCurrent(float r, float g, float b, float a);
  void SetViewports(const Viewport* viewports, uint32_t count);
  void MultiDrawElements(uint32_t mode, const int32_t* counts, const uint64_t* offsets, uint32_t drawCount,
                         uint32_t indexType);
  void MultiDrawArrays(uint32_t mode, const int32_t* firsts, const int32_t* counts, uint32_t drawCount);
  void BindImage(GlTexture* texture, uint32_t unit, int32_t level, uint32_t accessIndex);
  void CreateQuery(GpuQuerySet* set, uint32_t type, uint32_t target);
  void BeginQuery(GpuQuerySet* set);
  void EndQuery(GpuQuerySet* set);
  // Frame end: when a query of the set ended since the last read and every
  // name was used once, the result of the oldest query (the next the ring
  // takes) becomes the set's result.
  void ReadQuery(GpuQuerySet* set);
  void DiscardFramebuffer(RenderTarget* target);
  void CopyFramebufferToTexture(GlTexture* texture, int32_t level, int32_t destX, int32_t destY, int32_t srcX,
                                int32_t srcY, int32_t width, int32_t height);
  bool IsFramebufferReady(RenderTarget* target);
  // Copies the current framebuffer into `destination` (null: the default
  // framebuffer); mask bits in render/programs/CopyShaderSet.h. With `rect`
  // only inside it of both (the rest of `destination` stays), drawn by the
  // copy program: the raster threads of a software rasteriser do it in
  // turn, where an image copy would wait for them on this thread.
  void CopyToRenderTarget(RenderTarget* destination, uint32_t mask, const Viewport* rect = nullptr);
  // Clears depth (flags bit 1) and stencil (bit 2) of the framebuffer that is
  // current on the GL context.
  void ClearCurrentDepthStencil(int32_t stencil, int32_t flags, float depth);

  // ---- default framebuffer (RenderContextTargets.cpp)
  // Drops the requested framebuffer and binds the window's framebuffer:
  // recorded as a bind of "none" on a recording thread, else bound at once
  // when it is not bound already (no GL call then).
  void RestoreDefaultFramebuffer();

  // ---- uniforms of a program (on the calling thread's current context)
  // The location of a uniform (-1 when the program lacks it; the miss is
  // kept, so GL is asked once per program and name).
  static int32_t FindUniform(ShaderProgram& program, const char* name, uint64_t hash);
  static int32_t FindUniform(ShaderProgram& program, const char* name);
  // Set a uniform when its value differs from the program's cached value.
  static void SetUniform1f(ShaderProgram& program, int32_t location, float x);
  static void SetUniform2f(ShaderProgram& program, int32_t location, float x, float y);
  static void SetUniform4f(ShaderProgram& program, int32_t location, float x, float y, float z, float w);
  static void SetUniform2fByName(ShaderProgram& program, const char* name, float x, float y);

  // ---- back buffer, built-in objects, frame objects, uniforms by name
  // (render/gl/RenderContextFrame.cpp)
  // Reads the window's size; when it changed, or when forced, stores it in
  // the description, sets the viewport to it (where GL calls are allowed) and
  // tells the device's back-buffer-size listeners on the main thread. On a
  // deferred context the recording thread records the check for the render
  // thread, which then writes the description's size.
  void CheckBackBufferSize(bool force);
  // Releases the context's built-in GPU objects: the copy programs, the
  // embedded texture and the default vertex array. Where GL calls are not
  // allowed it is submitted as a command. The objects come back with the next
  // device restore.
  void ReleaseBuiltinObjects();
  // Only on a deferred context's recording thread while a frame is being
  // recorded: the frame holds `object` until it is recycled after running.
  // Elsewhere nothing (there is no recorded work to outlive).
  void AddFrameObject(std::shared_ptr<void> object);
  // The program's uniform `name` set through the cached setters; nothing
  // (and no GL call) when the program does not use the name.
  static void SetUniformFloat(ShaderProgram& program, const char* name, float x);
  static void SetUniformFloat4(ShaderProgram& program, const char* name, float x, float y, float z, float w);

  void SetWindow(std::shared_ptr<RenderWindow> window);
  void MakeCurrent();
  void Clear();   // clears colour and depth of the default framebuffer
  void Swap();    // presents the back buffer of the context's window

  bool IsDeferred() const { return cache.deferred; }
  bool IsSecondary() const { return config_.IsSecondary(); }
  int64_t RenderThreadId() const { return static_cast<int64_t>(cache.renderThreadId); }
  int32_t CurrentStatus() const { return cache.status; }
  int32_t DeviceState() const { return cache.status == kContextReady ? 0 : 1; }
  uint64_t BackendId() const { return cache.backendId; }
  int32_t Width() const { return config_.width; }
  int32_t Height() const { return config_.height; }
  const RenderContextConfig& Desc() const { return config_; }
  RenderWindow* GetWindow() const { return config_.window.get(); }
  void* GlContext() const { return cache.glContext; }
  const std::string& GlVersion() const { return glVersion_; }
  const std::string& GlRenderer() const { return glRenderer_; }
  bool FrameOpen() const { return frameOpen_; }
  size_t FallbackCount() const { return fallbackCommands_.size(); }

  GlStateCache cache;
  std::atomic<bool> running{true};
  std::atomic<bool> present{true};
  bool skipDraw = false;
  bool capabilitiesOk = false;

  // Requested (recording-side) state.
  DepthStencilState requestedDepthStencil;
  RasterState requestedRaster;
  BlendState requestedBlend;
  Viewport requestedViewport{0, 0, 0, 0, 0.0f, 1.0f};
  ScissorState requestedScissor;
  RenderTarget* requestedRenderTarget = nullptr;

 private:
  void ReleaseGlContext();
  bool InitialiseGlContext();
  void FailInitialisation();
  void PresentBlackFrames();
  void RaiseBackendGeneration();
  // The drawable size, swap mode and flags of the configuration into the cache.
  void TakeConfiguration();
  void RunQueuedCommands();
  void EndOfFrameService();
  void LockUseTable(std::unique_lock<std::mutex>& scoped);
  void ReleaseUseTableLock();
  void AfterDraw();
  void CheckBackBufferSizeNow(bool force);
  void ReleaseBuiltinObjectsNow();
  bool TargetGuardFails(RenderTarget* target);

  // Deferred mode (render/queue/RenderThread.cpp).
  void RenderThreadMain();
  void RunImmediate();
  void Record(RenderCommandClosure& closure);
  template <class Body>
  void Record(Body&& body) {
    RenderCommandClosure closure;
    MakeRenderClosure(closure, std::forward<Body>(body));
    Record(closure);
  }
  void BeginDeferredFrame();
  void SubmitDeferredFrame(RenderCommandClosure& closure);
  void RunOnRenderThreadDeferred(RenderCommandClosure& closure, bool gpuSync);
  void FinishDeferred();
  bool RecordsFromThisThread() const { return cache.deferred && !OnOwningThread(); }

  RenderContextConfig config_;
  bool frameOpen_ = false;
  std::unique_ptr<CommandQueue> queue_;
  std::thread renderThread_;
  CommandFrame* recordingFrame_ = nullptr;   // recording thread
  CommandFrame* executingFrame_ = nullptr;   // render thread
  std::atomic<RenderCommand*> immediate_{nullptr};
  std::atomic<bool> immediateRan_{false};
  int32_t immediateFrames_ = 0;
  Event threadStarted_;
  Event queueReleased_;
  Event queueDeleted_;
  Event threadExited_;
  std::vector<RenderCommand> fallbackCommands_;  // owning thread only
  std::vector<FrameReference> carriedReferences_;
  std::vector<const void*> publishedObjects_;  // of the executing frame, sorted

  std::mutex foreignMutex_;                    // guards foreignCommands_
  std::vector<RenderCommand> foreignCommands_;  // submitted from other threads of an immediate context
  std::atomic<bool> foreignPending_{false};

  std::mutex threadUseMutex_;  // guards threadUse_
  std::vector<std::pair<const void*, int64_t>> threadUse_;  // sorted by object
  bool tableHeld_ = false;
  int32_t tableAgings_ = 0;

  std::string glVersion_;
  std::string glRenderer_;
};

// Restores a scissor state when it ends (interface components draw inside one).
class ScissorScope {
 public:
  ScissorScope(RenderContext& context, const ScissorState& restore) : context_(context), restore_(restore) {}
  virtual ~ScissorScope() {
    context_.SetScissor(restore_.enable, restore_.x, restore_.y, restore_.width, restore_.height);
  }
  ScissorScope(const ScissorScope&) = delete;
  ScissorScope& operator=(const ScissorScope&) = delete;

 private:
  RenderContext& context_;
  ScissorState restore_;
};

// Scope objects that save the context's requested viewport and/or
// framebuffer when constructed and set them again when they end (the
// viewport first, then the framebuffer).
class ScopedViewport {
 public:
  explicit ScopedViewport(RenderContext& context) : context_(context), restore_(context.requestedViewport) {}
  ~ScopedViewport() { context_.SetViewport(restore_); }
  ScopedViewport(const ScopedViewport&) = delete;
  ScopedViewport& operator=(const ScopedViewport&) = delete;

 private:
  RenderContext& context_;
  Viewport restore_;
};

class ScopedFramebuffer {
 public:
  explicit ScopedFramebuffer(RenderContext& context)
      : context_(context), restore_(context.requestedRenderTarget) {}
  ~ScopedFramebuffer() { context_.SetFramebuffer(restore_); }
  ScopedFramebuffer(const ScopedFramebuffer&) = delete;
  ScopedFramebuffer& operator=(const ScopedFramebuffer&) = delete;

 private:
  RenderContext& context_;
  RenderTarget* restore_;
};

class ScopedViewportAndFramebuffer {
 public:
  explicit ScopedViewportAndFramebuffer(RenderContext& context) : framebuffer_(context), viewport_(context) {}

 private:
  ScopedFramebuffer framebuffer_;  // destroyed last
  ScopedViewport viewport_;
};

// Saves the requested depth-stencil, raster and blend blocks and sets them
// again, in that order, when it ends.
class ScopedRenderState {
 public:
  explicit ScopedRenderState(RenderContext& context)
      : context_(context),
        depthStencil_(context.requestedDepthStencil),
        raster_(context.requestedRaster),
        blend_(context.requestedBlend) {}
  ~ScopedRenderState() {
    context_.SetDepthStencilState(depthStencil_);
    context_.SetRasterState(raster_);
    context_.SetBlendState(blend_);
  }
  ScopedRenderState(const ScopedRenderState&) = delete;
  ScopedRenderState& operator=(const ScopedRenderState&) = delete;

 private:
  RenderContext& context_;
  DepthStencilState depthStencil_;
  RasterState raster_;
  BlendState blend_;
};

}  // namespace hlx
