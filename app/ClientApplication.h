// ClientApplication: the game client, last of the three application levels.
//
// The one application object of the process, built by the entry point. On
// top of Application it talks to the launcher (through a LauncherPort, owned
// here, when the command line names a launcher), opens the joysticks, answers
// close requests and, until the game tick exists, leaves the ticks-only mode
// on its first tick and clears the screen on every drawn frame.
//
// Main thread only, except OnWindowMoved, which SDL's event watch may call on
// the thread that pushes a window event; it only writes to the launcher.
#pragma once

#include <memory>

#include "app/Application.h"
#include "app/LauncherPort.h"

namespace hlx {

class ClientApplication : public Application {
 public:
  static constexpr const char* kLauncherArgument = "launcher";
  static constexpr float kJoysticksReadyProgress = 6.0f;
  static constexpr float kLauncherConnectedProgress = 3.0f;

  explicit ClientApplication(SteadyClock& clock);
  ClientApplication();
  ~ClientApplication() override;

  bool Init(const InitParams& params) override;
  void Shutdown() override;
  void SetActive(bool active) override;
  bool OnInit(const InitParams& params) override;
  void OnWindowMoved(Window& movedWindow) override;
  void Tick(bool lastOfFrame) override;
  void Draw(float seconds) override;

  bool InitJoysticks();
  // Shows the window and tells the launcher, once.
  void ShowWindow();
  LauncherPort* Launcher() const { return launcher_.get(); }

  bool activated = false;
  bool quitBeforeActivation = false;
  bool closeDeferred = false;
  InitParams clientParams;  // the copy OnInit keeps

 private:
  std::unique_ptr<LauncherPort> launcher_;
  bool windowShownReported_ = false;
};

}  // namespace hlx
