// ReceiverDepthGridTask: the coarse picture of where visible surfaces lie in
// a shadow cascade, built on a worker from the occlusion pass's depth
// read-back.
//
// Every read-back sample is carried back into the main camera's view space
// (inverse projection), on into world space (inverse view) and through the
// cascade's view-projection; the cell of a 32 x 18 grid over the cascade
// region keeps the smallest 1 - depth of the samples that land in it (1.0
// where nothing lands, 0 where a sample lies beyond the far plane). The raw
// grid is then spread by a square kernel (minimum over the neighbourhood) and
// the smallest spread value recorded. A shadow caster whose light-space depth
// lies beyond every receiver under it cannot shadow anything visible.
//
// The task copies its matrices and sizes; it borrows the read-back samples
// (which the occlusion pass does not overwrite while they are fresh), the
// grid buffer it fills and the kernel size, which the owner may change on the
// main thread (read atomically, once per output cell). It writes only its
// own buffer. No allocation.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/math/Matrix.h"

namespace hlx {

inline constexpr int32_t kReceiverGridColumns = 32;
inline constexpr int32_t kReceiverGridRows = 18;
inline constexpr int32_t kReceiverGridCells = kReceiverGridColumns * kReceiverGridRows;

struct ReceiverGridBuffer {
  std::array<float, kReceiverGridCells> raw{};       // row-major, row 0 at the top
  std::array<float, kReceiverGridCells> filtered{};  // what the draw step tests against
  float minimum = 0.0f;                              // smallest filtered value
};

struct ReceiverDepthGridTask {
  uint32_t width = 0;   // read-back samples per row
  uint32_t height = 0;  // read-back rows
  uint32_t bufferIndex = 0;
  Matrix targetViewProjection;  // the cascade view the grid is laid over
  Matrix cameraView;            // the main camera when the samples were taken
  Matrix cameraProjection;
  const float* depths = nullptr;  // width x height, row 0 first, each in 0 .. 1
  ReceiverGridBuffer* buffer = nullptr;
  const std::atomic<int32_t>* kernelSize = nullptr;

  // Fills the buffer's raw grid, filtered grid and minimum. A task without a
  // buffer does nothing; one without samples leaves the raw grid at 1.0.
  void Run() const;
};

// The spreading step alone: filtered cell (c, r) is the minimum of 1.0 and
// the raw cells with column in [c - k/2, c - k/2 + k) and row in
// [r - k/2, r - k/2 + k) inside the grid; k <= 0 gives 1.0 everywhere.
void SpreadReceiverGrid(ReceiverGridBuffer& buffer, const std::atomic<int32_t>& kernelSize);

}  // namespace hlx
