// Decodes arbitrary bytes as a client script and runs what decodes with a
// small instruction limit; calls to any id run the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/buffer/ByteBuffer.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptRunner.h"
#include "script/vm/Variables.h"

namespace {

// Hands the script cache its data. One buffer stands for every script id, so nested calls share
// its bytes and its position, and ten fixed variables stand for all variable ids.
class FuzzSource : public hlx::ScriptFileSource {
 public:
  FuzzSource() {
    for (uint32_t domain = 0; domain < 10; ++domain) {
      auto variable = std::make_shared<hlx::ScriptVariable>();
      variable->domainId = domain;
      // The ten domains cycle through four type values: domains 0, 4 and 8 get type 0, domain 6
      // gets type 2.
      variable->type = static_cast<hlx::ScriptValueType>(domain % 4);
      variables[domain] = variable;
    }
    varBit = std::make_shared<hlx::ScriptVarBit>();
    // The base is the same object that domain 2 hands out, not a copy.
    varBit->base = variables[2];
    varBit->lowBit = 3;
    varBit->highBit = 9;
  }
  hlx::ByteBuffer* GetScriptFile(uint32_t) override { return &file; }
  std::shared_ptr<const hlx::ScriptVariable> FindVariableDefinition(uint32_t domainId, int32_t id) override {
    // Multiples of three, zero among them, have no definition, so scripts also reach the path for
    // an unknown variable. Otherwise the id plays no part: ids 4 and 5 in domain 12 both give the
    // variable of domain 2.
    if (id % 3 == 0) return nullptr;
    return variables[domainId % 10];
  }
  std::shared_ptr<const hlx::ScriptVarBit> FindVarBitDefinition(int32_t id) override {
    return id % 2 == 0 ? varBit : nullptr;
  }

  hlx::ByteBuffer file;
  std::shared_ptr<hlx::ScriptVariable> variables[10];
  std::shared_ptr<hlx::ScriptVarBit> varBit;
};

// Small client state for the library instructions that read it: one
// container, a filled slot table, two stats and a group of two members.
class FuzzClientState : public hlx::ScriptItemContainers,
                        public hlx::ScriptRequestSender,
                        public hlx::ScriptClientValues,
                        public hlx::ScriptMemberGroupQueries {
 public:
  FuzzClientState() {
    group.name = hlx::String("group");
    group.texts = {hlx::String("a")};
    group.members.resize(2);
    group.members[0].subRecords = {{1, 2}};
  }
  // Only container 93 with flag 0 has slots; any other pair answers -1.
  int32_t SlotCount(int32_t id, int32_t flag) override { return id == 93 && flag == 0 ? 4 : -1; }
  hlx::ScriptItemSlot Slot(int32_t, int32_t, int32_t slot) override { return {slot == 1 ? -1 : 995, slot * 7}; }
  int32_t SlotVariable(int32_t, int32_t, int32_t slot, int32_t variable) override { return slot ^ variable; }
  // The mask keeps the size within 0 to 63 even for a negative id: -1 gives 63.
  int32_t DefinitionSize(int32_t id) override { return id & 63; }
  // The value is written even when the answer is false: key 5 stores 5 and still reports no entry.
  bool DefinitionEntry(int32_t, int32_t key, int32_t& value) override {
    value = key;
    return key % 2 == 0;
  }
  int32_t ItemGroup(int32_t item) override { return item & 3; }
  int32_t ParamDefault(int32_t param) override { return param; }
  bool ItemParam(int32_t item, int32_t param, int32_t& value) override {
    value = item + param;
    return param % 2 == 0;
  }
  void SendRequest(hlx::ScriptConnection, int32_t, int32_t, const uint8_t* payload, uint32_t size) override {
    // Reading every byte makes a size larger than the payload show up as a bad read under a memory
    // checker; the sink gives the reads a use.
    for (uint32_t i = 0; i < size; ++i) sink ^= payload[i];
  }
  bool Slot(int32_t row, int32_t slot, hlx::ScriptSlotRecord& record) override {
    // Rows and slots outside 0 to 7 are refused with the record untouched. Inside, the state wraps
    // to three bits: row 3, slot 6 gives 9 & 7 = 1.
    if (row < 0 || row >= 8 || slot < 0 || slot >= 8) return false;
    record.state = (row + slot) & 7;
    return true;
  }
  bool Stat(int32_t stat, hlx::ScriptStatRecord& record) override {
    if (stat < 0 || stat >= 2) return false;
    record.hasDetail = true;
    record.detailFlag = 1;
    record.detailCap1 = 990;
    return true;
  }
  bool MembersWorld() override { return false; }
  int32_t LocalPlayerIndex() override { return 1; }
  void ClipboardText(hlx::String& text) override { text = hlx::String("clip"); }
  int32_t MenuOptionSetting() override { return menuSetting; }
  void SetMenuOptionSetting(int32_t value) override { menuSetting = value; }
  void SetInputSetting(int64_t) override {}
  int32_t LoginBlockValue() override { return 0; }
  void ClearClientFlagA() override {}
  void ConfigureLoadingScreenList(int32_t, bool, int32_t) override {}
  void ConfigureLoadingScreen(const int32_t*) override {}
  const hlx::ScriptGroupRecord* Group() override { return &group; }
  void MemberVariable(int32_t, const hlx::ScriptVariable& variable, hlx::TypedValue& value) override {
    value.CopyFrom(variable.defaultValue);
  }
  // A constant clock keeps results that depend on the time the same from run to run.
  uint64_t NowMs() override { return 123456; }
  int64_t LocalPlayerTimeOffset() override { return 0; }

  hlx::ScriptGroupRecord group;
  // Survives from one input to the next, since the object is static in the entry point.
  int32_t menuSetting = 0;
  uint8_t sink = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call only and never freed, as the static runner keeps using it.
  static hlx::ScriptOpcodeTable* table = [] {
    auto* t = new hlx::ScriptOpcodeTable;
    hlx::RegisterMachineOperations(*t);
    return t;
  }();
  // One machine for the whole run; the cache is made afresh for each input.
  static hlx::VariableDomain player, client, server;
  static hlx::ScriptContext context;
  static hlx::ScriptRunner runner(context, *table);
  static FuzzClientState clientState;
  context.itemContainers = &clientState;
  context.requests = &clientState;
  context.clientValues = &clientState;
  context.memberGroupQueries = &clientState;
  // Declared before the cache that is built on it, so it is destroyed after the cache.
  FuzzSource source;
  source.file.Resize(size);
  // An empty input may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (size > 0) std::memcpy(source.file.Data(), data, size);
  hlx::ScriptCache cache(source);
  // The context outlives this local cache, so the pointer is set anew for each input before
  // anything runs.
  context.scriptCache = &cache;
  context.playerVariables = &player;
  context.clientVariables = &client;
  context.serverVariables = &server;
  std::shared_ptr<const hlx::Script> script;
  if (cache.GetScript(1, script) != hlx::ScriptLoad::Ready) return 0;
  hlx::ScriptState* state = runner.AcquireState(script);
  runner.RunScript(script, 2000, *state);
  // A script that suspends itself again after each update gets three at most, so the loop ends.
  for (int tick = 0; tick < 3 && runner.SuspendedCount() > 0; ++tick) runner.Update();
  context.scriptCache = nullptr;
  return 0;
}
