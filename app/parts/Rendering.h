// ClientRendering: what draws the client's frames outside the scene renderer,
// one of the parts the client application is made of.
//
// Owns the settings' render targets (the frame renderer), the renderer's
// materials and texture manager, the one 2-D renderer with its font, and the
// loading frame's text. Made at the renderer's boot stage and later, in the
// order declared; they go in the reverse order (the shutdown stops the asset
// workers before the material context goes). Main thread only.
#pragma once

#include <memory>

namespace hlx {

class ClientMaterialContext;
class FrameRenderer;
class Interface2D;
class LoadingText;

struct ClientRendering {
  std::unique_ptr<FrameRenderer> frameRenderer;  // the settings' render targets
  std::unique_ptr<ClientMaterialContext> materialContext;  // the renderer's materials and texture manager
  std::unique_ptr<Interface2D> interface2D;  // the one 2-D renderer and font: loading text, console
  std::unique_ptr<LoadingText> loadingText;  // the loading frame's message and figure
  bool loadingTextShown = false;  // the loading frame has drawn its text once
};

}  // namespace hlx
