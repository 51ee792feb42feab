// The cache the local servers (tools/localgame) serve the whole client: the
// definition manager's archives with the test world's map squares
// (tools/defgen --manager --world-squares), written once per program into a
// scratch folder. Empty when the generator failed.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/CacheGen.h"

namespace hlx::test {

// Which test world the cache holds: the world as it plays, or its still
// variant (defgen --still-locations), whose animated locations play their
// animations in their rest pose. Every other byte of the two is the same.
// The crowded town (defgen --crowd, for tools/localgame --play crowd) has
// 5 x 5 squares laid out as the test world's round the player's, and the
// characters and body kits of the crowd.
enum class TestWorldMotion { kMoving, kStillLocations, kCrowdedTown };

namespace detail {

inline std::string GenerateLocalGameCache(const ScratchFolder& root, const char* options) {
  const std::string out = root.Path() + "/cache";
  const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                              "/tools/defgen/defgen.py cache --manager --world-squares" + options +
                              " --seed 3 --out " + out +
                              " --archives 1,2,3,5,8,10,12,13,14,16,17,18,19,20,21,22,23,24,25,26,27,28,29,40,41,"
                              "42,47,48,49,52,54,55,56,57 > " +
                              out + ".log 2>&1";
  return root.Path().empty() || std::system(command.c_str()) != 0 ? std::string() : out;
}

}  // namespace detail

inline const std::string& LocalGameCache(TestWorldMotion motion = TestWorldMotion::kMoving) {
  if (motion == TestWorldMotion::kCrowdedTown) {
    static ScratchFolder root;
    static const std::string dir = detail::GenerateLocalGameCache(root, " --crowd");
    return dir;
  }
  if (motion == TestWorldMotion::kStillLocations) {
    static ScratchFolder root;
    static const std::string dir = detail::GenerateLocalGameCache(root, " --still-locations");
    return dir;
  }
  static ScratchFolder root;
  static const std::string dir = detail::GenerateLocalGameCache(root, "");
  return dir;
}

}  // namespace hlx::test
