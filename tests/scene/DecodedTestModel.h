// A model of the test world's generator (tools/defgen/modelgen.py), decoded
// with its bounds: enough to pick it without GL.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"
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

}  // namespace hlx::test
