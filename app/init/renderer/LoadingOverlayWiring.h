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

#include <memory>

#include "app/tick/LoadingOverlay.h"

namespace hlx {

class ClientState;
class InterfaceTreeRoot;
struct ClientMembers;
struct ClientRendering;
struct TickSubsystems;

// The sources over the tick subsystems (the world's target area, the scene
// renderer), the client init's objects (the world's percentage, the preload
// list, the benchmark) and the client state, which outlive them.
class ApplicationLoadingSources final : public LoadingProgressSources {
 public:
  ApplicationLoadingSources(const TickSubsystems& subsystems, const std::unique_ptr<ClientMembers>& members,
                            const ClientState& clientState)
      : subsystems_(subsystems), members_(members), clientState_(clientState) {}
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
  const TickSubsystems& subsystems_;
  const std::unique_ptr<ClientMembers>& members_;
  const ClientState& clientState_;
};

// What the frame's loading steps read of the client (parts of the
// application, which outlive the call): the client init's objects (the
// overlay and the sources' objects), the rendering part's loading text, the
// tick subsystems, the client state and the interface runtime's tree (set
// once the runtime is made; none means no top-level interface).
struct LoadingOverlayParts {
  const std::unique_ptr<ClientMembers>& members;
  const ClientRendering& rendering;
  const TickSubsystems& subsystems;
  const ClientState& clientState;
  const InterfaceTreeRoot* const& interfaceTree;
};

// The overlay of the client init (null before it), from the application or
// from the client init's objects.
LoadingOverlay* ClientLoadingOverlay(const std::unique_ptr<ClientMembers>& members);
// The loading screen's end (before the benchmark step of the frame).
void EndLoadingScreenStep(const LoadingOverlayParts& parts);
// The producers of the loading message (after the benchmark step).
void UpdateLoadingMessages(const LoadingOverlayParts& parts);
// Both, in that order.
void UpdateLoadingOverlay(const LoadingOverlayParts& parts);
// Takes the overlay of the client init's objects off the loading text and
// the client state, then destroys it.
void ReleaseLoadingOverlay(const std::unique_ptr<ClientMembers>& members, const ClientRendering& rendering);

}  // namespace hlx
