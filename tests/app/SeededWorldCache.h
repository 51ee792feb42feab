// The local game's cache with the worlds of some seeds beside the test
// world (tools/defgen/defgen.py cache --seeded-worlds), written once per
// program into a scratch folder, and the generator's description of each
// seed's world (DIR/seeded_worlds.json: the region, crowd and roof packets
// as control lines, the crowd's tiles, the buildings, the cameras).
#pragma once

#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/CacheGen.h"

namespace hlx::test {

// The cache folder (empty when the generator failed) and its description.
inline std::string SeededWorldCache(const ScratchFolder& root, const std::vector<int>& seeds, Json::Value& worlds) {
  std::string list;
  for (int s : seeds) list += (list.empty() ? "" : ",") + std::to_string(s);
  const std::string out = root.Path() + "/cache";
  const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                              "/tools/defgen/defgen.py cache --manager --world-squares --seeded-worlds " + list +
                              " --seed 3 --out " + out +
                              " --archives 1,2,3,5,8,10,12,13,14,16,17,18,19,20,21,22,23,24,25,26,27,28,29,40,41,"
                              "42,47,48,49,52,54,55,56,57 > " +
                              out + ".log 2>&1";
  if (root.Path().empty() || std::system(command.c_str()) != 0) return std::string();
  std::ifstream in(out + "/seeded_worlds.json");
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!Json::parseFromStream(builder, in, &worlds, &errors)) return std::string();
  return out;
}

}  // namespace hlx::test
