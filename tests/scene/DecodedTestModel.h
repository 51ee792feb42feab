// A model of the test world's generator (tools/defgen/modelgen.py), decoded
// with its bounds: enough to pick it without GL; and the front view the
// picking tests look at it through, and a pick at a pointer spot.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"
#include "scene/picking/PointerPicking.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/model/ModelSpriteFixture.h"

namespace hlx::test {

inline SharedRef<RenderModel> DecodedTestModel(int32_t id) {
  ByteBuffer buffer;
  ModelFileWriter::Fill(buffer, GeneratedModelBytes(id));
  SharedRef<RenderModel> model = MakeShared<RenderModel>();
  EXPECT_TRUE(model->Decode(buffer));
  model->ComputeBounds();
  return model;
}

// Seen from the front without perspective over a 512 x 512 view: world x
// and y of -512..512 fill the view, so one pixel is two world units and
// the world's origin is pixel (256, 256).
inline PickFrame FrontViewPickFrame() {
  PickFrame f;
  f.projection.At(0, 0) = 1.0f / 512.0f;
  f.projection.At(1, 1) = 1.0f / 512.0f;
  f.projection.At(2, 2) = 0.0f;
  f.viewProjection = f.projection;
  f.width = 512;
  f.height = 512;
  return f;
}

// A pick over all of a frame's candidates with the pointer at x, y (window
// pixels from the view's bottom left).
inline PickTask PointerPickOver(const PickFrame& frame, int32_t x, int32_t y) {
  PickTask task;
  task.candidates = &frame.candidates;
  task.end = frame.candidates.size();
  task.pointerX = x;
  task.pointerY = y;
  return task;
}

}  // namespace hlx::test
