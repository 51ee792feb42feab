// PanoramaCapture: the 360-degree capture the developer console's 360camera
// command switches on and off.
//
// Switching it on marks the renderer's panorama flag (and clears the
// process-wide PanoramaOff and the occlusion read-back switch), lengthens the main view's view distance to
// 25000, turns the refraction and ambient-occlusion defines off (the cube's
// faces are drawn without them), remembering which of the two were on, and
// starts the capture: a cube-map colour texture of six faces and a depth
// texture, their edge half the larger side of the scene's image (the
// forward target), attached to the capture's framebuffer. Switching it off
// gives the view distance its 17500 back, sets the read-back switch again,
// turns on again each define that was on before, and releases the cube, the depth texture and the
// framebuffer. The passes that draw the scene into the faces and read the
// flags are not part of this client, so the faces stay as allocated.
//
// Ownership: a member of the scene renderer, whose forward target it sizes
// by; the cube target (a device resource that follows window-size changes
// and device resets while on) is made at the first start. Threads: main
// thread, with the main context current.
#pragma once

#include <cstdint>
#include <memory>

#include "render/textures/CubeCaptureTarget.h"

namespace hlx {

class SceneRenderer;

// The process-wide mark for the scene's render passes (none reads it yet):
// false while a panorama capture runs.
extern bool PanoramaOff;

class PanoramaCapture final : public CubeCaptureSizeSource {
 public:
  static constexpr float kActiveViewDistance = 25000.0f;
  static constexpr float kViewDistance = 17500.0f;

  explicit PanoramaCapture(SceneRenderer& renderer) : renderer_(renderer) {}
  ~PanoramaCapture() override;
  PanoramaCapture(const PanoramaCapture&) = delete;
  PanoramaCapture& operator=(const PanoramaCapture&) = delete;

  // Switches the capture; answers the new active flag.
  bool Toggle();

  bool Active() const { return active_; }
  // The defines that were on when the capture started.
  bool RefractionWasOn() const { return refractionWasOn_; }
  bool SsaoWasOn() const { return ssaoWasOn_; }
  // Whether the cube, its depth texture and the framebuffer exist.
  bool Started() const { return started_; }
  // The cube's edge (0 before the first start).
  int32_t Size() const { return target_ ? target_->Size() : 0; }
  // The cube target (null before the first start).
  CubeCaptureTarget* Target() { return target_.get(); }

  const GlTexture* ReferenceTexture() const override;

 private:
  SceneRenderer& renderer_;
  std::unique_ptr<CubeCaptureTarget> target_;
  bool active_ = false;
  bool refractionWasOn_ = false;
  bool ssaoWasOn_ = false;
  bool started_ = false;
};

}  // namespace hlx
