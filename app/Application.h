// Application: the application with a window, a frame loop and render contexts.
//
// Second application level. It owns the window object (`window`), shares the
// window handle with the render contexts, turns wall time into fixed 20 ms
// ticks (Tick) and paced frames (Draw), and brings up the main render context
// on the main thread (and, where the device allows them, one secondary context
// on every thread-pool worker; the client allows none).
//
// Time comes from the SteadyClock given at construction (the system clock
// unless a test drives its own); the clock and the thread pool are not owned.
// The thread pool is the process-wide one unless SetThreadPool names another.
// Main thread only; SetWindowHandle and Init block until every pool worker
// has run its task.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/ApplicationBase.h"
#include "app/FrameClock.h"
#include "app/IdleStagingWarmUp.h"
#include "app/WindowDescription.h"
#include "core/text/String.h"

namespace hlx {

class RenderContext;
struct RenderContextDesc;
class SteadyClock;
class ThreadPool;

class Application : public ApplicationBase, public WindowDescription {
 public:
  static constexpr uint32_t kTickLengthMs = 20;
  static constexpr uint32_t kMaxTicksPerFrame = 100;
  static constexpr uint32_t kIdleSleepMicroseconds = 1000;
  // A wait takes a slice of StepIdlePreparation only with this much of it left.
  static constexpr uint64_t kIdleSliceRoomNs = 2000000;
  static constexpr const char* kSecondaryContextTaskName = "CreateSecondaryRenderContexts";
  static constexpr const char* kWindowHandleTaskName = "RunWithThreadPoolRenderContexts";

  explicit Application(SteadyClock& clock);
  Application();
  ~Application() override;

  void CreateWindow(const InitParams& params) override;
  void DestroyWindow() override;
  bool Init(const InitParams& params) override;
  void Shutdown() override;
  void RunFrame(float seconds) override;
  void ResetFrameStatistics() override;
  Window* GetWindow() const override { return window.get(); }
  void SetWindow(std::unique_ptr<Window>& newWindow) override;
  std::shared_ptr<WindowHandle> GetWindowHandle() const override { return windowHandle; }
  void SetWindowHandle(std::shared_ptr<WindowHandle> handle) override;
  void SetInitParams(const InitParams& params) override;
  void SetBetweenTicksCallback(std::function<bool()> callback) override { betweenTicks = std::move(callback); }
  void SetFrameFlag(bool flag) override { frameFlag = flag; }
  bool GetFrameFlag() const override { return frameFlag; }
  void SetSwapEnabled(bool enabled) override { swapEnabled = enabled; }
  bool GetSwapEnabled() const override { return swapEnabled; }
  void Update() override {}

  // A moved window needs nothing of this level (the client keeps its placement).
  virtual void OnWindowMoved(Window& movedWindow) {}
  // One game tick; `lastOfFrame` is true for the last tick a frame runs.
  virtual void Tick(bool lastOfFrame) = 0;
  // One drawn frame.
  virtual void Draw(float seconds) = 0;
  // The main context is made as described unless a level adjusts it; none does.
  virtual void AdjustContextDesc(RenderContextDesc& desc) {}
  virtual bool OnCloseRequested();
  // The first presented frame asks nothing of this level.
  virtual void OnFirstFrame() {}
  // Each frame, after the event loop polled the events and before the
  // frame's ticks: the application hands what its input records took to
  // their readers.
  virtual void TakeInput() = 0;
  // Between ticks, while the frame loop waits: a worker has handed the main
  // thread answers (disk reads, update-server replies, worker messages).
  // The application takes them now, so a chain of requests moves on at the
  // pace of its answers rather than one step per tick.
  virtual void OnAnswersArrived() = 0;
  // In the ticks-only mode, between ticks: an answer the next tick waits for
  // has arrived. That tick then runs at once rather than at its time, and
  // the tick clock counts the following one from it.
  virtual bool TickAnswerWaiting() = 0;
  // Whether the waits before frames may be spent on preparing later
  // screens (the staging buffers' storage, StepIdlePreparation) now. An
  // application whose start still waits on its workers says no: its waits
  // are where it takes their answers, and a slice of preparation there
  // delays the next step of the start.
  virtual bool IdlePreparationAllowed() = 0;
  // One short, bounded slice of the application's own preparation of later
  // screens (about a millisecond); true when it did one.
  virtual bool StepIdlePreparation() = 0;

  // Keeps the render size equal to the window size divided by the scale.
  void UpdateRenderSize();
  // Changes the tick length; the tick clock restarts only when it differs.
  void SetTickLength(uint32_t lengthMs);
  void SetThreadPool(ThreadPool& pool) { pool_ = &pool; }
  ThreadPool& Pool();
  // Runs what is queued on the pool and joins its workers. The process-wide
  // pool is also deleted, so whatever posts to it after this application
  // is gone (another client in the same process, a token request) gets a
  // fresh running pool rather than a stopped one that drops every task.
  void StopThreadPool();
  SteadyClock& Clock() { return clock_; }
  // The render device's main context (the window's); null without a device.
  // The device is the process's, so this needs no application.
  static RenderContext* MainContext();

  bool resetRequested = false;
  uint32_t maxForegroundFps = 0;  // 0: no cap
  uint32_t maxBackgroundFps = 0;
  std::unique_ptr<Window> window;
  std::shared_ptr<WindowHandle> windowHandle;
  std::function<bool()> closeCallback;  // bound to OnCloseRequested; registered with the window
  std::vector<uint8_t> placement;  // saved placement from the launcher's hand-over

  uint32_t tickLengthMs = kTickLengthMs;
  int32_t ticksPerSecond = 50;
  uint32_t ticksRun = 1;
  uint32_t ticksDone = 0;
  uint32_t framesPresented = 1;
  bool firstFrameDone = false;
  uint64_t tickClockStartMs = 0;
  bool ticksOnly = false;
  bool frameFlag = false;
  bool swapEnabled = true;
  uint64_t frameCount = 0;
  FrameTimer frameTimer;
  uint64_t lastFrameTimeNs = 0;
  bool inTicks = false;
  std::function<bool()> betweenTicks;
  uint64_t initTimeMs = 0;

 private:
  // Runs the due ticks; in the ticks-only mode also stops when the mode ends.
  void RunTicks(uint32_t count, bool stopWhenModeEnds);
  uint32_t DueTicks(uint64_t frameTimeNs);
  // Runs the next tick now, before its time, and moves the tick clock so
  // that the one after it is a whole tick later.
  void RunTickEarly(uint64_t nowNs);
  void DrawFrame(float seconds);
  void Present();
  void CreateSecondaryRenderContexts(const RenderContextDesc& mainDesc);
  // Runs OnAnswersArrived when workers handed answers since the last time.
  void TakeAnswers();
  // The wait before a frame: `ns` long, but answers that arrive meanwhile
  // are taken as they come.
  void SleepTakingAnswers(uint64_t ns);
  // One step of idle preparation (the staging warm-up first) that fits in
  // `leftNs`, when allowed; true when one was taken.
  bool StepIdle(uint64_t leftNs, bool firstInWait);

  SteadyClock& clock_;
  ThreadPool* pool_ = nullptr;
  uint64_t answersTaken_ = 0;  // the wake count OnAnswersArrived last served
  IdleStagingWarmUp idleWarmUp_;  // the staging buffers' storage, allocated in the waits
};

}  // namespace hlx
