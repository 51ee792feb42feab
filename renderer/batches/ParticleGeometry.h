// ParticleGeometry: what every particle draw shares. The staging array
// (room for 2,048 quads), the quad index buffer (16-bit, six indices per
// quad) and the vertex layout are the scene renderer's batch draw
// resources; the geometry adds the stream of vertex buffers the quads are
// uploaded through and the two texture units of the particle atlas and its
// settings texture.
//
// A particle becomes four 32-byte vertices (WriteParticleQuad): position,
// size x sqrt(2) twice, the colour bytes in reverse order, the emitter's
// settings slot with a rotation code per corner, and the corner's (u, v).
//
// Owned by the scene renderer, which owns the shared resources for longer.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "anim/ParticleEmitter.h"
#include "render/batch/BatchDrawResources.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "text/StreamBufferList.h"

namespace hlx {

class ParticleGeometry {
 public:
  static constexpr uint32_t kStagingQuads = 2048;
  static constexpr uint32_t kVertexBytes = 32;
  static constexpr uint32_t kQuadBytes = 4 * kVertexBytes;
  // Quads a draw takes at most before it flushes.
  static constexpr uint32_t kFlushQuads = 2047;

  explicit ParticleGeometry(BatchDrawResources& shared);
  ParticleGeometry(const ParticleGeometry&) = delete;
  ParticleGeometry& operator=(const ParticleGeometry&) = delete;

  const VertexLayout& Layout() const { return *shared_.batchLayout; }
  uint8_t* Staging() { return reinterpret_cast<uint8_t*>(shared_.staging.get()); }
  // Copies the first `quads` quads of the staging array into the next block
  // of the stream; the block, or null when GL gave no buffer.
  const IndexBuffer* Upload(uint32_t quads);
  // Once per frame: blocks the GPU is done with go back to the pool.
  void Age() { stream_.Age(); }
  void Release() { stream_.ReleaseAll(); }

  // The shared quad index buffer once it holds indices (null: nothing can be drawn).
  const IndexBuffer* quadIndices = nullptr;
  int32_t atlasUnit = -1;     // -1: no atlas binding
  int32_t settingsUnit = -1;
  uint64_t drawCount = 0;     // draws issued since construction

 private:
  BatchDrawResources& shared_;
  StreamBufferList stream_{kGlArrayBuffer};
};

// The particle vertex layout of the batch draw resources: one for the
// process, filled (and registered) again by every renderer that sets up or
// re-creates its GPU objects, since releasing them empties it.
VertexLayout& ParticleVertexLayout();
void FillParticleVertexLayout(VertexLayout& layout);

// The rotation code of a corner: angle x 256 / 2 pi plus the corner's
// offset, truncated toward zero, low 8 bits.
uint8_t ParticleRotationCode(float angle, uint32_t corner);
// Writes the four vertices of one particle (128 bytes).
void WriteParticleQuad(uint8_t* out, const Particle& particle, uint16_t settingsSlot);

}  // namespace hlx
