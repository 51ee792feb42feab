// What the benchmarks of hook runs share: script source assembled by
// tools/scriptasm into files by id, a script file source over them, and the
// figure of a hook operation's slowest run to its limit.
//
// A worst hook run applies one operation over and over until the hook's
// budget ends; each operation runs for a few sizes of what it works on, and
// the slowest size is its figure, with the goal that no hook run holds the
// main thread longer than kWorstHookRunGoalMs. Main thread only.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/BenchTable.h"
#include "core/buffer/ByteBuffer.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptRunner.h"

namespace hlx::bench {

// The slowest hook run that stays "within tens of milliseconds".
inline constexpr double kWorstHookRunGoalMs = 50.0;

// The files of the source's scripts by id; empty when it did not assemble.
inline std::map<uint32_t, std::vector<uint8_t>> AssembleScripts(const std::string& source, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("hlx-" + name + "-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "bench.asm") << source;
  const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/scriptasm/scriptasm.py " +
                              (folder / "bench.asm").string() + " " + (folder / "out").string();
  std::map<uint32_t, std::vector<uint8_t>> files;
  if (std::system(command.c_str()) == 0) {
    for (const auto& entry : fs::directory_iterator(folder / "out")) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[static_cast<uint32_t>(std::stoul(entry.path().filename().string()))] =
          std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  fs::remove_all(folder);
  return files;
}

inline ByteBuffer ToBuffer(const std::vector<uint8_t>& bytes) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  buffer.WriteBytes(bytes.data(), bytes.size());
  buffer.SetPosition(0);
  return buffer;
}

// The assembled files as the script cache reads them; no variables.
class AssembledScripts : public ScriptFileSource {
 public:
  explicit AssembledScripts(const std::map<uint32_t, std::vector<uint8_t>>& files) {
    for (const auto& [id, bytes] : files) files_[id] = ToBuffer(bytes);
  }
  ByteBuffer* GetScriptFile(uint32_t id) override {
    auto it = files_.find(id);
    return it != files_.end() ? &it->second : nullptr;
  }
  std::shared_ptr<const ScriptVariable> FindVariableDefinition(uint32_t, int32_t) override { return nullptr; }
  std::shared_ptr<const ScriptVarBit> FindVarBitDefinition(int32_t) override { return nullptr; }

 private:
  std::map<uint32_t, ByteBuffer> files_;
};

// A script machine over assembled files, with the machine's own operations
// registered; a benchmark registers the client operations it runs besides.
struct HookMachine {
  explicit HookMachine(const std::map<uint32_t, std::vector<uint8_t>>& files,
                       int32_t cacheEntries = ScriptCache::kCapacity)
      : source(files), cache(source, cacheEntries), runner(context, table) {
    RegisterMachineOperations(table);
    context.scriptCache = &cache;
  }
  AssembledScripts source;
  ScriptOpcodeTable table;
  ScriptContext context;
  ScriptCache cache;
  ScriptRunner runner;
};

// Keeps, for each operation and size, the mean run of its longest series
// (the library's first, short series run cold), and records the
// operation's slowest size as its row of the verdict table.
class SlowestHookRuns {
 public:
  void Record(const std::string& what, size_t operation, int64_t size, int64_t iterations, double ms) {
    Series& mine = series_[{operation, size}];
    if (iterations >= mine.iterations) mine = Series{iterations, ms};
    double worst = 0;
    for (const auto& [key, each] : series_) {
      if (key.first == operation && each.ms > worst) worst = each.ms;
    }
    RecordFigure("slowest hook run to its limit, " + what + " (ms)", worst,
                 "< " + std::to_string(static_cast<int>(kWorstHookRunGoalMs)), worst < kWorstHookRunGoalMs);
  }

 private:
  struct Series {
    int64_t iterations = 0;
    double ms = 0;
  };
  std::map<std::pair<size_t, int64_t>, Series> series_;
};

}  // namespace hlx::bench
