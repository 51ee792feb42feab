// Decode throughput of the configuration kinds (definitions per second) on
// the generator's streams (tools/defgen streams: every opcode and random
// valid streams per kind), with the object size of each type as a counter.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "definitions/bulk/DefinitionPool.h"
#include "definitions/types/AnimationDefinition.h"
#include "definitions/types/AnimationSetDefinition.h"
#include "definitions/types/BodyKitDefinition.h"
#include "definitions/types/DataTableDefinition.h"
#include "definitions/types/GroundDefinitions.h"
#include "definitions/types/KeyValueTableDefinition.h"
#include "definitions/types/MapElementDefinition.h"
#include "definitions/types/OverheadDefinitions.h"
#include "definitions/types/SmallDefinitions.h"
#include "definitions/types/TaskDefinition.h"
#include "definitions/types/VariableDefinitions.h"
#include "tests/cache/vs5_fixture.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

// Runs the generator once, on the first call, and keeps the parsed result for all kinds. A nonzero
// exit gives a null Json value; looking up a kind in it yields nothing to iterate, so Buffers
// returns an empty list and the benchmark is skipped with an error.
const Json::Value& Streams() {
  static test::ScratchFolder root;
  static const Json::Value streams = [] {
    const std::string path = root.Path() + "/streams.json";
    const std::string command = std::string(HLX_PYTHON) + " " + test::ToolPath("defgen/defgen.py") +
                                " streams --seed 5 --random 200 --out " + path + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? test::ReadJson(path) : Json::Value();
  }();
  return streams;
}

std::vector<ByteBuffer> Buffers(const char* kind) {
  std::vector<ByteBuffer> buffers;
  for (const Json::Value& c : Streams()[kind]) {
    // Streams with another expected status are left out, so the timing covers input meant to
    // decode to the end.
    if (c["status"].asString() != "done") continue;
    const std::string hex = c["hex"].asString();
    std::vector<uint8_t> bytes;
    // Two hex digits make one byte: "0aff" becomes 10 and 255. The i + 1 bound leaves out an
    // unpaired last digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    buffers.push_back(test::ToBuffer(bytes));
  }
  return buffers;
}

template <typename T>
void BM_Decode(benchmark::State& state, const char* kind) {
  std::vector<ByteBuffer> buffers = Buffers(kind);
  // Also guards the loop, which indexes buffers[0] and takes a remainder by the buffer count.
  if (buffers.empty()) return state.SkipWithError("no streams");
  uint64_t bytes = 0;
  size_t i = 0;
  for (auto _ : state) {
    ByteBuffer& buffer = buffers[i];
    // Buffers are reused once i wraps, and decoding moves the position, so each pass must rewind
    // first.
    buffer.SetPosition(0);
    // A new definition on each pass keeps fields of an earlier stream out of this one; getting and
    // releasing it is part of the measured time.
    DefinitionRef<T> definition = MakePooledDefinition<T>(nullptr, 1);
    if (IsDone(definition->Decode(buffer))) definition->PostDecode();
    // Counts the whole stream, whatever status Decode returned.
    bytes += buffer.Capacity();
    benchmark::DoNotOptimize(definition.get());
    i = (i + 1) % buffers.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  // The size of the object itself, without memory it may own elsewhere.
  state.counters["object_bytes"] = sizeof(T);
}

// The kind serves both as the name suffix (BM_Decode/param) and as the key into the streams, so it
// must match the generator's spelling. The lambda keeps only the pointer, so pass a string
// literal.
template <typename T>
void Register(const char* kind) {
  benchmark::RegisterBenchmark((std::string("BM_Decode/") + kind).c_str(),
                               [kind](benchmark::State& state) { BM_Decode<T>(state, kind); });
}

// Runs during static initialisation, so the benchmarks are registered before main starts. The
// generator is not run here: Streams is first called when one of these benchmarks executes.
const bool registered = [] {
  Register<FlagSetDefinition>("flag_set");
  Register<SpriteRefDefinition>("sprite_ref");
  Register<ItemContainerDefinition>("item_container");
  Register<ParamDefinition>("param");
  Register<CompactRecordDefinition>("compact_record");
  Register<CursorDefinition>("cursor");
  Register<VariableDefinition>("variable");
  Register<VarBitDefinition>("var_bit");
  Register<BodyKitDefinition>("body_kit");
  Register<GroundUnderlayDefinition>("ground_underlay");
  Register<GroundOverlayDefinition>("ground_overlay");
  Register<OverheadMarkDefinition>("overhead_mark");
  Register<OverheadBarDefinition>("overhead_bar");
  Register<AnimationSetDefinition>("animation_set");
  Register<AnimationDefinition>("animation");
  Register<TaskDefinition>("task");
  Register<MapElementDefinition>("map_element");
  Register<KeyValueTableDefinition>("key_value_table");
  Register<DataTableDefinition>("data_table");
  Register<DataRowDefinition>("data_row");
  return true;
}();

}  // namespace
}  // namespace hlx
