// The entry point's event loop and the joystick state it keeps.
//
// Every loop iteration drains all pending SDL events into the application's
// input sink, updates the touch handlers, opens newly attached joysticks and
// runs one frame. This is the only place where SDL events are read. The
// joystick state is a plain process-wide record written by the main thread
// only (here) and read by the debug camera.
#pragma once

#include <cstdint>

union SDL_Event;

namespace hlx {

class Application;

struct JoystickState {
  static constexpr int kJoysticks = 4;
  static constexpr int kAxes = 4;
  static constexpr int kTriggers = 2;
  static constexpr int kButtons = 16;
  int16_t axes[kJoysticks][kAxes] = {};
  uint8_t triggers[kJoysticks][kTriggers] = {};
  uint8_t buttons[kJoysticks][kButtons] = {};
};

// Indexes beyond the table are not stored (the listeners still hear them).
JoystickState& GetJoystickState();

// Routes one event to the application's input sink; a quit event then
// becomes a close request.
void DispatchEvent(Application& app, const SDL_Event& event);
// Every pending event, then nothing blocks.
void PollEvents(Application& app);
// One iteration of the loop: events, loop timing, touch handlers and
// joysticks, then the frame.
void RunLoopIteration(Application& app);

// The process status when the start ends before the loop: the application's
// exit code when it set one, else 0 for a start that went through or was
// closed on request (the user or the launcher), 1 for a failed start.
int StartExitStatus(bool initialised, bool closeRequested, int32_t exitCode);

// The whole program: start-up, the loop while the application runs, shutdown.
// Answers the process status (255 when SDL cannot start).
int RunClient(int argc, char** argv);

}  // namespace hlx
