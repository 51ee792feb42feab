#include "app/EventLoop.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstring>

#include "app/ClientApplication.h"
#include "app/InputTarget.h"
#include "app/input/InputSink.h"
#include "core/threads/ThreadPool.h"

namespace hlx {
namespace {

// Loop timing, steady-clock nanoseconds; both 0 at start.
uint64_t gPreviousLoopNs = 0;
uint64_t gCurrentLoopNs = 0;

// The loop's own pointer to the application; never cleared.
ApplicationBase* gLoopApplication = nullptr;

uint64_t SteadyNowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

bool InJoystickTable(int32_t joystick, int32_t index, int32_t limit) {
  return joystick >= 0 && joystick < JoystickState::kJoysticks && index >= 0 && index < limit;
}

void DispatchToSink(InputTarget& sink, const SDL_Event& event) {
  PointerButtonState& pointer = GetPointerButtonState();
  JoystickState& joysticks = GetJoystickState();
  switch (event.type) {
    case SDL_KEYDOWN:
      if (event.key.keysym.scancode == SDL_SCANCODE_GRAVE) sink.OnKeyDown(kConsoleKeyCode);
      sink.OnKeyDown(event.key.keysym.sym);
      break;
    case SDL_KEYUP:
      if (event.key.keysym.scancode == SDL_SCANCODE_GRAVE) sink.OnKeyUp(kConsoleKeyCode);
      sink.OnKeyUp(event.key.keysym.sym);
      break;
    case SDL_TEXTINPUT:
      // Every code point: an input method may commit several characters at once.
      ForEachCodePoint(event.text.text, [&sink](uint32_t codePoint) { sink.OnTextInput(codePoint); });
      break;
    case SDL_MOUSEMOTION:
      sink.OnMouseMove(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN: {
      const float x = static_cast<float>(event.button.x);
      const float y = static_cast<float>(event.button.y);
      switch (event.button.button) {
        case 1: sink.OnLeftButton(x, y); break;
        case 2:
          pointer.middle = true;
          pointer.x = x;
          pointer.y = y;
          sink.OnMiddleButton(true, x, y);
          break;
        case 3:
          pointer.right = true;
          pointer.x = x;
          pointer.y = y;
          sink.OnRightButton(true, x, y);
          break;
        case 4: sink.OnMouseWheel(0.0f, 1.0f); break;
        case 5: sink.OnMouseWheel(0.0f, -1.0f); break;
        default: break;
      }
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      const float x = static_cast<float>(event.button.x);
      const float y = static_cast<float>(event.button.y);
      switch (event.button.button) {
        case 1:
          pointer.left = false;
          pointer.x = x;
          pointer.y = y;
          sink.OnLeftButtonUp(x, y);
          break;
        case 2:
          pointer.middle = false;
          pointer.x = x;
          pointer.y = y;
          sink.OnMiddleButton(false, x, y);
          break;
        case 3:
          pointer.right = false;
          pointer.x = x;
          pointer.y = y;
          sink.OnRightButton(false, x, y);
          break;
        default: break;
      }
      break;
    }
    case SDL_MOUSEWHEEL:
      sink.OnMouseWheel(static_cast<float>(event.wheel.x), static_cast<float>(event.wheel.y));
      break;
    case SDL_JOYAXISMOTION: {
      const int32_t joystick = event.jaxis.which;
      const int32_t axis = event.jaxis.axis;
      const int16_t value = event.jaxis.value;
      // Indexes beyond the table are not stored; the listeners hear them all the same.
      if (InJoystickTable(joystick, axis, JoystickState::kAxes)) joysticks.axes[joystick][axis] = value;
      sink.OnJoystickAxis(joystick, axis, value);
      if (axis > 4) {
        const uint8_t level = static_cast<uint8_t>(value >> 7);
        const int32_t slot = axis == 5 ? 1 : 0;
        if (InJoystickTable(joystick, slot, JoystickState::kTriggers)) joysticks.triggers[joystick][slot] = level;
        sink.OnJoystickTrigger(joystick, slot, level);
      }
      break;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
      const int32_t joystick = event.jbutton.which;
      const int32_t button = event.jbutton.button;
      const bool pressed = event.jbutton.state == SDL_PRESSED;
      if (InJoystickTable(joystick, button, JoystickState::kButtons)) {
        joysticks.buttons[joystick][button] = pressed ? 1 : 0;
      }
      sink.OnJoystickButton(joystick, button, pressed);
      break;
    }
    default:
      break;
  }
}

}  // namespace

PointerButtonState& GetPointerButtonState() {
  static PointerButtonState state;
  return state;
}

JoystickState& GetJoystickState() {
  static JoystickState state;
  return state;
}

void DispatchEvent(ApplicationBase& app, const SDL_Event& event) {
  if (InputTarget* sink = app.GetInputSink()) DispatchToSink(*sink, event);
  if (event.type == SDL_QUIT) app.SetActive(false);
}

void PollEvents(ApplicationBase& app) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) DispatchEvent(app, event);
}

void RunLoopIteration(ApplicationBase& app) {
  PollEvents(app);
  gPreviousLoopNs = gCurrentLoopNs;
  gCurrentLoopNs = SteadyNowNs();
  if (InputTarget* sink = app.GetInputSink()) {
    sink->UpdateTouchHandlers();
    // Opening again only adds a reference; this is how joysticks attached at
    // run time start to deliver events.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) SDL_JoystickOpen(i);
  }
  app.RunFrame(static_cast<float>(static_cast<double>(gCurrentLoopNs - gPreviousLoopNs) * 1e-9));
}

int RunClient(int argc, char** argv) {
  if (SDL_Init(0) < 0) return 255;
  auto* app = new ClientApplication();
  ThreadPool::Get();
  SetApplication(app);
  gLoopApplication = app;

  InitParams params = InitParams::FromCommandLine(argc, argv);
  const bool initialised = app->Init(params);
  if (!initialised || app->startAborted) {
    // No shutdown sequence: the process ends here. A failed start is never
    // reported as success.
    const int status = app->exitCode != 0 ? app->exitCode : (initialised ? 0 : 1);
    return status;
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
  SDL_Quit();
  return status;
}

}  // namespace hlx
