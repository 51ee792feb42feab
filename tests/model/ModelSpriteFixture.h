// Test-world models for the sprite tests: a model file of tools/defgen's
// generator built the way the client builds a model on the main thread,
// ready to draw on the test's GL context.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"
#include "model/sprite/ObjectSpriteTextures.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/support/CacheGen.h"

namespace hlx::test {

// The bytes of the generator's model `id` (written once per test process, in
// a folder of the process's own that goes with it: another checkout's run of
// the generator may write other models).
inline std::vector<uint8_t> GeneratedModelBytes(int32_t id) {
  static const ScratchFolder folder;
  const std::filesystem::path dir = folder.Path();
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

// The RGBA texels of a cell of the sprite page, row 0 first.
inline std::vector<uint8_t> CellTexels(const ObjectSpriteCell& cell) {
  std::vector<uint8_t> page(ObjectSpriteTextures::kPageSide * ObjectSpriteTextures::kPageSide * 4);
  glBindTexture(GL_TEXTURE_2D, cell.texture->name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, page.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  std::vector<uint8_t> texels;
  for (int32_t y = 0; y < cell.height; ++y) {
    const size_t row = static_cast<size_t>((cell.y + y) * ObjectSpriteTextures::kPageSide + cell.x) * 4;
    texels.insert(texels.end(), page.begin() + static_cast<std::ptrdiff_t>(row),
                  page.begin() + static_cast<std::ptrdiff_t>(row + cell.width * 4));
  }
  return texels;
}

}  // namespace hlx::test
