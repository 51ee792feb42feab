// ProbeCapturePool: what the small six-view captures of scene objects share.
//
// The scene pass renders six 32 x 32 views around an object, one per cube
// face, side by side into a 192 x 32 strip, and reads the strip back to the
// CPU for the object's ambient lighting (AmbientProbeManager). The pool
// holds a unit sphere (CPU positions and normals, a vertex buffer and an
// index buffer), the capture target whose depth buffer every capture uses,
// and a free list of capture sets: read-back rings of one 192 x 32 RGBA8
// slot whose framebuffer borrows that depth buffer.
//
// TakeSet gives an object a set (keeping the one it holds while that is
// usable), ReturnSet takes it back when the object goes. Setup makes
// everything, at construction of the renderer and after every device reset;
// Release drops the GPU objects. A set an object still holds from before a
// reset is of the old set-up: its read-back ring remakes its own objects but
// not the depth buffer it shared with the old capture target, so the object
// is given a set of the new set-up when it next draws, and the old set is
// not taken back into the free list (the new set-up's nine are there).
//
// Ownership: the renderer owns the pool; a set belongs to the pool while it
// is on the free list and to its object while taken. Threads: main thread
// with the main context current.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/resources/GpuBuffer.h"
#include "scene/node/AmbientProbeManager.h"

namespace hlx {

class RenderTarget;

class ProbeCapturePool {
 public:
  static constexpr int32_t kSegments = 30;
  static constexpr int32_t kRings = 15;
  static constexpr int32_t kVertexCount = 2 + (kRings - 1) * kSegments;  // 422
  static constexpr int32_t kIndexCount = 6 * kSegments * (kRings - 1);   // 2520
  static constexpr int32_t kVertexBytes = 24;                            // position, normal
  static constexpr int32_t kFaceSize = 32;
  static constexpr int32_t kCaptureFormat = 16;  // GL_RGB8
  static constexpr int32_t kSetFormat = 7;       // GL_RGBA8
  static constexpr size_t kInitialSets = 9;

  ProbeCapturePool();
  ~ProbeCapturePool();
  ProbeCapturePool(const ProbeCapturePool&) = delete;
  ProbeCapturePool& operator=(const ProbeCapturePool&) = delete;

  // Sphere, capture target and the initial free sets; false when any of
  // them could not be made (what was made stays).
  bool Setup();
  // Drops every GPU object; free sets go with them.
  void Release();

  // A new capture set into `handle` (dropping what it held); false, with the
  // handle empty, when the read-back texture could not be made.
  bool CreateSet(std::shared_ptr<AmbientProbeCapture>& handle);
  // The set an object draws its capture into: the one it holds while that
  // is usable, else one from the free list (made again when its GPU objects
  // were released); false when none can be had this frame.
  bool TakeSet(std::shared_ptr<AmbientProbeCapture>& holder);
  // Takes the holder's set back into the free list and empties the holder.
  void ReturnSet(std::shared_ptr<AmbientProbeCapture>& holder);

  // The sphere's CPU data and its index list (three per triangle).
  const std::vector<float>& Positions() const { return positions_; }
  const std::vector<float>& Normals() const { return normals_; }
  const std::vector<uint32_t>& Indices() const { return indices_; }
  const std::vector<uint8_t>& VertexData() const { return vertexData_; }
  const VertexBuffer& SphereVertices() const { return sphereVertices_; }
  const IndexBuffer& SphereIndices() const { return sphereIndices_; }
  RenderTarget* CaptureTarget() const { return captureTarget_.get(); }
  size_t FreeSets() const { return freeSets_.size(); }

  // The sphere's geometry, without GL.
  static void BuildSphere(std::vector<float>& positions, std::vector<float>& normals, std::vector<uint32_t>& indices);

 private:
  // Has its GPU objects and was made by the current set-up.
  bool Usable(const AmbientProbeCapture* set) const;

  std::vector<uint8_t> vertexData_;
  VertexBuffer sphereVertices_;
  IndexBuffer sphereIndices_;
  std::vector<float> positions_;
  std::vector<float> normals_;
  std::vector<uint32_t> indices_;
  std::shared_ptr<RenderTarget> captureTarget_;
  std::vector<std::shared_ptr<AmbientProbeCapture>> freeSets_;
  uint32_t setup_ = 0;  // counts the set-ups; sets carry the one they were made by
};

}  // namespace hlx
