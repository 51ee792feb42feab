// Scripts from a generated cache: assembled by tools/scriptasm, packed into
// cache containers by tools/cachegen, unpacked by the cache's container
// decoder and run through the script cache.
#include <gtest/gtest.h>

#include "cache/CacheContainer.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {
namespace {

// Script 101 adds the squares 0, 1, 4 up to 81 to a running sum, which ends at 285. Times 1000 and
// grouped, it gives "total: 285,000 gp", and 7 + 7 + 3 makes 17 characters. The sum, the text and
// its length go to variables 1, 2 and 3 of domain 2, where the test reads them back.
constexpr const char* kProgram = R"(
script 100 "main"
  locals 2 1 0
  # sum = 0; for i in 0..9: sum = add(sum, i * i)
loop:
  op @PushIntLocal 1
  op @PushIntLocal 0
  op @PushIntLocal 0
  op @MultiplyInts
  op @CallScript 101
  op @PopIntLocal 1
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  int 10
  jump @BranchIfLess loop
  op @PushIntLocal 1
  var @SetVariable 2 1 0
  # text = "total: " + grouped(sum * 1000) + " gp"
  string "total: "
  op @PushIntLocal 1
  int 1000
  op @MultiplyInts
  int 1
  op @FormatNumberGrouped
  string " gp"
  op @JoinStrings 3
  op @PopStringLocal 0
  op @PushStringLocal 0
  var @SetVariable 2 2 0
  op @PushStringLocal 0
  op @GetStringLength
  var @SetVariable 2 3 0
  op @ReturnFromScript
end
script 101 "add"
  locals 2 0 0
  args 2 0 0
  op @PushIntLocal 0
  op @PushIntLocal 1
  op @AddInts
  op @ReturnFromScript
end
)";

// Script files held as cache containers, unpacked on request.
class ContainerScriptSource : public MemoryScriptSource {
 public:
  void AddContainer(uint32_t id, const std::vector<uint8_t>& container) { containers_[id] = container; }
  // Looks only at the containers, so scripts added through the base class are not found here. The
  // returned pointer stays owned by this source; a std::map does not move its elements, so
  // unpacking another id leaves it valid, while asking for the same id again unpacks into the same
  // buffer.
  ByteBuffer* GetScriptFile(uint32_t id) override {
    auto it = containers_.find(id);
    if (it == containers_.end()) return nullptr;
    ByteBuffer packed = ToBuffer(it->second);
    uint8_t failed = 0;
    DecompressContainer(unpacked_[id], packed, failed);
    return failed ? nullptr : &unpacked_[id];
  }

 private:
  std::map<uint32_t, std::vector<uint8_t>> containers_;
  std::map<uint32_t, ByteBuffer> unpacked_;
};

TEST(ScriptEndToEndTest, ScriptsFromAGeneratedCacheRunThroughTheScriptCache) {
  const auto files = Assemble(kProgram);
  ASSERT_EQ(files.size(), 2u);
  const char* types[] = {"gzip", "bzip2"};
  std::vector<std::vector<std::string>> commands;
  FixtureInputs inputs;
  size_t n = 0;
  for (const auto& [id, bytes] : files) {
    const std::string name = std::to_string(id);
    inputs.emplace_back(name + ".bin", bytes);
    // The types alternate over the map's ascending ids, so 100 is packed with gzip and 101 with
    // bzip2, and one run covers both.
    commands.push_back({"container", "--type", types[n++ % 2], "--version", "7", "--in", "{out}/" + name + ".bin",
                        "--out", "{out}/" + name + ".dat"});
  }
  const std::string folder = FixtureFolder("script-containers", commands, inputs);
  ASSERT_FALSE(folder.empty());

  ContainerScriptSource source;
  for (const auto& [id, bytes] : files) source.AddContainer(id, ReadBytes(folder + "/" + std::to_string(id) + ".dat"));
  auto total = source.DefineVariable(2, 1, ScriptValueType::Int);
  auto text = source.DefineVariable(2, 2, ScriptValueType::String);
  auto length = source.DefineVariable(2, 3, ScriptValueType::Int);

  ScriptOpcodeTable table;
  RegisterMachineOperations(table);
  ScriptCache cache(source);
  RecordingSink sink;
  VariableDomain client;
  ScriptContext context;
  context.scriptCache = &cache;
  context.reports = &sink;
  context.clientVariables = &client;
  // The runner comes last because it works on the context and table, and the context points to the
  // cache, sink and variables; destruction in reverse order takes the runner down before them.
  ScriptRunner runner(context, table);

  std::shared_ptr<const Script> main;
  ASSERT_EQ(cache.GetScript(100, main), ScriptLoad::Ready);
  ScriptState* state = runner.AcquireState(main);
  ASSERT_NE(state, nullptr);
  runner.RunScript(main, ScriptRunner::kHookLimit, *state);
  EXPECT_EQ(runner.LastStatus(), ScriptStatus::Continue);
  // The streamed front() is evaluated only when the check fails, so it is not called on an empty
  // list.
  EXPECT_TRUE(sink.texts.empty()) << sink.texts.front();
  EXPECT_EQ(TypedValueAsInt(client.GetValue(*total)), 285);
  ASSERT_NE(client.GetValue(*text).GetString(), nullptr);
  EXPECT_STREQ(client.GetValue(*text).GetString()->CStr(), "total: 285,000 gp");
  EXPECT_EQ(TypedValueAsInt(client.GetValue(*length)), 17);
  // The test fetched only script 100; 101 came in through the cache when CallScript ran.
  EXPECT_EQ(cache.Size(), 2);
  EXPECT_EQ(runner.FreeCount(), ScriptRunner::kStateCount);
}

}  // namespace
}  // namespace hlx::test
