// GroundUploads: the GL side of the grounds the world update builds: each
// finished ground's terrain meshes (one per level) and water mesh uploaded
// into vertex and index buffers, released again when the ground goes.
//
// Owns the buffers, keyed by the ground object they belong to. Main thread
// only (GL calls), with the main render context current; a ground without
// terrain uploads nothing.
#pragma once

#include <array>
#include <map>

#include "render/resources/GpuBuffer.h"
#include "world/update/World.h"

namespace hlx {

struct GroundBuffers {
  std::array<VertexBuffer, 4> levels{};
  VertexBuffer waterVertices{};
  IndexBuffer waterIndices{};
};

class GroundUploads final : public GroundListener {
 public:
  ~GroundUploads() override;
  void OnGroundBuilt(const MapSquareNode& node, const MapSquareGround& ground) override;
  void OnGroundReleased(const MapSquareGround& ground) override;
  const GroundBuffers* Find(const MapSquareGround& ground) const;

 private:
  static void Release(GroundBuffers& buffers);
  std::map<const MapSquareGround*, GroundBuffers> buffers_;
};

}  // namespace hlx
