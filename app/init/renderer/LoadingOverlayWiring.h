// Owns: nothing; the overlay is held by ClientMembers.
// Binds: the world, renderer preload, benchmark and icon preload as the overlay's progress sources.
// Order: the overlay is made in the client init's step 3; the frame runs these steps before the loading text.
//
// The loading overlay in the running client: the progress sources the
// overlay's producers read, taken from the subsystems that exist, and the
// two per-frame steps (the end of the loading screen, then the producers)
// that the frame runs before the loading text is drawn.
//
// Sources: the world's preloading (a target area being prepared, with the
// world's loading percentage), the scene renderer's program preload and the
// start-up GPU benchmark, and the asset preload list's icon pre-draw while
// in the game. The end of the world's preloading saves the renderer's
// program preload list.
// The scene counts as loaded once the world has built the area around the
// player (100 %).
//
// Main thread; the overlay is owned by the client init's members.
#pragma once

#include "app/tick/LoadingOverlay.h"

namespace hlx {

class ClientApplication;

class ApplicationLoadingSources final : public LoadingProgressSources {
 public:
  explicit ApplicationLoadingSources(ClientApplication& app) : app_(app) {}
  bool WorldLoading(int32_t& percent) override;
  // Writes the scene renderer's program preload list to its store.
  void SaveShaderPreloadList() override;
  void LoadShaderPreloadList() override;
  // The asset preload list's pre-draw, in the game until it is done.
  bool IconPreloading(uint32_t& percent) override;
  // The scene renderer's program preload while it runs.
  bool ShaderPreloading(int32_t& index, int32_t& length) override;
  bool BenchmarkRunning(int32_t& tests, int32_t& queued) override;

 private:
  ClientApplication& app_;
};

// The overlay of the client init (null before it).
LoadingOverlay* ClientLoadingOverlay(ClientApplication& app);
// The loading screen's end (before the benchmark step of the frame).
void EndLoadingScreenStep(ClientApplication& app);
// The producers of the loading message (after the benchmark step).
void UpdateLoadingMessages(ClientApplication& app);
// Both, in that order.
void UpdateLoadingOverlay(ClientApplication& app);
// Takes the overlay off the loading text and the client state, then destroys it.
void ReleaseLoadingOverlay(ClientApplication& app);

}  // namespace hlx
