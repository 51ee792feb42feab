#include "app/Application.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "app/FramePacing.h"
#include "app/SteadyClock.h"
#include "app/SystemInfo.h"
#include "app/Window.h"
#include "app/WindowPlacement.h"
#include "app/tick/ParticleFrame.h"
#include "core/diag/Log.h"
#include "core/math/InterfaceScale.h"
#include "core/threads/MainThreadWake.h"
#include "core/threads/ThreadIdentity.h"
#include "core/threads/ThreadPool.h"
#include "render/device/DeviceReset.h"
#include "render/device/FrameCommands.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/queue/WorkerContextTasks.h"
#include "render/shaders/ProgramSet.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/staging/StagingWarmUp.h"

namespace hlx {
namespace {

int32_t RoundHalfAway(float value) { return static_cast<int32_t>(std::lround(value)); }

}  // namespace

Application::Application() : Application(SteadyClock::System()) {}

Application::Application(SteadyClock& clock) : clock_(clock) {
  tickClockStartMs = clock_.NowMs() - tickLengthMs;  // the first frame is due one tick at once
  closeCallback = [this] { return OnCloseRequested(); };
  SystemInfo::Create();
  RenderDevice::Create();
  // A new application starts paced as a busy one; its ticks say otherwise.
  GetFramePacing() = FramePacing{};
}

Application::~Application() {
  // The staging warm-up its boot started is this client's: another client
  // or GL user of the process (the device outlives an application that was
  // not shut down) must not find it pending.
  StopStagingWarmUp();
  // The window goes before the device so its handle is released by its last user.
  window.reset();
  windowHandle.reset();
}

ThreadPool& Application::Pool() { return pool_ != nullptr ? *pool_ : ThreadPool::Get(); }

void Application::StopThreadPool() {
  if (pool_ != nullptr) {
    pool_->Stop();
  } else {
    ThreadPool::Destroy();
  }
}

RenderContext* Application::MainContext() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->MainContext() : nullptr;
}

bool Application::OnCloseRequested() {
  SetActive(false);
  return true;
}

void Application::SetInitParams(const InitParams& params) {
  initParams = params;
  if (renderWidth == 0) {
    renderWidth = static_cast<uint32_t>(ScaleToInterface(params.scale, params.width));
    renderHeight = static_cast<uint32_t>(ScaleToInterface(params.scale, params.height));
    windowFlag = params.windowFlag;
  }
}

void Application::SetTickLength(uint32_t lengthMs) {
  if (lengthMs == tickLengthMs) return;
  tickLengthMs = lengthMs;
  ticksDone = 0;
  tickClockStartMs = clock_.NowMs() - lengthMs;
}

void Application::ResetFrameStatistics() {
  frameTimer.lowestFps = 0x7fffffff;
  frameTimer.highestFps = 0;
  frameTimer.averageFps = 0;
  frameTimer.meanFrameMs = 0.0f;
  frameTimer.recorded = 0;
}

// ---------------------------------------------------------------- window

void Application::CreateWindow(const InitParams& params) {
  SetInitParams(params);
  SystemInfo::Create().windowCreated = true;

  auto created = std::make_unique<Window>(this);
  created->width = static_cast<float>(renderWidth);
  created->height = static_cast<float>(renderHeight);
  static_cast<WindowDescription&>(*created) = *this;
  created->placement.Resize(placement.size());
  if (!placement.empty()) created->placement.WriteBytes(placement.data(), placement.size());
  created->placement.SetPosition(0);
  SetWindow(created);

  auto handle = std::make_shared<WindowHandle>(window.get(), GetInputSink());
  // A start without a window ends the client: each way there says why.
  const char* displayName = std::getenv("DISPLAY");
  if (displayName == nullptr || *displayName == '\0') displayName = "(none)";
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Log(LogLevel::kError, log_tag::kWindow, "the window system could not start on the display %s: %s", displayName,
        SDL_GetError());
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    int w = static_cast<int>(window->width);
    int h = static_cast<int>(window->height);
    ByteBuffer& saved = window->placement;
    PlacementRect rect;
    if (saved.Remaining() >= 16 && ReadVisiblePlacement(saved.Data() + saved.Position(), saved.Remaining(), rect)) {
      x = rect.x;
      y = rect.y;
      w = rect.width;
      h = rect.height;
    }
    if (saved.Remaining() >= 16) saved.SetPosition(saved.Position() + 16);
    const char* shownTitle = window->title.IsEmpty() ? Window::kDefaultTitle : window->title.CStr();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (window->startHidden) flags |= SDL_WINDOW_HIDDEN;
    handle->sdlWindow = SDL_CreateWindow(shownTitle, x, y, w, h, flags);
    if (handle->sdlWindow == nullptr) {
      Log(LogLevel::kError, log_tag::kWindow, "the window could not be made on the display %s: %s", displayName,
          SDL_GetError());
    } else {
      SDL_SysWMinfo info;
      SDL_VERSION(&info.version);
      if (SDL_GetWindowWMInfo(handle->sdlWindow, &info) != SDL_TRUE) {
        const char* driver = SDL_GetCurrentVideoDriver();
        Log(LogLevel::kError, log_tag::kWindow,
            "the window made on the display %s (video driver %s) has no usable handles: %s", displayName,
            driver != nullptr ? driver : "(none)", SDL_GetError());
        SDL_DestroyWindow(handle->sdlWindow);
        handle->sdlWindow = nullptr;
      } else {
        if (info.subsystem == SDL_SYSWM_X11) handle->nativeWindow = static_cast<uint64_t>(info.info.x11.window);
        // Closing comes through the window's close listeners, not as a quit event.
        SDL_EventState(SDL_QUIT, SDL_IGNORE);
        handle->WatchEvents();
        if (window->minimumWidth != -1 && window->minimumHeight != -1) {
          SDL_SetWindowMinimumSize(handle->sdlWindow, window->minimumWidth, window->minimumHeight);
        }
      }
    }
  }
  SetWindowHandle(handle);
  window->closeListeners.Add(&closeCallback);
}

void Application::SetWindow(std::unique_ptr<Window>& newWindow) {
  std::unique_ptr<Window> previous = std::move(window);
  window = std::move(newWindow);
  previous.reset();
}

void Application::DestroyWindow() {
  if (window) window.reset();
}

void Application::SetWindowHandle(std::shared_ptr<WindowHandle> handle) {
  windowHandle = handle;
  if (window) {
    window->handle = handle;
    window->handleReady = true;
  }
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return;
  if (device->secondaryContextsAllowed && RenderDevice::SecondaryContextCount() > 0) {
    WorkerContextTasks::PostToEveryWorker(Pool(), kWindowHandleTaskName, [&handle](std::atomic<bool>*) {
      WorkerContextTasks::RunWith([&handle](RenderContext* context) {
        if (context != nullptr && context->IsSecondary()) context->SetWindow(handle);
      });
    });
  }
  if (RenderContext* main = device->MainContext()) main->SetWindow(handle);
}

// ---------------------------------------------------------------- init

bool Application::Init(const InitParams& params) {
  if (!window && !(windowHandle && windowHandle->nativeWindow != 0)) CreateWindow(params);

  RenderDevice& device = RenderDevice::Create();
  RenderContextDesc desc;
  desc.flags[RenderContextDesc::kRenderThreadFlag] = 1;
  if (window && window->handle) {
    window->handle->GetSize(desc);
    desc.windowObject = window.get();
  }
  AdjustContextDesc(desc);

  // The main context is immediate: its GL work runs at once on this thread.
  // So a device reset, which the frame asks for on this context only, finds
  // no frames recorded against the old GL context, and no reset hooks are
  // installed (DeviceReset refuses a deferred context without them).
  RenderContextDesc mainDesc = desc;
  mainDesc.flags[RenderContextDesc::kRenderThreadFlag] = 0;
  device.SetMainContext(std::make_unique<RenderContext>(mainDesc));
  RenderContext* main = device.MainContext();
  device.SetThreadRenderContext(main);
  if (!main->DetectGpuCapabilities()) return false;

  if (device.secondaryContextsAllowed) CreateSecondaryRenderContexts(mainDesc);
  // The process's programs built from source pairs, once per process.
  if (SharedProgramCache::Get() == nullptr) SharedProgramCache::Create();
  // The built-in primitive programs, once per process; a failed build leaves
  // none, and their users then draw nothing with them.
  if (ProgramSet::Get() == nullptr) ProgramSet::CreateAndBuild();

  SetInitParams(params);
  initTimeMs = clock_.NowMs();
  bool ok = OnInit(params);
  FrameTimer::Begin(clock_);
  return ok;
}

void Application::CreateSecondaryRenderContexts(const RenderContextDesc& mainDesc) {
  // A worker whose context cannot be made stays without one; that is not an
  // error of the start-up.
  WorkerContextTasks::PostToEveryWorker(Pool(), kSecondaryContextTaskName, [&mainDesc](std::atomic<bool>* allOk) {
    WorkerContextTasks::Create(mainDesc, allOk);
  });
}

void Application::Shutdown() {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return;
  RenderContext* main = device->MainContext();
  if (main != nullptr) main->Finish();
  // Every device resource drops its GL objects while the GL context exists.
  device->WalkRelease();
  if (main != nullptr) {
    main->ReleaseGpuObjects();
    // The last status change: no frame begins on this context any more.
    SetContextStatus(*main, kContextNotCreated);
  }
  ProgramSet::Destroy();
  SharedProgramCache::Destroy();
  // The secondary contexts go first, each on its own worker.
  RenderDevice::Destroy(Pool());
}

// ---------------------------------------------------------------- frames

uint32_t Application::DueTicks(uint64_t frameTimeNs) {
  const uint64_t n = (frameTimeNs / 1000000u - tickClockStartMs) / tickLengthMs;
  uint32_t count = static_cast<uint32_t>(n) - ticksDone;
  if (count > kMaxTicksPerFrame) {
    // After a stall the older ticks are dropped; the clock stays aligned to wall time.
    ticksDone = static_cast<uint32_t>(n) - kMaxTicksPerFrame;
    count = kMaxTicksPerFrame;
  }
  return count;
}

void Application::RunTicks(uint32_t count, bool stopWhenModeEnds) {
  inTicks = true;
  for (uint32_t i = 0; i < count; ++i) {
    const bool last = i == count - 1;
    Tick(last);
    frameTimer.ticksSinceDraw += 1;
    ticksRun += 1;
    ticksDone += 1;
    if (stopWhenModeEnds && !ticksOnly) break;
    if (!last && betweenTicks && !betweenTicks()) break;
  }
  inTicks = false;
}

void Application::RunTickEarly(uint64_t nowNs) {
  RunTicks(1, true);
  // The tick just run counts as due now: the next one is due a tick later.
  tickClockStartMs = nowNs / 1000000u - static_cast<uint64_t>(ticksDone) * tickLengthMs;
}

void Application::UpdateRenderSize() {
  if (!windowHandle) return;
  int w = 1;
  int h = 1;
  if (windowHandle->sdlWindow != nullptr) SDL_GetWindowSize(windowHandle->sdlWindow, &w, &h);
  const float scale = initParams.scale;
  const float width = static_cast<float>(w) / scale;
  const float height = static_cast<float>(h) / scale;
  if (!(width > 0.0f) || !(height > 0.0f)) return;
  const int32_t roundedWidth = RoundHalfAway(width);
  const int32_t roundedHeight = RoundHalfAway(height);
  RenderContext* main = MainContext();
  if (main == nullptr) return;
  if (roundedWidth != main->Width() || roundedHeight != main->Height()) {
    renderWidth = static_cast<uint32_t>(roundedWidth);
    renderHeight = static_cast<uint32_t>(roundedHeight);
    main->CheckBackBufferSize(false);
  }
}

void Application::TakeAnswers() {
  const uint64_t count = MainThreadWake::Get().Count();
  if (count == answersTaken_) return;
  answersTaken_ = count;
  OnAnswersArrived();
}

bool Application::StepIdle(uint64_t leftNs, bool firstInWait) {
  if (!IdlePreparationAllowed()) return false;
  if (idleWarmUp_.Step(clock_, leftNs, firstInWait)) return true;
  return leftNs >= kIdleSliceRoomNs && StepIdlePreparation();
}

void Application::SleepTakingAnswers(uint64_t ns) {
  const uint64_t end = clock_.NowNs() + ns;
  bool firstStep = true;
  for (uint64_t now = clock_.NowNs(); now < end; now = clock_.NowNs()) {
    // Idle time first allocates the staging buffers, then the application's
    // own preparation, one slice at a time, with the answers that came
    // meanwhile taken between them.
    if (StepIdle(end - now, firstStep)) {
      firstStep = false;
      TakeAnswers();
      continue;
    }
    if (!clock_.SleepNsOrWake(end - now, answersTaken_)) return;
    TakeAnswers();
  }
}

void Application::RunFrame(float seconds) {
  RegisterMainThread();
  DrainMainThreadQueue();
  TakeInput();
  // What arrived while the last frame was drawn.
  if (!ticksOnly) TakeAnswers();
  if (!firstFrameDone) {
    OnFirstFrame();
    UpdateRenderSize();
    firstFrameDone = true;
  }
  const uint64_t previous = lastFrameTimeNs;
  const uint64_t now = clock_.NowNs();
  lastFrameTimeNs = now;

  if (ticksOnly) {
    frameCount += 1;
    const uint32_t count = DueTicks(now);
    if (count == 0) {
      if (TickAnswerWaiting()) {
        RunTickEarly(now);
        return;
      }
      clock_.SleepMicroseconds(kIdleSleepMicroseconds);
      return;
    }
    RunTicks(count, true);
    return;
  }

  bool focused = window && window->handle && window->handle->sdlWindow != nullptr &&
                 SDL_GetKeyboardFocus() == window->handle->sdlWindow;
  FramePacing& pacing = GetFramePacing();
  const uint32_t cap = pacing.Cap(focused ? maxForegroundFps : maxBackgroundFps, now);
  uint64_t frameTime = now;
  if (cap != 0) {
    const uint64_t period = 1000000000u / cap;
    if (period > now - previous) {
      // Scheduled from the previous frame, not from the wake-up, so the cap
      // does not drift by the scheduler's lateness.
      const uint64_t rest = period - (now - previous);
      if (pacing.screenMayIdle) {
        // What is left of the idle preparation goes first, as far as it fits.
        bool first = true;
        for (uint64_t at = clock_.NowNs(); at < now + rest && StepIdle(now + rest - at, first); at = clock_.NowNs()) {
          first = false;
        }
        const uint64_t afterWarmUp = clock_.NowNs();
        // An event during the wait is taken by the loop at once; this frame
        // is then paced again from the same previous frame, at the cap the
        // event brings back.
        if (WaitForEventOrTimeout(clock_, afterWarmUp < now + rest ? now + rest - afterWarmUp : 0)) {
          lastFrameTimeNs = previous;
          return;
        }
      } else {
        SleepTakingAnswers(rest);
      }
      frameTime = previous + period;
    }
  }
  frameCount += 1;
  lastFrameTimeNs = frameTime;

  const uint32_t count = DueTicks(frameTime);
  UpdateRenderSize();
  if (count > 0) RunTicks(count, false);

  // The frame runs through the main context: its frame start, the draw pass
  // (only when the context is usable), its frame end, the present, then the
  // frame listeners; a requested device reset comes last.
  RenderContext* main = MainContext();
  if (main != nullptr && main->BeginFrame()) DrawFrame(seconds);
  if (main != nullptr) main->EndFrame();
  Present();
  framesPresented += 1;
  if (RenderDevice* device = RenderDevice::Get()) device->NotifyFrameListeners();

  if (resetRequested) {
    resetRequested = false;
    // A failed re-creation is reported as fatal by the reset itself.
    if (main != nullptr) DeviceReset(*main, main->Desc(), &Pool());
  }
}

void Application::DrawFrame(float seconds) {
  FrameTimer::Begin(clock_);
  FrameTimer& t = frameTimer;
  FrameTimer::StartFrame(t, GetFrameClock().frameTimeNs);

  RunParticleBatchPass(Pool(), seconds);
  Draw(seconds);

  t.drawEnd = clock_.NowNs();
  t.drawDuration = t.drawEnd - t.frameStart;
  FrameTimer::Record(t);

  t.ticksPerFrame[t.tickIndex] = t.ticksSinceDraw;
  t.ticksSinceDraw = 0;
  t.tickIndex = (t.tickIndex + 1) % t.windowSize;

  uint64_t intervalSum = 0;
  uint64_t tickSum = 0;
  for (uint32_t i = 0; i < t.windowSize; ++i) {
    intervalSum += t.intervals[i];
    tickSum += t.ticksPerFrame[i];
  }
  const float perTick = static_cast<float>(intervalSum) / static_cast<float>(tickSum);
  if (perTick >= 1.0f) t.ticksPerSecond = 1e9f / perTick;
}

void Application::Present() {
  RenderContext* main = MainContext();
  if (main == nullptr || !window || !window->handle || !swapEnabled) return;
  if (main->GetWindow() != window->handle.get()) return;
  if (!main->IsDeferred() || main->RenderThreadId() == CurrentThreadId()) {
    main->Swap();
  } else {
    RecordSwap(*main);
  }
}

}  // namespace hlx
