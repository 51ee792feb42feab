#include "app/EventLoop.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/ClientApplication.h"
#include "app/DisplayLoss.h"
#include "app/DisplayProbe.h"
#include "app/FramePacing.h"
#include "app/QuitSignal.h"
#include "app/input/InputSink.h"
#include "assets/pool/AssetWorkerRole.h"
#include "audio/AudioWorkerRoles.h"
#include "core/crash/CrashHandler.h"
#include "core/diag/Log.h"
#include "core/fs/Paths.h"
#include "core/memory/SanitizerBuild.h"
#include "core/threads/ThreadPool.h"
#include "core/threads/WorkerRegistry.h"
#include "settings/UserFolders.h"

namespace hlx {
namespace {

// Loop timing, steady-clock nanoseconds; both 0 at start.
uint64_t gPreviousLoopNs = 0;
uint64_t gCurrentLoopNs = 0;

// The loop's own pointer to the application; never cleared.
Application* gLoopApplication = nullptr;

constexpr const char* kLogFileName = "hlxclient.log";

uint64_t SteadyNowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

bool InJoystickTable(int32_t joystick, int32_t index, int32_t limit) {
  return joystick >= 0 && joystick < JoystickState::kJoysticks && index >= 0 && index < limit;
}

void StoreJoystickState(const SDL_Event& event) {
  JoystickState& joysticks = GetJoystickState();
  if (event.type == SDL_JOYAXISMOTION) {
    const int32_t joystick = event.jaxis.which;
    const int32_t axis = event.jaxis.axis;
    const int16_t value = event.jaxis.value;
    if (InJoystickTable(joystick, axis, JoystickState::kAxes)) joysticks.axes[joystick][axis] = value;
    if (axis > 4) {
      const int32_t slot = axis == 5 ? 1 : 0;
      if (InJoystickTable(joystick, slot, JoystickState::kTriggers)) {
        joysticks.triggers[joystick][slot] = static_cast<uint8_t>(value >> 7);
      }
    }
  } else if (event.type == SDL_JOYBUTTONDOWN || event.type == SDL_JOYBUTTONUP) {
    const int32_t joystick = event.jbutton.which;
    const int32_t button = event.jbutton.button;
    if (InJoystickTable(joystick, button, JoystickState::kButtons)) {
      joysticks.buttons[joystick][button] = event.jbutton.state == SDL_PRESSED ? 1 : 0;
    }
  }
}

}  // namespace

JoystickState& GetJoystickState() {
  static JoystickState state;
  return state;
}

void DispatchEvent(Application& app, const SDL_Event& event) {
  // Any event may change what the screen shows: an idle screen wakes up.
  NoteFrameEvent(app.Clock().NowNs());
  if (InputSink* sink = app.GetInputSink()) {
    StoreJoystickState(event);
    sink->HandleEvent(event);
  }
  if (event.type == SDL_QUIT) app.SetActive(false);
}

void PollEvents(Application& app) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) DispatchEvent(app, event);
}

void RunLoopIteration(Application& app) {
  PollEvents(app);
  gPreviousLoopNs = gCurrentLoopNs;
  gCurrentLoopNs = SteadyNowNs();
  if (InputSink* sink = app.GetInputSink()) {
    if (InputListeners* listeners = sink->DefaultListeners()) listeners->UpdateTouchHandlers();
    // Opening again only adds a reference; this is how joysticks attached at
    // run time start to deliver events.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) SDL_JoystickOpen(i);
  }
  app.RunFrame(static_cast<float>(static_cast<double>(gCurrentLoopNs - gPreviousLoopNs) * 1e-9));
}

#if HLX_ASAN
// The leak checker runs after SDL_Quit, which closes the display and with it
// unloads the OpenGL driver; the driver's lasting allocations (its shader
// caches for drawing) could then no longer be named and suppressed. Loaded
// drivers are pinned so that they stay until the process ends.
static void PinGraphicsDrivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr) {
          dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}
#else
static void PinGraphicsDrivers() {}
#endif

int StartExitStatus(bool initialised, bool closeRequested, int32_t exitCode) {
  if (exitCode != 0) return exitCode;
  return initialised || closeRequested ? 0 : 1;
}

namespace {

// The log file beside the user's settings; without a user folder the lines
// go to standard output only.
void OpenClientLogFile() {
  if (!UserFolders::Initialised()) UserFolders::Reset();
  const std::string& folder = UserFolders::UserFolder();
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!OpenLogFile(JoinPath(folder, kLogFileName))) {
    Log(LogLevel::kWarning, log_tag::kClient, "the log file %s/%s cannot be opened; lines go to standard output only",
        folder.c_str(), kLogFileName);
  }
}

}  // namespace

int RunClient(int argc, char** argv) {
  SetEntryPointAddress(reinterpret_cast<const void*>(&RunClient));
  // Quit requests count from the first moment: the client's own handlers go
  // in before SDL starts, and SDL is told not to put its own in their place
  // (its quit event is switched off with the window, so a signal it took
  // would be lost). The first game tick takes a request made during the start.
  InstallQuitSignalHandlers();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(0) < 0) return 255;
  InstallDisplayLossHandler();
  // Xlib waits for the display's answer without a time-out; a display that
  // never answers fails the start instead of holding the client for good.
  // The probe's connection stays open until the window has its own (see
  // ProbeDisplay): a server with no other client would otherwise reset under
  // the window's first connections and refuse them.
  const char* display = std::getenv("DISPLAY");
  const char* videoDriver = std::getenv("SDL_VIDEODRIVER");
  int probeConnection = -1;
  if (display != nullptr && *display != '\0' &&
      (videoDriver == nullptr || *videoDriver == '\0' || std::strcmp(videoDriver, "x11") == 0)) {
    switch (ProbeDisplay(display, kDisplayAnswerTimeoutMs, [] { return QuitSignalPending(); }, &probeConnection)) {
      case DisplayProbeResult::kQuit:
        SDL_Quit();
        return 0;  // a close asked for during the start is no failure
      case DisplayProbeResult::kNoAnswer:
        Log(LogLevel::kError, log_tag::kWindow, "the display %s accepted the connection but did not answer", display);
        SDL_Quit();
        return 1;
      default:
        break;
    }
  }
  auto* app = new ClientApplication();
  OpenClientLogFile();
  ThreadPool::Get();
  RegisterAudioWorkerRoles(WorkerRegistry::Get());
  RegisterAssetWorkerRole(WorkerRegistry::Get());
  SetApplication(app);
  gLoopApplication = app;

  InitParams params = InitParams::FromCommandLine(argc, argv);
  const bool initialised = app->Init(params);
  if (probeConnection >= 0) close(probeConnection);
  if (!initialised || app->startAborted) {
    // No shutdown sequence: the process ends here. A failed start is never
    // reported as success; a close asked for during the start is no failure.
    return StartExitStatus(initialised, app->QuitBeforeActivation(), app->exitCode);
  }
  app->SetActive(true);
  SDL_StartTextInput();
  while (gLoopApplication->running) RunLoopIteration(*gLoopApplication);

  SDL_StopTextInput();
  const int status = app->exitCode;
  app->Shutdown();
  app->DestroyWindow();
  delete app;
  SetApplication(nullptr);
  PinGraphicsDrivers();
  SDL_Quit();
  CloseLogFile();
  return status;
}

}  // namespace hlx
