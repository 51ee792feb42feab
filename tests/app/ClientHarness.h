// ClientHarness: what the application's tests may look at inside a running
// ClientApplication. The application keeps its parts private; a test reads
// and sets them through this one header, which names each part it may reach,
// so that what the tests depend on stands in one list.
//
// The lookups below take the whole application as the tests hold it; the
// client's own wiring is handed the parts it reads instead.
#pragma once

#include "app/ClientApplication.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"

namespace hlx {

// The client's scene renderer, its holder and the loading overlay (null
// while they are not made).
inline SceneRenderer* ClientRenderer(ClientApplication& app) { return ClientRenderer(app.subsystems); }
inline ClientSceneRenderer* ClientSceneEntry(ClientApplication& app) { return ClientSceneEntry(app.subsystems); }
inline LoadingOverlay* ClientLoadingOverlay(ClientApplication& app) { return ClientLoadingOverlay(app.clientMembers); }

}  // namespace hlx
