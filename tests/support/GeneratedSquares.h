// The test world's map squares as tools/defgen/mapgen.py writes them
// ("squares": one file per kind and square, and squares.json describing
// them), generated once per test program into a temporary folder that is
// removed when the program ends.
#pragma once

#include <json/json.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace hlx::test {

struct GeneratedSquares {
  GeneratedSquares() {
    dir = std::filesystem::temp_directory_path() / ("mapgen_squares_" + std::to_string(getpid()));
    const std::string command =
        std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/defgen/mapgen.py squares --out " + dir.string();
    if (std::system(command.c_str()) != 0) return;
    std::ifstream in(dir / "squares.json");
    Json::CharReaderBuilder builder;
    std::string errors;
    written = Json::parseFromStream(builder, in, &json, &errors);
  }
  ~GeneratedSquares() {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }
  GeneratedSquares(const GeneratedSquares&) = delete;
  GeneratedSquares& operator=(const GeneratedSquares&) = delete;

  // The bytes of one generated file, e.g. "terrain_50_50.dat" (empty when absent).
  std::vector<uint8_t> File(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir;
  Json::Value json;
  bool written = false;  // the generator ran and its description parsed
};

inline const GeneratedSquares& TestWorldSquares() {
  static const GeneratedSquares squares;
  return squares;
}

}  // namespace hlx::test
