// The script interpreter against Lua 5.4 on the same loops (an integer sum,
// also with its bound an argument and its counter a local, string building,
// nested calls, recursive fib, also with its base case first, an array fill,
// calls with arguments and locals whose loop bound is an argument, a text
// grown by one character 20,000 times, a local array filled 600 times in one
// run) and on the hook path (an empty hook run against a Lua call of an empty
// function, also 100,000 hooks a block found in the cache as the interface
// runtime finds them), the cost of a
// script-cache
// hit and of decoding a 10 KB script. Items are loop iterations, so the
// items-per-second of a loop compare directly with Lua's; the interpreter's
// own instruction rate is the "instructions" counter. Both sides run the
// same shapes: the loops test at their bottom (Lua's repeat-until, the
// script's backward branch), and the array is made once outside the timed
// loop on both sides (the machine keeps its local array storage between
// runs), so neither pays for allocation the other does not. The verdicts
// come from BM_ScriptAgainstLuaInterleaved, which alternates blocks of both
// sides in one run (the machine is shared); the separate runs stay in the
// console output. What differs: the script machine also counts every
// instruction against its budget and checks its stacks, which Lua does not;
// its array fill redefines its local array on each run.
//
// The worst hook runs: a hook handed a text (64 B to 4 MiB, as hook
// arguments arrive) that applies one text operation to it over and over
// until its budget ends, and a hook that applies one list operation (the
// pair sort, a local array's definition, a join of a full text stack, calls
// whose callees miss the script cache and are decoded again) to local
// arrays or callees of 64 to 5000 elements until its budget ends, the
// sort's keys sorted or chosen against its pivot. Each operation's slowest
// size is its figure, with a run of plain instructions to the same limit
// beside it for scale. The client operations over client lists have their
// worst hook runs in the operations' benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/common/BenchTable.h"
#include "bench/common/Interleave.h"
#include "bench/script/HookRunBench.h"
#include "core/buffer/ByteBuffer.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptRunner.h"

namespace hlx {
namespace {

constexpr int32_t kIterations = 100000;
constexpr int32_t kFibArgument = 25;
constexpr int32_t kArraySize = 5000;  // the largest local array
constexpr int32_t kTextAppends = 20000;
constexpr int32_t kArrayFills = 600;
constexpr int32_t kHookRuns = 100000;
constexpr uint32_t kWorstCaseFirstId = 100;

// One text operation repeated by a hook: the body takes the text from text
// local 0 and leaves the stacks as it found them.
struct TextWork {
  const char* what;
  std::string body;
};

const std::vector<TextWork>& TextWorks() {
  static const std::vector<TextWork> works = [] {
    auto op = [](const char* name, const char* operand = "") {
      return "op " + std::to_string(ScriptOpcodeTable::FindByName(name)) + operand + "\n";
    };
    const std::string text = op("PushStringLocal", " 0");
    const std::string keepText = op("PopStringLocal", " 1");
    const std::string dropInt = op("DiscardInt");
    return std::vector<TextWork>{
        {"copy (push and store)", text + keepText},
        {"ConcatStrings", text + text + op("ConcatStrings") + keepText},
        {"AppendIntToString", text + "int 7\n" + op("AppendIntToString") + keepText},
        {"ToLowerString", text + op("ToLowerString") + keepText},
        {"EscapeMarkupText", text + op("EscapeMarkupText") + keepText},
        {"UrlEncodeString", text + op("UrlEncodeString") + keepText},
        {"RemoveMarkupTags", text + op("RemoveMarkupTags") + keepText},
        {"GetStringLength", text + op("GetStringLength") + dropInt},
        {"FindCharInString (absent)", text + "int 113\nint 0\n" + op("FindCharInString") + dropInt},
        {"GetSubstring (past the end)", text + "int 2147483600\nint 2147483647\n" + op("GetSubstring") + keepText},
        {"GetEditDistance", text + text + op("GetEditDistance") + dropInt},
    };
  }();
  return works;
}

// One list operation repeated by a hook over local arrays 0 and 1 of the
// run's size, which the run finds filled (`keys`) as a hook's arguments
// would leave them, or over callees of that size; the body leaves the
// stacks as it found them.
enum class ListKeys { Sorted, AgainstThePivot };
struct ListWork {
  const char* what;
  ListKeys keys;
  std::string (*body)(int32_t size);
  // The script cache's capacity (0: the client's).
  int32_t cacheEntries = 0;
};
constexpr uint32_t kListWorkFirstId = 200;
constexpr int32_t kListSizes[] = {64, 5000};
// The two callees of the cache-missing calls for each list size k: ids
// kCalleeFirstId + 2k and + 2k + 1, each of the size's instructions.
constexpr uint32_t kCalleeFirstId = 400;

const std::vector<ListWork>& ListWorks() {
  static const std::vector<ListWork> works = [] {
    static auto op = [](const char* name, int32_t operand) {
      return "op " + std::to_string(ScriptOpcodeTable::FindByName(name)) + " " + std::to_string(operand) + "\n";
    };
    static auto sort = [](int32_t size) {
      return "int " + std::to_string(size) + "\nint 0\nint 1\n" + op("SortArrayPairInstruction", 0);
    };
    return std::vector<ListWork>{
        {"SortArrayPairInstruction (keys sorted)", ListKeys::Sorted, +[](int32_t size) { return sort(size); }},
        {"SortArrayPairInstruction (keys against the pivot)", ListKeys::AgainstThePivot,
         +[](int32_t size) { return sort(size); }},
        {"DefineLocalArray", ListKeys::Sorted,
         +[](int32_t size) { return "int " + std::to_string(size) + "\n" + op("DefineLocalArray", 2 << 16); }},
        {"JoinStrings (a full text stack)", ListKeys::Sorted, +[](int32_t) {
           std::string body;
           for (int i = 0; i < 999; ++i) body += "string \"\"\n";
           return body + op("JoinStrings", 999) + op("PopStringLocal", 0);
         }},
        {"CallScript (callees missing the script cache)", ListKeys::Sorted,
         +[](int32_t size) {
           const auto k = static_cast<int32_t>(std::find(std::begin(kListSizes), std::end(kListSizes), size) -
                                               std::begin(kListSizes));
           return op("CallScript", static_cast<int32_t>(kCalleeFirstId) + 2 * k) +
                  op("CallScript", static_cast<int32_t>(kCalleeFirstId) + 2 * k + 1);
         },
         1},
    };
  }();
  return works;
}

std::string Op(const char* name) { return std::to_string(ScriptOpcodeTable::FindByName(name)); }

// The benchmark scripts, assembled once by tools/scriptasm.
std::string ScriptSource() {
  std::string s;
  // 1: sum of 0..n-1 (n in the operand of the first push).
  s += "script 1 sum\nlocals 3 0 0\nint " + std::to_string(kIterations) + "\nop " + Op("PopIntLocal") + " 2\n";
  s += "loop:\nop " + Op("PushIntLocal") + " 1\nop " + Op("PushIntLocal") + " 0\nop " + Op("AddInts") + "\nop " +
       Op("PopIntLocal") + " 1\n";
  s += "op " + Op("PushIntLocal") + " 0\nint 1\nop " + Op("AddInts") + "\nop " + Op("PopIntLocal") + " 0\n";
  s += "op " + Op("PushIntLocal") + " 0\nop " + Op("PushIntLocal") + " 2\njump " + Op("BranchIfLess") +
       " loop\nop 927\nend\n";
  // 2: s = "item" .. i
  s += "script 2 strings\nlocals 2 1 0\nint " + std::to_string(kIterations) + "\nop " + Op("PopIntLocal") + " 1\n";
  s += "loop:\nstring item\nop " + Op("PushIntLocal") + " 0\nop " + Op("AppendIntToString") + "\nop " +
       Op("PopStringLocal") + " 0\n";
  s += "op " + Op("PushIntLocal") + " 0\nint 1\nop " + Op("AddInts") + "\nop " + Op("PopIntLocal") + " 0\n";
  s += "op " + Op("PushIntLocal") + " 0\nop " + Op("PushIntLocal") + " 1\njump " + Op("BranchIfLess") +
       " loop\nop 927\nend\n";
  // 3: x = add(x, i), add being script 4
  s += "script 3 calls\nlocals 3 0 0\nint " + std::to_string(kIterations) + "\nop " + Op("PopIntLocal") + " 2\n";
  s += "loop:\nop " + Op("PushIntLocal") + " 1\nop " + Op("PushIntLocal") + " 0\nop " + Op("CallScript") +
       " 4\nop " + Op("PopIntLocal") + " 1\n";
  s += "op " + Op("PushIntLocal") + " 0\nint 1\nop " + Op("AddInts") + "\nop " + Op("PopIntLocal") + " 0\n";
  s += "op " + Op("PushIntLocal") + " 0\nop " + Op("PushIntLocal") + " 2\njump " + Op("BranchIfLess") +
       " loop\nop 927\nend\n";
  s += "script 4 add\nlocals 2 0 0\nargs 2 0 0\nop " + Op("PushIntLocal") + " 0\nop " + Op("PushIntLocal") +
       " 1\nop " + Op("AddInts") + "\nop 927\nend\n";
  // 5: about 10 KB of instructions.
  s += "script 5 large\nlocals 1 1 0\n";
  for (int i = 0; i < 700; ++i) {
    s += "int " + std::to_string(i * 7919) + "\nop " + Op("PopIntLocal") + " 0\n";
  }
  s += "string \"a somewhat longer text constant\"\nop " + Op("PopStringLocal") + " 0\nop 927\nend\n";
  // 6: fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2); 7 calls it for kFibArgument.
  s += "script 6 fib\nlocals 1 0 0\nargs 1 0 0\nop " + Op("PushIntLocal") + " 0\nint 2\njump " + Op("BranchIfLess") +
       " base\n";
  s += "op " + Op("PushIntLocal") + " 0\nint 1\nop " + Op("SubtractInts") + "\nop " + Op("CallScript") + " 6\n";
  s += "op " + Op("PushIntLocal") + " 0\nint 2\nop " + Op("SubtractInts") + "\nop " + Op("CallScript") + " 6\n";
  s += "op " + Op("AddInts") + "\nop 927\nbase:\nop " + Op("PushIntLocal") + " 0\nop 927\nend\n";
  s += "script 7 fibmain\nint " + std::to_string(kFibArgument) + "\nop " + Op("CallScript") + " 6\nop 927\nend\n";
  // 8: a[i] = i over a whole local array.
  s += "script 8 fill\nlocals 1 0 0\nint " + std::to_string(kArraySize) + "\nop " + Op("DefineLocalArray") + " 0\n";
  s += "loop:\nop " + Op("PushIntLocal") + " 0\nop " + Op("PushIntLocal") + " 0\nop " + Op("StoreArrayElement") +
       " 0\n";
  s += "op " + Op("PushIntLocal") + " 0\nint 1\nop " + Op("AddInts") + "\nop " + Op("PopIntLocal") + " 0\n";
  s += "op " + Op("PushIntLocal") + " 0\nint " + std::to_string(kArraySize) + "\njump " + Op("BranchIfLess") +
       " loop\nop 927\nend\n";
  // 9: the empty hook: three instructions.
  s += "script 9 hook\nlocals 1 0 0\nint 1\nop " + Op("PopIntLocal") + " 0\nop 927\nend\n";
  // 11: x = step(x, i) for i below n, the bound handed in as the first
  // argument (as a hook's arguments are) and the counter a local; step
  // (script 12) takes two arguments and works in two locals of its own.
  s += "script 11 argcalls\nlocals 3 0 0\nargs 1 0 0\nloop:\nop " + Op("PushIntLocal") + " 2\nop " +
       Op("PushIntLocal") + " 1\nop " + Op("CallScript") + " 12\nop " + Op("PopIntLocal") + " 2\n";
  s += "op " + Op("PushIntLocal") + " 1\nint 1\nop " + Op("AddInts") + "\nop " + Op("PopIntLocal") + " 1\n";
  s += "op " + Op("PushIntLocal") + " 1\nop " + Op("PushIntLocal") + " 0\njump " + Op("BranchIfLess") +
       " loop\nop 927\nend\n";
  s += "script 12 step\nlocals 4 0 0\nargs 2 0 0\nop " + Op("PushIntLocal") + " 0\nop " + Op("PushIntLocal") +
       " 1\nop " + Op("AddInts") + "\nop " + Op("PopIntLocal") + " 2\nop " + Op("PushIntLocal") + " 2\nint 1\nop " +
       Op("SubtractInts") + "\nop " + Op("PopIntLocal") + " 3\nop " + Op("PushIntLocal") + " 3\nint 1\nop " +
       Op("AddInts") + "\nop 927\nend\n";
  // 13: the sum of 0..n-1 again, the bound handed in as the first argument
  // and the counter and the sum locals.
  s += "script 13 argsum\nlocals 3 0 0\nargs 1 0 0\nloop:\nop " + Op("PushIntLocal") + " 2\nop " +
       Op("PushIntLocal") + " 1\nop " + Op("AddInts") + "\nop " + Op("PopIntLocal") + " 2\n";
  s += "op " + Op("PushIntLocal") + " 1\nint 1\nop " + Op("AddInts") + "\nop " + Op("PopIntLocal") + " 1\n";
  s += "op " + Op("PushIntLocal") + " 1\nop " + Op("PushIntLocal") + " 0\njump " + Op("BranchIfLess") +
       " loop\nop " + Op("PushIntLocal") + " 2\nop 927\nend\n";
  // 14: fib written with its base case first (the test branches past it);
  // 15 calls it for kFibArgument.
  s += "script 14 basefib\nlocals 1 0 0\nargs 1 0 0\nop " + Op("PushIntLocal") + " 0\nint 2\njump " +
       Op("BranchIfGreaterOrEqual") + " recurse\nop " + Op("PushIntLocal") + " 0\nop 927\nrecurse:\n";
  s += "op " + Op("PushIntLocal") + " 0\nint 1\nop " + Op("SubtractInts") + "\nop " + Op("CallScript") + " 14\n";
  s += "op " + Op("PushIntLocal") + " 0\nint 2\nop " + Op("SubtractInts") + "\nop " + Op("CallScript") + " 14\n";
  s += "op " + Op("AddInts") + "\nop 927\nend\n";
  s += "script 15 basefibmain\nint " + std::to_string(kFibArgument) + "\nop " + Op("CallScript") +
       " 14\nop 927\nend\n";
  // 16: s = s .. "x", kTextAppends times, the counter a local.
  s += "script 16 append\nlocals 1 1 0\nloop:\nop " + Op("PushStringLocal") + " 0\nstring x\nop " +
       Op("ConcatStrings") + "\nop " + Op("PopStringLocal") + " 0\n";
  s += "op " + Op("PushIntLocal") + " 0\nint 1\nop " + Op("AddInts") + "\nop " + Op("PopIntLocal") + " 0\n";
  s += "op " + Op("PushIntLocal") + " 0\nint " + std::to_string(kTextAppends) + "\njump " + Op("BranchIfLess") +
       " loop\nop 927\nend\n";
  // 17: a[i] = i over a whole local array, kArrayFills times in one run; the
  // array is defined once at the start.
  s += "script 17 fills\nlocals 2 0 0\nint " + std::to_string(kArraySize) + "\nop " + Op("DefineLocalArray") +
       " 0\n";
  s += "outer:\nint 0\nop " + Op("PopIntLocal") + " 0\n";
  s += "inner:\nop " + Op("PushIntLocal") + " 0\nop " + Op("PushIntLocal") + " 0\nop " + Op("StoreArrayElement") +
       " 0\n";
  s += "op " + Op("PushIntLocal") + " 0\nint 1\nop " + Op("AddInts") + "\nop " + Op("PopIntLocal") + " 0\n";
  s += "op " + Op("PushIntLocal") + " 0\nint " + std::to_string(kArraySize) + "\njump " + Op("BranchIfLess") +
       " inner\n";
  s += "op " + Op("PushIntLocal") + " 1\nint 1\nop " + Op("AddInts") + "\nop " + Op("PopIntLocal") + " 1\n";
  s += "op " + Op("PushIntLocal") + " 1\nint " + std::to_string(kArrayFills) + "\njump " + Op("BranchIfLess") +
       " outer\nop 927\nend\n";
  // 18: the empty hook: nothing but its return.
  s += "script 18 emptyhook\nop 927\nend\n";
  // 10: plain instructions until the budget ends.
  s += "script 10 spin\nlocals 1 0 0\nloop:\nop " + Op("PushIntLocal") + " 0\nint 1\nop " + Op("AddInts") +
       "\nop " + Op("PopIntLocal") + " 0\njump " + Op("Jump") + " loop\nend\n";
  // 100...: one text operation until the budget ends.
  for (size_t i = 0; i < TextWorks().size(); ++i) {
    s += "script " + std::to_string(kWorstCaseFirstId + i) + " work\nlocals 0 2 0\nloop:\n" + TextWorks()[i].body +
         "jump " + Op("Jump") + " loop\nend\n";
  }
  // 200...: one list operation until the budget ends, for each size.
  for (size_t i = 0; i < ListWorks().size(); ++i) {
    for (size_t k = 0; k < std::size(kListSizes); ++k) {
      s += "script " + std::to_string(kListWorkFirstId + i * std::size(kListSizes) + k) + " list\nlocals 0 1 0\nloop:\n" +
           ListWorks()[i].body(kListSizes[k]) + "jump " + Op("Jump") + " loop\nend\n";
    }
  }
  // 400...: the callees of the calls that miss the cache, two of each size.
  for (size_t k = 0; k < std::size(kListSizes); ++k) {
    for (size_t twin = 0; twin < 2; ++twin) {
      s += "script " + std::to_string(kCalleeFirstId + 2 * k + twin) + " callee\n";
      for (int32_t i = 0; i < kListSizes[k] / 2; ++i) s += "int 1\nop " + Op("DiscardInt") + "\n";
      s += "op 927\nend\n";
    }
  }
  return s;
}

const std::map<uint32_t, std::vector<uint8_t>>& Files() {
  static const std::map<uint32_t, std::vector<uint8_t>> files = hlx::bench::AssembleScripts(ScriptSource(), "scriptbench");
  return files;
}

struct BenchMachine : hlx::bench::HookMachine {
  explicit BenchMachine(int32_t cacheEntries = ScriptCache::kCapacity) : HookMachine(Files(), cacheEntries) {}
};

void RunLoop(benchmark::State& bench, uint32_t id, int64_t itemsPerRun = kIterations) {
  BenchMachine machine;
  std::shared_ptr<const Script> script;
  if (machine.cache.GetScript(id, script) != ScriptLoad::Ready) {
    bench.SkipWithError("the benchmark scripts did not assemble");
    return;
  }
  uint64_t instructions = 0;
  for (auto _ : bench) {
    ScriptState* state = machine.runner.AcquireState(script);
    machine.runner.RunScript(script, 100000000, *state);
    instructions += machine.runner.InstructionCount();
    if (machine.runner.LastStatus() != ScriptStatus::Continue) bench.SkipWithError("the loop failed");
  }
  bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()) * itemsPerRun);
  bench.counters["instructions"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

void RunLua(benchmark::State& bench, const char* chunk, int64_t itemsPerRun = kIterations) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  const std::string code = std::string("local n = ") + std::to_string(kIterations) + "\n" + chunk;
  if (luaL_loadstring(lua, code.c_str()) != LUA_OK) {
    bench.SkipWithError(lua_tostring(lua, -1));
    lua_close(lua);
    return;
  }
  // The chunk makes what the loop uses once and returns the loop.
  if (lua_pcall(lua, 0, 1, 0) != LUA_OK || !lua_isfunction(lua, -1)) {
    bench.SkipWithError("the Lua chunk did not return its loop");
    lua_close(lua);
    return;
  }
  const int function = luaL_ref(lua, LUA_REGISTRYINDEX);
  for (auto _ : bench) {
    lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
    if (lua_pcall(lua, 0, 1, 0) != LUA_OK) bench.SkipWithError("the Lua loop failed");
    lua_pop(lua, 1);
  }
  bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()) * itemsPerRun);
  lua_close(lua);
}

// The Lua side of each comparison: a chunk that makes what its loop uses and
// returns the loop.
std::string LuaFibChunk() {
  return "local function fib(k) if k < 2 then return k end return fib(k - 1) + fib(k - 2) end\n"
         "return function() return fib(" +
         std::to_string(kFibArgument) + ") end";
}
std::string LuaArrayFillChunk() {
  return "local t = {}\nfor i = 1, " + std::to_string(kArraySize) +
         " do t[i] = 0 end\n"
         "return function() local i = 0 repeat t[i + 1] = i; i = i + 1 until i >= " +
         std::to_string(kArraySize) + " return #t end";
}
std::string LuaTextAppendChunk() {
  return "return function() local s = \"\" local i = 0 repeat s = s .. \"x\"; i = i + 1 until i >= " +
         std::to_string(kTextAppends) + " return #s end";
}
std::string LuaArrayFillsChunk() {
  return "return function() local t = {} local j = 0 repeat local i = 0 repeat t[i + 1] = i; i = i + 1 until i >= " +
         std::to_string(kArraySize) + " j = j + 1 until j >= " + std::to_string(kArrayFills) + " return #t end";
}
const char* const kLuaIntegerSum =
    "return function() local sum = 0 local i = 0 repeat sum = sum + i; i = i + 1 until i >= n return sum end";
const char* const kLuaStringBuilding =
    "return function() local s local i = 0 repeat s = \"item\" .. i; i = i + 1 until i >= n return s end";
const char* const kLuaArgumentCalls =
    "local function step(a, b) local t = a + b local u = t - 1 return u + 1 end\n"
    "return function(n) local x = 0 local i = 0 repeat x = step(x, i); i = i + 1 until i >= n return x end";
const char* const kLuaArgumentSum =
    "return function(n) local sum = 0 local i = 0 repeat sum = sum + i; i = i + 1 until i >= n return sum end";
const char* const kLuaEmptyFunction = "return function() end";
const char* const kLuaNestedCalls =
    "local function add(a, b) return a + b end\n"
    "return function() local x = 0 local i = 0 repeat x = add(x, i); i = i + 1 until i >= n return x end";

void BM_ScriptIntegerSum(benchmark::State& bench) { RunLoop(bench, 1); }
void BM_ScriptFib(benchmark::State& bench) { RunLoop(bench, 7, 1); }
void BM_LuaFib(benchmark::State& bench) {
  RunLua(bench, LuaFibChunk().c_str(), 1);
}
void BM_ScriptArrayFill(benchmark::State& bench) { RunLoop(bench, 8, kArraySize); }
void BM_LuaArrayFill(benchmark::State& bench) {
  RunLua(bench, LuaArrayFillChunk().c_str(), kArraySize);
}

// Acquire, run three instructions, release: what every hook pays.
void BM_EmptyHookRun(benchmark::State& bench) {
  BenchMachine machine;
  std::shared_ptr<const Script> script;
  if (machine.cache.GetScript(9, script) != ScriptLoad::Ready) {
    bench.SkipWithError("the benchmark scripts did not assemble");
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : bench) {
    ScriptState* state = machine.runner.AcquireState(script);
    machine.runner.RunScript(script, ScriptRunner::kHookLimit, *state);
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                    static_cast<double>(bench.iterations());
  if (machine.runner.LastStatus() != ScriptStatus::Continue) bench.SkipWithError("the hook failed");
  hlx::bench::RecordFigure("empty hook run (ns)", ns, "< 200", ns < 200.0);
}
void BM_LuaIntegerSum(benchmark::State& bench) {
  RunLua(bench, kLuaIntegerSum);
}
void BM_ScriptStringBuilding(benchmark::State& bench) { RunLoop(bench, 2); }
void BM_LuaStringBuilding(benchmark::State& bench) {
  RunLua(bench, kLuaStringBuilding);
}
void BM_ScriptNestedCalls(benchmark::State& bench) { RunLoop(bench, 3); }
void BM_LuaNestedCalls(benchmark::State& bench) {
  RunLua(bench, kLuaNestedCalls);
}

void BM_ScriptCacheHit(benchmark::State& bench) {
  BenchMachine machine;
  std::shared_ptr<const Script> script;
  machine.cache.GetScript(1, script);
  for (auto _ : bench) {
    machine.cache.GetScript(1, script);
    benchmark::DoNotOptimize(script.get());
  }
}

void BM_DecodeLargeScript(benchmark::State& bench) {
  auto it = Files().find(5);
  if (it == Files().end()) {
    bench.SkipWithError("the benchmark scripts did not assemble");
    return;
  }
  ByteBuffer file = hlx::bench::ToBuffer(it->second);
  Script script;
  for (auto _ : bench) {
    script.Clear();
    if (script.Decode(file, &ScriptOpcodeTable::IsCore, nullptr) != ScriptLoad::Ready) bench.SkipWithError("decode");
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * static_cast<int64_t>(it->second.size()));
  bench.counters["file_bytes"] = static_cast<double>(it->second.size());
}

// A hook run to its limit, timed alone; the text it is handed is placed in
// its first text local before, as a hook's arguments are.
double TimedHookRun(BenchMachine& machine, const std::shared_ptr<const Script>& script, const String& text,
                    ScriptStatus& status) {
  ScriptState* state = machine.runner.AcquireState(script);
  if (state == nullptr) return 0;
  if (!state->stringLocals.empty()) state->stringLocals[0].SetString(text);
  const auto start = std::chrono::steady_clock::now();
  machine.runner.RunScript(script, ScriptRunner::kHookLimit, *state);
  const auto end = std::chrono::steady_clock::now();
  status = machine.runner.LastStatus();
  return std::chrono::duration<double>(end - start).count();
}

// A text of `bytes` bytes with tags, capitals, spaces, punctuation and a
// two-byte character, so that every operation takes each of its paths.
String MixedText(size_t bytes) {
  static const char kPattern[] = "<A>\xC3\xA9 b%<x>Yz.-*";  // 16 bytes
  std::string text;
  text.reserve(bytes);
  while (text.size() + 16 <= bytes) text += kPattern;
  text.append(bytes - text.size(), 'a');
  return String(std::string_view(text));
}

double gPlainHookRunMs = 0;

void BM_PlainHookRun(benchmark::State& bench) {
  BenchMachine machine;
  std::shared_ptr<const Script> script;
  if (machine.cache.GetScript(10, script) != ScriptLoad::Ready) {
    bench.SkipWithError("the benchmark scripts did not assemble");
    return;
  }
  const String none;
  double seconds = 0;
  for (auto _ : bench) {
    ScriptStatus status = ScriptStatus::Continue;
    const double run = TimedHookRun(machine, script, none, status);
    bench.SetIterationTime(run);
    seconds += run;
    if (status != ScriptStatus::LimitExceeded) bench.SkipWithError("the spin did not reach the limit");
  }
  gPlainHookRunMs = 1000.0 * seconds / static_cast<double>(bench.iterations());
  hlx::bench::RecordFigure("hook run of plain instructions to its limit (ms)", gPlainHookRunMs, "(limit)", true);
}

// range(0): the operation; range(1): the text's size in bytes.
void BM_WorstHookRun(benchmark::State& bench) {
  const size_t index = static_cast<size_t>(bench.range(0));
  const TextWork& work = TextWorks()[index];
  BenchMachine machine;
  std::shared_ptr<const Script> script;
  if (machine.cache.GetScript(kWorstCaseFirstId + static_cast<uint32_t>(index), script) != ScriptLoad::Ready) {
    bench.SkipWithError("the benchmark scripts did not assemble");
    return;
  }
  const String text = MixedText(static_cast<size_t>(bench.range(1)));
  double seconds = 0;
  for (auto _ : bench) {
    ScriptStatus status = ScriptStatus::Continue;
    const double run = TimedHookRun(machine, script, text, status);
    bench.SetIterationTime(run);
    seconds += run;
    // A text the operation may not build (past the cap) ends it early.
    if (status == ScriptStatus::Continue) bench.SkipWithError("the hook ended by itself");
  }
  const double ms = 1000.0 * seconds / static_cast<double>(bench.iterations());
  static hlx::bench::SlowestHookRuns slowest;
  slowest.Record(work.what, index, bench.range(1), static_cast<int64_t>(bench.iterations()), ms);
  if (gPlainHookRunMs > 0) {
    bench.counters["x_plain_run"] = ms / gPlainHookRunMs;
  }
}

// Keys that make every pivot of the pair sort the largest of its range, so
// that each partition keeps all but one element: the sort's moves run
// backwards.
std::vector<int32_t> KeysAgainstThePivot(int32_t size) {
  std::vector<int32_t> position(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) position[static_cast<size_t>(i)] = i;
  std::vector<int32_t> keys(static_cast<size_t>(size), 0);
  for (int32_t last = size - 1; last > 0; --last) {
    std::swap(position[static_cast<size_t>(last / 2)], position[static_cast<size_t>(last)]);
    keys[static_cast<size_t>(position[static_cast<size_t>(last)])] = last;
  }
  return keys;
}

// range(0): the operation; range(1): the index of the arrays' size.
void BM_WorstListHookRun(benchmark::State& bench) {
  const size_t index = static_cast<size_t>(bench.range(0));
  const size_t sizeIndex = static_cast<size_t>(bench.range(1));
  const ListWork& work = ListWorks()[index];
  const int32_t size = kListSizes[sizeIndex];
  BenchMachine machine(work.cacheEntries > 0 ? work.cacheEntries : ScriptCache::kCapacity);
  std::shared_ptr<const Script> script;
  const uint32_t id = kListWorkFirstId + static_cast<uint32_t>(index * std::size(kListSizes) + sizeIndex);
  if (machine.cache.GetScript(id, script) != ScriptLoad::Ready) {
    bench.SkipWithError("the benchmark scripts did not assemble");
    return;
  }
  std::vector<int32_t> keys(static_cast<size_t>(size));
  if (work.keys == ListKeys::AgainstThePivot) {
    keys = KeysAgainstThePivot(size);
  } else {
    for (int32_t i = 0; i < size; ++i) keys[static_cast<size_t>(i)] = i;
  }
  double seconds = 0;
  for (auto _ : bench) {
    ScriptState* state = machine.runner.AcquireState(script);
    if (state == nullptr) break;
    for (ScriptLocalArray& array : {std::ref(state->localArrays[0]), std::ref(state->localArrays[1])}) {
      array.elements = keys;
      array.size = size;
    }
    const auto start = std::chrono::steady_clock::now();
    machine.runner.RunScript(script, ScriptRunner::kHookLimit, *state);
    const double run = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench.SetIterationTime(run);
    seconds += run;
    if (machine.runner.LastStatus() != ScriptStatus::LimitExceeded) bench.SkipWithError("the hook ended by itself");
  }
  const double ms = 1000.0 * seconds / static_cast<double>(bench.iterations());
  static hlx::bench::SlowestHookRuns slowest;
  slowest.Record(work.what, index, static_cast<int64_t>(sizeIndex), static_cast<int64_t>(bench.iterations()), ms);
  if (gPlainHookRunMs > 0) bench.counters["x_plain_run"] = ms / gPlainHookRunMs;
}

void WorstListHookRunArguments(benchmark::internal::Benchmark* b) {
  for (int64_t work = 0; work < static_cast<int64_t>(ListWorks().size()); ++work) {
    for (int64_t size = 0; size < static_cast<int64_t>(std::size(kListSizes)); ++size) b->Args({work, size});
  }
}

void WorstHookRunArguments(benchmark::internal::Benchmark* b) {
  for (int64_t work = 0; work < static_cast<int64_t>(TextWorks().size()); ++work) {
    for (const int64_t bytes : {int64_t{64}, int64_t{4} << 10, int64_t{256} << 10, int64_t{4} << 20}) {
      b->Args({work, bytes});
    }
  }
}

BENCHMARK(BM_ScriptIntegerSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaIntegerSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptStringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaStringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptNestedCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaNestedCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptArrayFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaArrayFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyHookRun);
BENCHMARK(BM_ScriptCacheHit);
BENCHMARK(BM_DecodeLargeScript);
BENCHMARK(BM_PlainHookRun)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorstHookRun)->Apply(WorstHookRunArguments)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorstListHookRun)->Apply(WorstListHookRunArguments)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both sides in one run, alternated (Interleave.h): each round times a block
// of the script's runs and a block of Lua's runs of the same loop, so that
// both see the same load, each block timed by the thread's CPU time; the
// verdict is the ratio of the fastest block of
// each side (Lua's time / the script's time, above 1 when the script is
// faster). The separate runs above stay in the console output.
struct LuaLoop {
  explicit LuaLoop(const std::string& chunk) : lua(luaL_newstate()) {
    luaL_openlibs(lua);
    const std::string code = std::string("local n = ") + std::to_string(kIterations) + "\n" + chunk;
    if (luaL_loadstring(lua, code.c_str()) != LUA_OK || lua_pcall(lua, 0, 1, 0) != LUA_OK ||
        !lua_isfunction(lua, -1)) {
      return;
    }
    function = luaL_ref(lua, LUA_REGISTRYINDEX);
  }
  ~LuaLoop() { lua_close(lua); }
  bool Ready() const { return function != LUA_NOREF; }
  // `argument` < 0: the loop takes none.
  bool Run(int32_t argument = -1) {
    lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
    if (argument >= 0) lua_pushinteger(lua, argument);
    const bool ran = lua_pcall(lua, argument >= 0 ? 1 : 0, 1, 0) == LUA_OK;
    lua_pop(lua, 1);
    return ran;
  }
  lua_State* lua;
  int function = LUA_NOREF;
};

// Both sides run on the benchmark's thread alone, so its CPU time is their
// work without the time other processes took the core away.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct ScriptAgainstLua {
  const char* what;
  uint32_t script;
  std::string lua;
  int runsPerBlock;  // a block takes about a millisecond on both sides
  double goal;       // 0: for information
  // >= 0: handed to both sides' loop as its first argument (the script's
  // first int local, placed after the state is acquired as a hook's are).
  int32_t argument = -1;
  uint32_t limit = 100000000;
  // Each run finds its script in the cache first, as the interface runtime
  // finds a hook's (the Lua side takes its function from the registry).
  bool lookUp = false;
};

const std::vector<ScriptAgainstLua>& ScriptAgainstLuaCases() {
  static const std::vector<ScriptAgainstLua> cases = {
      {"loop sum, speed against Lua 5.4", 1, kLuaIntegerSum, 4, 1.0},
      {"loop sum (bound an argument, counter a local), speed against Lua 5.4", 13, kLuaArgumentSum, 4, 1.0,
       kIterations},
      {"recursive fib, speed against Lua 5.4", 7, LuaFibChunk(), 1, 1.0},
      // Lua's fib tests its base case first too.
      {"recursive fib (base case first), speed against Lua 5.4", 15, LuaFibChunk(), 1, 1.0},
      {"array fill, speed against Lua 5.4", 8, LuaArrayFillChunk(), 40, 1.0},
      {"string building, speed against Lua 5.4", 2, kLuaStringBuilding, 1, 1.0},
      {"nested calls, speed against Lua 5.4", 3, kLuaNestedCalls, 1, 1.0},
      {"calls with arguments and locals, speed against Lua 5.4", 11, kLuaArgumentCalls, 1, 1.0, kIterations},
      // Acquire, three instructions, release, against a Lua call of an
      // empty function: what every hook pays.
      {"empty hook run, speed against a Lua call of an empty function", 9, kLuaEmptyFunction, 10000, 1.0, -1,
       ScriptRunner::kHookLimit},
      // The three below take longer blocks and have rounds of their own
      // (kFirstLongCase).
      // One block is one run: 20,000 appends to a text that grows to 20,000
      // bytes, each copying it on Lua's side and charged by its bytes on the
      // script's.
      {"text append (s = s .. \"x\", 20,000 times), speed against Lua 5.4", 16, LuaTextAppendChunk(), 1, 1.0},
      {"array fill (5,000 elements, 600 times in one run), speed against Lua 5.4", 17, LuaArrayFillsChunk(), 1,
       1.0},
      // 100,000 hooks a block, each found in the cache, given a state, run to
      // its end and its state given back, against as many Lua calls of an
      // empty function taken from the registry.
      {"empty hook run (100,000 as the interface runtime runs them), speed against Lua 5.4", 18, kLuaEmptyFunction,
       kHookRuns, 1.0, -1, ScriptRunner::kHookLimit, true},
  };
  return cases;
}

void BM_ScriptAgainstLuaInterleaved(benchmark::State& bench) {
  const ScriptAgainstLua& c = ScriptAgainstLuaCases()[static_cast<size_t>(bench.range(0))];
  BenchMachine machine;
  std::shared_ptr<const Script> script;
  if (machine.cache.GetScript(c.script, script) != ScriptLoad::Ready) {
    bench.SkipWithError("the benchmark scripts did not assemble");
    return;
  }
  LuaLoop lua(c.lua);
  if (!lua.Ready()) {
    bench.SkipWithError("the Lua chunk did not return its loop");
    return;
  }
  bool failed = false;
  auto timeScript = [&] {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < c.runsPerBlock; ++i) {
      // The interface runtime holds the hook's script in a reference of its
      // own for the run.
      std::shared_ptr<const Script> found;
      if (c.lookUp && machine.cache.GetScript(c.script, found) != ScriptLoad::Ready) failed = true;
      const std::shared_ptr<const Script>& run = c.lookUp ? found : script;
      ScriptState* state = machine.runner.AcquireState(run);
      if (state == nullptr) {
        failed = true;
        break;
      }
      if (c.argument >= 0) state->intLocals[0] = c.argument;
      machine.runner.RunScript(run, c.limit, *state);
      failed |= machine.runner.LastStatus() != ScriptStatus::Continue;
    }
    return ThreadCpuSeconds() - start;
  };
  auto timeLua = [&] {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < c.runsPerBlock; ++i) failed |= !lua.Run(c.argument);
    return ThreadCpuSeconds() - start;
  };
  const hlx::bench::InterleavedRatios ratios = hlx::bench::RunInterleaved(bench, timeScript, timeLua);
  if (failed) {
    bench.SkipWithError("a loop failed");
    return;
  }
  if (ratios.timed) hlx::bench::RecordRatio(std::string(c.what) + ", interleaved", ratios.fastest, c.goal);
}
// The cases from here on take several milliseconds a block: fewer rounds.
constexpr int kFirstLongCase = 9;
BENCHMARK(BM_ScriptAgainstLuaInterleaved)
    ->DenseRange(0, kFirstLongCase - 1)
    ->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptAgainstLuaInterleaved)
    ->DenseRange(kFirstLongCase, static_cast<int>(ScriptAgainstLuaCases().size()) - 1)
    ->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hlx
