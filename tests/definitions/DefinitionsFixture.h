// Test support of the definition stores: a cache folder written by
// tools/defgen (definition files from the kinds' opcode tables, with the
// fields each id must decode to), served by the local update server into a
// real cache manager whose disk store is SQLite in a scratch folder.
#pragma once

#include <json/json.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "cache/CacheManager.h"
#include "cache/CacheStore.h"
#include "cache/Vs5UpdateLink.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/threads/WorkerRegistry.h"
#include "definitions/types/EnvironmentDefinition.h"
#include "tests/cache/vs5_fixture.h"
#include "tests/support/CacheSession.h"

namespace hlx::test {

// The generated definitions cache, made once per test program.
struct DefinitionCacheFolder {
  std::string dir;
  Json::Value expected;  // definitions.json

  const Json::Value& Kind(const char* name) const { return expected[name]; }
};

inline DefinitionCacheFolder MakeDefinitionsCache(const std::string& dir, const std::string& options) {
  DefinitionCacheFolder made;
  const std::string command = std::string(HLX_PYTHON) + " " + ToolPath("defgen/defgen.py") + " cache --out " + dir + " " +
                              options + " > " + dir + ".log 2>&1";
  if (std::system(command.c_str()) == 0) {
    made.dir = dir;
    made.expected = ReadJson(dir + "/definitions.json");
  }
  return made;
}

// Files of the world kinds (tools/defgen world-streams) in `dir`; the manifest
// streams.json (kind, name, file, fields, opcodes), or null when the
// generator failed.
inline Json::Value MakeWorldStreams(const std::string& dir, int seed) {
  const std::string command = std::string(HLX_PYTHON) + " " + ToolPath("defgen/defgen.py") + " world-streams --seed " +
                              std::to_string(seed) + " --out " + dir + " > " + dir + ".log 2>&1";
  if (std::system(command.c_str()) != 0) return Json::Value();
  return ReadJson(dir + "/streams.json");
}

// A cache of the manager's archives and the model archive (47) with the
// world kinds' files, plus what `files` adds: Python lines that call
// put(archive, group, {file: bytes}) with the world kinds' helpers (struct,
// smart32, fixed, text, worldkinds) at hand. Written in `root` as
// `name`.py, into root/`name`; the folder, or "" when the generator failed.
inline std::string MakeWorldCacheWithFiles(const std::string& root, const std::string& name, const std::string& files) {
  static constexpr const char* kHead = R"PY(
import os, struct, sys
tools = sys.argv[1]
sys.path.insert(0, tools)
sys.path.insert(0, os.path.join(tools, "defgen"))
import defgen, worldkinds
from cachegen import cache as cachegen_cache
from worldkinds import smart32, fixed, text

expected, content = worldkinds.with_world_archives(defgen.build_manager(3), 3)

def put(archive, group, files): worldkinds.put_files(content, archive, group, files)
)PY";
  static constexpr const char* kTail = R"PY(
archives = sorted(set(defgen.MANAGER_ARCHIVES) | {47})
opts = cachegen_cache.Options(seed=3, archives=archives, content=content, groups=(1, 3), files=(1, 3),
                              file_size=(0, 200), compression="gzip", index_compression="none", digests=True,
                              group_names=defgen.MANAGER_GROUP_NAMES)
cachegen_cache.generate(sys.argv[2], opts)
)PY";
  const std::string script = root + "/" + name + ".py";
  std::ofstream(script) << kHead << files << kTail;
  const std::string dir = root + "/" + name;
  const std::string command = std::string(HLX_PYTHON) + " " + script + " " + HLX_SOURCE_DIR + "/tools " + dir + " > " +
                              root + "/" + name + ".log 2>&1";
  return std::system(command.c_str()) == 0 ? dir : std::string();
}

inline const DefinitionCacheFolder& DefinitionsCache() {
  static ScratchFolder root;
  static DefinitionCacheFolder folder = [] {
    return MakeDefinitionsCache(root.Path() + "/defs", "--seed 7");
  }();
  return folder;
}

// The client's side: cache manager, update link and worker, SQLite store,
// with the definition archives declared.
struct DefinitionSession : CacheSession {
  // With clientArchives the client's whole archive table is declared.
  explicit DefinitionSession(const UpdateServer& server, const std::string& storeFolder = "",
                             bool clientArchives = false)
      : CacheSession(server, storeFolder) {
    if (clientArchives) {
      manager->DeclareArchiveTable(nullptr, false, false);
      archive2 = manager->Archive(2);
      archive16 = manager->Archive(16);
    } else {
      archive2 = manager->DeclareArchive(2, kPriorityLevels[1], kArchiveKinds[0], false, 1);
      archive16 = manager->DeclareArchive(16, kPriorityLevels[1], kArchiveKinds[0], false, 1);
    }
    Start();
  }

  ArchiveInfo* archive2 = nullptr;
  ArchiveInfo* archive16 = nullptr;
};

}  // namespace hlx::test
