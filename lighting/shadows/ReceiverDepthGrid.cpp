/*
 * Resets the raw grid, projects the depth samples into the cascade and lowers the cells they land
 * in, then spreads the result and records its minimum. Since raw cells start at 1.0 and can only
 * fall, samples may come in any order. The spreading must run last because it reads the finished
 * raw grid.
 */
#include "lighting/shadows/ReceiverDepthGrid.h"

#include <algorithm>
#include <cfloat>

namespace hlx {

void ReceiverDepthGridTask::Run() const {
  if (buffer == nullptr) return;
  ReceiverGridBuffer& out = *buffer;
  out.raw.fill(1.0f);

  // View space -> world -> cascade clip space, applied as one matrix.
  Matrix inverseView = cameraView;
  inverseView.Invert();
  Matrix toTarget;
  Matrix::Multiply(toTarget, inverseView, targetViewProjection);
  Matrix inverseProjection = cameraProjection;
  inverseProjection.Invert();

  if (depths != nullptr && width != 0 && height != 0) {
    const double columns = static_cast<double>(width);
    const double rows = static_cast<double>(height);
    for (uint32_t i = 0; i < height; ++i) {
      const float* row = depths + static_cast<uint64_t>(i) * width;
      const float clipY = static_cast<float>(2.0 * (1.0 - static_cast<double>(i) / rows) - 1.0);
      for (uint32_t j = 0; j < width; ++j) {
        // Stored depth runs in reverse: 0 becomes clip z 1 and 1 becomes clip z -1.
        const float d = row[j];
        const float clip[4] = {static_cast<float>(2.0 * static_cast<double>(j) / columns - 1.0), clipY,
                               1.0f - 2.0f * d, 1.0f};
        float view[4];
        inverseProjection.TransformVector4(clip, view);
        if (view[3] == 0.0f) continue;  // a sample at infinity reaches no cell
        const float reciprocal = 1.0f / view[3];
        for (float& v : view) v *= reciprocal;
        float target[4];
        toTarget.TransformVector4(view, target);
        // The coordinates are used without dividing by target[3], which relies on a cascade
        // projection that leaves w at 1, as an orthographic one does.
        const float x = target[0] * 0.5f + 0.5f;
        const float y = target[1] * 0.5f + 0.5f;
        const float z = target[2] * 0.5f + 0.5f;
        // Half-open ranges; the negated tests also drop NaN.
        if (!(x >= 0.0f && x < 1.0f && y >= 0.0f && y < 1.0f)) continue;
        const int32_t column = std::min(static_cast<int32_t>(32.0f * x), kReceiverGridColumns - 1);
        // Row 0 is the top, so y is flipped: 0.75 gives 4.5 and thus row 4, while y = 0 gives 18
        // and needs the clamp to 17.
        const int32_t cellRow = std::min(static_cast<int32_t>(18.0f * (1.0f - y)), kReceiverGridRows - 1);
        // A z below 0 gives a value above 1, which cannot lower a cell.
        const float value = z > 1.0f ? 0.0f : 1.0f - z;
        float& cell = out.raw[static_cast<size_t>(cellRow * kReceiverGridColumns + column)];
        if (value < cell) cell = value;
      }
    }
  }

  // Without a kernel size the spread runs with 0, which sets the filtered cells and the minimum to
  // 1.0.
  static const std::atomic<int32_t> kNoKernel{0};
  SpreadReceiverGrid(out, kernelSize != nullptr ? *kernelSize : kNoKernel);
}

void SpreadReceiverGrid(ReceiverGridBuffer& buffer, const std::atomic<int32_t>& kernelSize) {
  buffer.minimum = FLT_MAX;
  for (int32_t r = 0; r < kReceiverGridRows; ++r) {
    for (int32_t c = 0; c < kReceiverGridColumns; ++c) {
      const int32_t k = kernelSize.load(std::memory_order_relaxed);
      float value = 1.0f;
      if (k > 0) {
        const int32_t half = k / 2;
        const int32_t rowFirst = std::max(r - half, 0);
        // The end is exclusive and clipped to the grid: size 3 at row 0 covers rows 0 and 1, size
        // 4 at row 5 covers rows 3 to 6.
        const int32_t rowEnd = std::min(r - half + k, kReceiverGridRows);
        const int32_t columnFirst = std::max(c - half, 0);
        const int32_t columnEnd = std::min(c - half + k, kReceiverGridColumns);
        for (int32_t rr = rowFirst; rr < rowEnd; ++rr) {
          for (int32_t cc = columnFirst; cc < columnEnd; ++cc) {
            value = std::min(value, buffer.raw[static_cast<size_t>(rr * kReceiverGridColumns + cc)]);
          }
        }
      }
      buffer.filtered[static_cast<size_t>(r * kReceiverGridColumns + c)] = value;
      // Stored as it goes: a reader never sees a value below the final one.
      if (value < buffer.minimum) buffer.minimum = value;
    }
  }
}

}  // namespace hlx
