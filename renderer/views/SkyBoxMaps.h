// SkyBoxMapView and the sky-box map step of SceneView::Render: every
// sky-box map view the renderer keeps gets a screen-sized "SkyBoxMap"
// target, cleared to its colour plus its brightness (or to nothing when its
// first texture is set) and filled by its own render operation through the
// forward pass, from the renderer's main camera. A map is made again only
// when the main viewport's size changes; volumetric scattering is off while
// the maps are drawn.
//
// The renderer owns the views (shared) and each view its map; the step
// borrows both. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "model/draw/DrawProgram.h"

namespace hlx {

class DrawQueueTable;
class EffectDefineSet;
class GlTexture;
class RenderTarget;
class SceneRenderer;

class SkyBoxMapView {
 public:
  virtual ~SkyBoxMapView() = default;
  // Files the sky box's draw records for `view` into `lists`.
  virtual void Render(DrawQueueTable& lists, SceneRenderer& renderer, RenderView& view, EffectDefineSet& defines) = 0;

  std::shared_ptr<GlTexture> textures[4];  // the first decides the clear colour
  float brightness = 0.0f;
  float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::shared_ptr<RenderTarget> map;  // "SkyBoxMap"
};

// The map's colour format code: the first render-target format the device
// can draw into of 6 (R11F_G11F_B10F), 3 (RGBA16F) and 1 (RGBA32F), else 16.
int32_t SkyBoxMapFormat();

// The step itself, for a main viewport of width x height.
void DrawSkyBoxMaps(SceneRenderer* renderer, EffectDefineSet& defines, int32_t width, int32_t height);

}  // namespace hlx
