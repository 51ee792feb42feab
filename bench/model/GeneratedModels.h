// The test world's model files from the generator (tools/defgen/modelgen.py),
// written once per run into a temporary folder; a file that does not decode
// (the generator's malformed one) is left out. Shared by the model
// benchmarks of this program.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "model/RenderModel.h"

namespace hlx::bench {

struct GeneratedModels {
  std::vector<std::vector<uint8_t>> files;
  uint64_t triangles = 0;  // of every kept file's first index list
  uint64_t bytes = 0;
};

inline const GeneratedModels& TestWorldModels() {
  static const GeneratedModels models = [] {
    GeneratedModels result;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "hlx_model_bench";
    const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                                "/tools/defgen/modelgen.py models --out " + dir.string() + " >/dev/null";
    if (std::system(command.c_str()) != 0) return result;
    for (int id = 1; id <= 16; ++id) {
      std::ifstream in(dir / ("model_" + std::to_string(id) + ".dat"), std::ios::binary);
      if (!in) continue;
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      ByteBuffer buffer;
      buffer.Resize(bytes.size());
      buffer.WriteBytes(bytes.data(), bytes.size());
      buffer.SetPosition(0);
      RenderModel model;
      if (!model.Decode(buffer)) continue;
      for (const MeshHandle& mesh : model.meshes) result.triangles += mesh->geometry->indexLists[0].size() / 3;
      result.bytes += bytes.size();
      result.files.push_back(std::move(bytes));
    }
    return result;
  }();
  return models;
}

}  // namespace hlx::bench
