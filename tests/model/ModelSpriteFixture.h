// Test-world models for the sprite tests: a model file of tools/defgen's
// generator built the way the client builds a model on the main thread,
// ready to draw on the test's GL context.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"
#include "tests/model/ModelFileWriter.h"

namespace hlx::test {

// The bytes of the generator's model `id` (written once per directory).
inline std::vector<uint8_t> GeneratedModelBytes(int32_t id) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "modelgen_sprites";
  if (!std::filesystem::exists(dir / "model_1.dat")) {
    const std::string command =
        std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/defgen/modelgen.py models --out " + dir.string();
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::ifstream in(dir / ("model_" + std::to_string(id) + ".dat"), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Decoded and built to stage 4 with its buffers uploaded (GL context current).
inline SharedRef<RenderModel> BuildGeneratedModel(int32_t id) {
  ByteBuffer buffer;
  ModelFileWriter::Fill(buffer, GeneratedModelBytes(id));
  SharedRef<RenderModel> model = MakeShared<RenderModel>();
  EXPECT_TRUE(model->Decode(buffer));
  MaterialTable table;
  table.defaultEntry.valid = 1;
  model->ScaleLightness(128);
  model->ResolveMaterials(table);
  model->SortMeshes(nullptr);
  for (MeshHandle& mesh : model->meshes) mesh->ApplyMaterialColours({});
  model->SetMeshFlag(0);
  model->ComputeBounds();
  model->ComputeBoneCentres();
  model->QuantisePositions();
  model->FinishBuild();
  EXPECT_EQ(model->buildStage, 4);
  return model;
}

}  // namespace hlx::test
