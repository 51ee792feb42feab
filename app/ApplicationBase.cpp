/*
 * Publishes the one application object through an atomic pointer and gives the windowless level
 * its start-up and frame steps. Free-standing RunOnMainThread reaches the object through that
 * pointer, and RunFrame drains the queued tasks before Update.
 */
#include "app/ApplicationBase.h"

#include <atomic>

#include "core/crash/AltSignalStack.h"
#include "core/threads/ThreadIdentity.h"

namespace hlx {
namespace {

// Written by the main thread before other threads may post, read by any thread.
std::atomic<ApplicationBase*> gApplication{nullptr};

}  // namespace

// Acquire pairs with the release store below: a thread that sees the pointer also sees the writes
// made before it was set.
ApplicationBase* GetApplication() { return gApplication.load(std::memory_order_acquire); }
void SetApplication(ApplicationBase* application) {
  gApplication.store(application, std::memory_order_release);
}

void RunOnMainThread(ApplicationBase::MainThreadTask task) {
  ApplicationBase* application = GetApplication();
  if (application != nullptr) application->RunOnMainThread(std::move(task));
}

void RegisterMainThread() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RecordMainThread();
  SetCurrentThreadName("Main");
  EnsureAltSignalStack();
}

ApplicationBase::ApplicationBase() {
  diagnosticSink.logger = &InitProcessLogger();
  // The logger is set first because the push makes the sink reachable process-wide.
  PushDiagnosticSink(diagnosticSink);
}

ApplicationBase::~ApplicationBase() { PopDiagnosticSink(diagnosticSink); }

bool ApplicationBase::Init(const InitParams& params) {
  SetInitParams(params);
  return OnInit(params);
}

void ApplicationBase::RunFrame(float seconds) {
  RegisterMainThread();
  DrainMainThreadQueue();
  Update();
}

}  // namespace hlx
