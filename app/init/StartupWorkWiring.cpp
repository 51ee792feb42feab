#include "app/init/StartupWorkWiring.h"

#include "app/ClientApplication.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/FrameRenderer.h"
#include "app/client/ClientObject.h"
#include "app/init/ClientInit.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "render/gl/RenderFrameClock.h"
#include "settings/GraphicsSettings.h"
#include "settings/SettingCallbacks.h"
#include "render/gl/RenderContext.h"

namespace hlx {

namespace {

uint32_t BenchmarkFrameCap(int32_t setting) {
  return setting >= ClientApplication::kFrameCapLimit || setting < 0 ? 0u : static_cast<uint32_t>(setting);
}

}  // namespace

void ApplicationBenchmarkHost::LiftFrameCaps() {
  app_.maxForegroundFps = 0;
  app_.maxBackgroundFps = 0;
}

void ApplicationBenchmarkHost::RestoreFrameCaps() {
  if (!app_.clientSettings.graphicsSettings) return;
  app_.maxForegroundFps = BenchmarkFrameCap(app_.clientSettings.graphicsSettings->Value(GraphicsSettingId::MaxForegroundFps));
  app_.maxBackgroundFps = BenchmarkFrameCap(app_.clientSettings.graphicsSettings->Value(GraphicsSettingId::MaxBackgroundFps));
}

void ApplicationBenchmarkHost::ClearStartupByte() {
  ClientMembers* members = app_.clientMembers.get();
  if (members != nullptr && members->clientObject) members->clientObject->startupByte = 0;
}

void ApplicationBenchmarkHost::AllowWorldLoading() {
  ClientMembers* members = app_.clientMembers.get();
  if (members != nullptr && members->world) members->world->loadingAllowed = true;
}

void ApplicationBenchmarkHost::SetSwapInterval(int32_t interval) {
  if (interval < 0) return;
  SettingCallbackTargets* targets = app_.bootSubsystems ? app_.bootSubsystems->SettingTargets() : nullptr;
  if (targets != nullptr) targets->SetSwapInterval(interval);
}

void ApplicationBenchmarkHost::StartShaderPreload() {
  if (SceneRenderer* renderer = ClientRenderer(app_)) renderer->programCache.preloadRequested = true;
}

bool StartClientGpuBenchmark(ClientApplication& app) {
  GpuBenchmark* benchmark = ClientGpuBenchmark(app);
  // The members' test source: the scene renderer's tests and target (none
  // until the renderer exists: a start then makes nothing and fails). It
  // outlives the benchmark, which keeps it for the device's events.
  GpuBenchmarkStarter* tests = app.clientMembers ? app.clientMembers->benchmarkTests.get() : nullptr;
  if (benchmark == nullptr || tests == nullptr) return false;
  return benchmark->Start(*tests);
}

void SuspendVSyncForClientBenchmark(ClientApplication& app) {
  GpuBenchmark* benchmark = ClientGpuBenchmark(app);
  SettingCallbackTargets* targets = app.bootSubsystems ? app.bootSubsystems->SettingTargets() : nullptr;
  if (benchmark != nullptr) {
    if (app.rendering.frameRenderer) {
      benchmark->swapInterval = app.rendering.frameRenderer->SwapInterval();
    } else if (app.clientSettings.graphicsSettings) {
      benchmark->swapInterval = app.clientSettings.graphicsSettings->Value(GraphicsSettingId::VSync);
    }
  }
  if (targets != nullptr) {
    targets->SetSwapInterval(0);
  } else if (RenderContext* main = app.MainContext()) {
    main->SetSwapInterval(0);
  }
}

GpuBenchmark* ClientGpuBenchmark(ClientApplication& app) {
  return app.clientMembers ? app.clientMembers->gpuBenchmark.get() : nullptr;
}

int32_t ClientTickGpuTests::State() const {
  const GpuBenchmark* benchmark = ClientGpuBenchmark(app_);
  if (benchmark == nullptr) return GpuBenchmark::kIdle;
  if (benchmark->State() != GpuBenchmark::kRunning) return benchmark->State();
  return benchmark->TestCount() > 0 ? GpuBenchmark::kRunning : GpuBenchmark::kIdle;
}

void UpdateFrameFlag(ClientApplication& app) {
  GpuBenchmark* benchmark = ClientGpuBenchmark(app);
  app.SetFrameFlag(benchmark != nullptr && benchmark->State() == GpuBenchmark::kRunning);
}

void RunBenchmarkStep(ClientApplication& app, float dt) {
  GpuBenchmark* benchmark = ClientGpuBenchmark(app);
  if (benchmark == nullptr) return;
  ApplicationBenchmarkHost host(app);
  benchmark->Step(host, dt);
}

void RunShaderPreloadStep(ClientApplication& app) {
  if (SceneRenderer* renderer = ClientRenderer(app)) renderer->programCache.PreloadFrameStep(RenderFrameClock::Seconds());
}

}  // namespace hlx
