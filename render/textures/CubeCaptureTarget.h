// CubeCaptureTarget: lets a pass render into the six faces of a cube map.
//
// It pairs a cube-map colour texture that belongs to another object (the
// cube holder, shared) with a depth texture of its own and a render target
// whose framebuffer attaches both. The edge length follows a reference
// texture: half its larger side, so the cube shrinks and grows with it.
// As a device resource it drops its GL objects when the device goes and
// builds them again, at the size of that moment, when it is back or asked to
// rebuild; nothing is created while `enabled` is clear.
//
// A face is selected with RenderTarget::AttachCubeFace on Target().
// Ownership: the reference source must outlive the object; the cube texture
// is shared with its holder. Threads: main thread, where GL calls run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/resources/DeviceResource.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

// Whatever owns the texture the cube's size follows.
class CubeCaptureSizeSource {
 public:
  virtual ~CubeCaptureSizeSource() = default;
  // The texture of the moment; null gives an edge of 0.
  virtual const GlTexture* ReferenceTexture() const = 0;
};

class CubeCaptureTarget : public DeviceResource {
 public:
  static constexpr int32_t kCubeFormat = 6;    // GL_R11F_G11F_B10F
  static constexpr int32_t kDepthFormat = 12;  // GL_DEPTH_COMPONENT32

  CubeCaptureTarget(const CubeCaptureSizeSource& source, std::shared_ptr<GlTextureCube> cube, int32_t category = 0);
  ~CubeCaptureTarget() override;

  // Builds the cube's storage, the depth texture and the framebuffer; false
  // when an allocation failed, the edge is 0 or no GL context is current.
  bool Create();
  // Releases the cube's storage, the depth texture and the framebuffer.
  void ReleaseAll();
  // size = max(width, height) / 2 of the reference texture.
  void UpdateSize();

  void ReleaseGpuObjects() override { ReleaseAll(); }
  void OnDeviceReset(int32_t phase) override;
  void Rebuild(const WindowSizeEvent* event) override;

  void SetEnabled(bool on) { enabled_ = on; }
  bool Enabled() const { return enabled_; }
  int32_t Size() const { return size_; }
  RenderTarget& Target() { return *renderTarget_; }
  GlTextureCube& Cube() { return *cube_; }
  GlTexture2D& Depth() { return depthTexture_; }

 private:
  const CubeCaptureSizeSource& source_;
  std::shared_ptr<GlTextureCube> cube_;
  GlTexture2D depthTexture_;
  std::shared_ptr<RenderTarget> renderTarget_;
  std::vector<GlTexture*> colourTextures_;
  bool enabled_ = false;
  int32_t size_ = 0;
};

}  // namespace hlx
