/*
 * Connects the GPU benchmark and the shader preload to the frame. RunBenchmarkStep gives the
 * benchmark a host through which it can change frame caps, swap interval, world loading and the
 * preload request, while RunShaderPreloadStep advances the preload separately. Many of the parts
 * involved are made at different times, so the functions test for them and do nothing, or answer
 * false or idle, when one is absent.
 */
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

// Zero stands for no cap, as in LiftFrameCaps. Negative settings must be caught before the cast,
// which would turn -1 into 4294967295; 60 stays 60 if it is below the limit.
uint32_t BenchmarkFrameCap(int32_t setting) {
  return setting >= ClientApplication::kFrameCapLimit || setting < 0 ? 0u : static_cast<uint32_t>(setting);
}

SceneRenderer* StartupRenderer(const TickSubsystems& subsystems) {
  return subsystems.renderer ? subsystems.renderer->renderer.get() : nullptr;
}

}  // namespace

void ApplicationBenchmarkHost::LiftFrameCaps() {
  parts_.frameLoop.maxForegroundFps = 0;
  parts_.frameLoop.maxBackgroundFps = 0;
}

void ApplicationBenchmarkHost::RestoreFrameCaps() {
  // The caps are read from the settings and not remembered from before the run, so a change made
  // meanwhile takes effect here. Without settings the present caps stay.
  const GraphicsSettings* settings = parts_.settings.graphicsSettings.get();
  if (settings == nullptr) return;
  parts_.frameLoop.maxForegroundFps = BenchmarkFrameCap(settings->Value(GraphicsSettingId::MaxForegroundFps));
  parts_.frameLoop.maxBackgroundFps = BenchmarkFrameCap(settings->Value(GraphicsSettingId::MaxBackgroundFps));
}

void ApplicationBenchmarkHost::ClearStartupByte() {
  ClientMembers* members = parts_.members.get();
  if (members != nullptr && members->clientObject) members->clientObject->startupByte = 0;
}

void ApplicationBenchmarkHost::AllowWorldLoading() {
  ClientMembers* members = parts_.members.get();
  if (members != nullptr && members->world) members->world->loadingAllowed = true;
}

void ApplicationBenchmarkHost::SetSwapInterval(int32_t interval) {
  // A negative interval means no change.
  if (interval < 0) return;
  SettingCallbackTargets* targets = parts_.bootSubsystems ? parts_.bootSubsystems->SettingTargets() : nullptr;
  if (targets != nullptr) targets->SetSwapInterval(interval);
}

void ApplicationBenchmarkHost::StartShaderPreload() {
  // This only sets a flag. If the renderer does not exist yet, the request is not kept for later.
  if (SceneRenderer* renderer = StartupRenderer(parts_.subsystems)) renderer->programCache.preloadRequested = true;
}

bool StartClientGpuBenchmark(const std::unique_ptr<ClientMembers>& members) {
  GpuBenchmark* benchmark = ClientGpuBenchmark(members);
  // The members' test source: the scene renderer's tests and target (none
  // until the renderer exists: a start then makes nothing and fails). It
  // outlives the benchmark, which keeps it for the device's events.
  GpuBenchmarkStarter* tests = members ? members->benchmarkTests.get() : nullptr;
  if (benchmark == nullptr || tests == nullptr) return false;
  return benchmark->Start(*tests);
}

void SuspendVSyncForClientBenchmark(const StartupWorkParts& parts) {
  GpuBenchmark* benchmark = ClientGpuBenchmark(parts.members);
  SettingCallbackTargets* targets = parts.bootSubsystems ? parts.bootSubsystems->SettingTargets() : nullptr;
  // The interval has to be saved before it is set to 0 below, or the run would end by restoring 0.
  // The frame renderer's current value comes first, and the VSync setting serves only when there
  // is no frame renderer.
  if (benchmark != nullptr) {
    if (parts.rendering.frameRenderer) {
      benchmark->swapInterval = parts.rendering.frameRenderer->SwapInterval();
    } else if (parts.settings.graphicsSettings) {
      benchmark->swapInterval = parts.settings.graphicsSettings->Value(GraphicsSettingId::VSync);
    }
  }
  // The setting target is preferred; the main context is set directly only when there is no
  // target.
  if (targets != nullptr) {
    targets->SetSwapInterval(0);
  } else if (RenderContext* main = parts.frameLoop.MainContext()) {
    main->SetSwapInterval(0);
  }
}

GpuBenchmark* ClientGpuBenchmark(const std::unique_ptr<ClientMembers>& members) {
  return members ? members->gpuBenchmark.get() : nullptr;
}

int32_t ClientTickGpuTests::State() const {
  const GpuBenchmark* benchmark = ClientGpuBenchmark(members_);
  if (benchmark == nullptr) return GpuBenchmark::kIdle;
  // Idle and finished states pass through unchanged. A running benchmark counts as running here
  // only with at least one test; with none it reports idle, so the tick is not held back.
  if (benchmark->State() != GpuBenchmark::kRunning) return benchmark->State();
  return benchmark->TestCount() > 0 ? GpuBenchmark::kRunning : GpuBenchmark::kIdle;
}

void UpdateFrameFlag(Application& frameLoop, const std::unique_ptr<ClientMembers>& members) {
  GpuBenchmark* benchmark = ClientGpuBenchmark(members);
  // The flag is written on each call, so it also goes back to false when the run ends or there is
  // no benchmark.
  frameLoop.SetFrameFlag(benchmark != nullptr && benchmark->State() == GpuBenchmark::kRunning);
}

void RunBenchmarkStep(const StartupWorkParts& parts, float dt) {
  GpuBenchmark* benchmark = ClientGpuBenchmark(parts.members);
  if (benchmark == nullptr) return;
  // The host lives only for this step, so the benchmark must not keep a pointer to it.
  ApplicationBenchmarkHost host(parts);
  benchmark->Step(host, dt);
}

void RunShaderPreloadStep(const TickSubsystems& subsystems) {
  SceneRenderer* renderer = StartupRenderer(subsystems);
  // The cache is called whether or not a preload was requested; that decision is left to
  // PreloadFrameStep.
  if (renderer != nullptr) renderer->programCache.PreloadFrameStep(RenderFrameClock::Seconds());
}

}  // namespace hlx
