// ApplicationBase: the windowless application with default behaviour.
//
// First of the three application levels (ApplicationBase, Application,
// ClientApplication). Its virtual operations are the contract between the
// shell and the rest of the system; every one has a working default except
// Update. The process has one application object, reached through the
// process-wide pointer (GetApplication), which the entry point sets after the
// worker roles and the thread pool exist and clears after deleting it.
//
// The application owns its main-thread task queue (drained at the start of
// every frame) and its diagnostic sink, pushed on the process-wide sink chain
// for its lifetime. Main thread only, except RunOnMainThread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/InitParams.h"
#include "core/diag/DiagnosticSink.h"
#include "core/threads/MainThreadQueue.h"

namespace hlx {

class InputSink;
class Window;
class WindowHandle;

class ApplicationBase {
 public:
  using MainThreadTask = std::function<void(ApplicationBase&)>;

  ApplicationBase();
  virtual ~ApplicationBase();
  ApplicationBase(const ApplicationBase&) = delete;
  ApplicationBase& operator=(const ApplicationBase&) = delete;

  // The bodies below are this windowless level's own behaviour: no window,
  // no input sink, no audio and no frame state to keep; Init copies the
  // parameters and asks OnInit, which lets start-up go on. The window level
  // (Application) and the client override what they have.
  virtual void CreateWindow(const InitParams& params) {}
  virtual void DestroyWindow() {}
  virtual bool Init(const InitParams& params);
  virtual void Shutdown() {}
  virtual void RunFrame(float seconds);
  virtual void ResetFrameStatistics() {}
  virtual void SetActive(bool active) { running = active; }
  virtual InputSink* GetInputSink() { return nullptr; }
  virtual Window* GetWindow() const { return nullptr; }
  virtual void SetWindow(std::unique_ptr<Window>& window) {}
  virtual std::shared_ptr<WindowHandle> GetWindowHandle() const { return nullptr; }
  virtual void SetWindowHandle(std::shared_ptr<WindowHandle> handle) {}
  virtual void SetInitParams(const InitParams& params) { initParams = params; }
  virtual void ResetInputState() {}
  virtual void PauseAudio() {}
  virtual void ResumeAudio() {}
  virtual void SetBetweenTicksCallback(std::function<bool()> callback) {}
  virtual void SetFrameFlag(bool flag) {}
  virtual bool GetFrameFlag() const { return false; }
  virtual void SetSwapEnabled(bool enabled) {}
  virtual bool GetSwapEnabled() const { return true; }
  virtual bool OnInit(const InitParams& params) { return true; }
  virtual void Update() = 0;

  // Runs the task now on the main thread, else at the start of the next frame.
  void RunOnMainThread(MainThreadTask task) { mainQueue_.RunOnMainThread(*this, std::move(task)); }
  void DrainMainThreadQueue() { mainQueue_.DrainMainThreadQueue(*this); }

  bool startAborted = false;
  bool running = false;
  InitParams initParams;
  ApplicationDiagnosticSink diagnosticSink;
  int32_t exitCode = 0;

 private:
  MainThreadQueue<ApplicationBase> mainQueue_;
};

// The process-wide application pointer; null before start-up and after deletion.
ApplicationBase* GetApplication();
void SetApplication(ApplicationBase* application);
// Hands a task to the application's main thread; dropped when there is no application.
void RunOnMainThread(ApplicationBase::MainThreadTask task);

// On the first call only: records the calling thread as the main thread,
// names it "Main" and gives it its alternate signal stack.
void RegisterMainThread();

}  // namespace hlx
