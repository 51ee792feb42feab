// The test world's cache for the client's world services: the definition
// manager's archives (tools/defgen --manager) with the map squares of
// tools/defgen/mapgen.py in archive 5, location definitions for the ids the
// squares place, their ground tile definitions (empty underlays, overlays
// with their colours) and the models of tools/defgen/modelgen.py in
// archive 47; and the region rebuild
// that enters it around squares (50, 50) and (51, 50).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/definitions/DefinitionsFixture.h"
#include "world/update/World.h"

namespace hlx::test {

// The locations are mapgen's (world_location_definitions): 102 (the scenery
// of type 10 placed at (12, 30)) is animated, so it stands on its own, and
// is fitted to the ground (mode 2); 104 (model 4, at (44, 32)) is merged
// and carries a particle emitter.
inline constexpr const char* kWorldCacheScript = R"PY(
import os, sys
tools = sys.argv[1]
sys.path.insert(0, tools)
sys.path.insert(0, os.path.join(tools, "defgen"))
import defgen, worldkinds, mapgen, modelgen
from cachegen import cache as cachegen_cache
from worldkinds import smart32

def u8(v): return bytes([v & 0xFF])

expected, content = worldkinds.with_world_archives(defgen.build_manager(3), 3)

def put(archive, group, files): worldkinds.put_files(content, archive, group, files)

put(16, 0, mapgen.world_location_definitions())
put(2, 1, {0: b"\x00", 1: b"\x00"})
put(2, 4, dict((o["id"], mapgen.overlay_file(o)) for o in mapgen.OVERLAYS))
squares = []
for (sx, sy) in mapgen.SQUARES:
    terrain, placed, volumes, _ = mapgen.world_square(sx, sy)
    lights, _ = mapgen.world_lights(sx, sy)
    squares.append((sx | (sy << 7), [(0, placed), (5, terrain), (7, lights), (8, volumes)]))
content[5] = sorted(squares)
content[47] = sorted((i, [(0, modelgen.model_file(m))]) for i, m in modelgen.test_world_models().items()
                     if not m.get("malformed"))
archives = sorted(set(defgen.MANAGER_ARCHIVES) | {5, 47})
opts = cachegen_cache.Options(seed=3, archives=archives, content=content, groups=(1, 3), files=(1, 3),
                              file_size=(0, 200), compression="gzip", index_compression="none", digests=True,
                              group_names=defgen.MANAGER_GROUP_NAMES)
cachegen_cache.generate(sys.argv[2], opts)
)PY";

// `extra`: Python run after the content is made and before the cache is
// written (it may change `content`).
inline std::string MakeWorldLocationCache(const std::string& root, const std::string& extra = {}) {
  const std::string script = root + "/world_cache.py";
  std::string text = kWorldCacheScript;
  const std::string::size_type at = text.find("archives = sorted(");
  if (!extra.empty() && at != std::string::npos) text.insert(at, extra + "\n");
  std::ofstream(script) << text;
  const std::string dir = root + "/world";
  const std::string command = std::string(HLX_PYTHON) + " " + script + " " + HLX_SOURCE_DIR + "/tools " + dir + " > " +
                              root + "/world_cache.log 2>&1";
  return std::system(command.c_str()) == 0 ? dir : std::string();
}

// The test world's cache written to a scratch folder, served by the local
// update server, and a definition session on it. Start says why it could not.
struct TestWorldSession {
  ScratchFolder root;
  UpdateServer server;
  std::unique_ptr<DefinitionSession> session;

  ::testing::AssertionResult Start(const std::string& extra = {}) {
    const std::string dir = MakeWorldLocationCache(root.Path(), extra);
    if (dir.empty()) return ::testing::AssertionFailure() << "the test-world cache could not be written";
    if (!server.Start(dir)) return ::testing::AssertionFailure() << "the update server did not start";
    session = std::make_unique<DefinitionSession>(server, "", true);
    return ::testing::AssertionSuccess();
  }
};

inline RegionRebuild WorldLocationRegion() {
  RegionRebuild region;
  region.baseChunkX = 48 * 8;
  region.baseChunkY = 48 * 8;
  for (int32_t level = 0; level < 4; ++level) {
    region.chunkGrid[level].assign(6 * 8, std::vector<int32_t>(5 * 8, -1));
    for (int32_t i = 0; i < 6 * 8; ++i) {
      for (int32_t j = 0; j < 5 * 8; ++j) {
        const int32_t chunkX = 48 * 8 + i, chunkY = 48 * 8 + j;
        if (chunkY >> 3 != 50 || (chunkX >> 3 != 50 && chunkX >> 3 != 51)) continue;
        region.chunkGrid[level][i][j] = (level << 24) | (chunkX << 14) | (chunkY << 3);
      }
    }
  }
  return region;
}

}  // namespace hlx::test
