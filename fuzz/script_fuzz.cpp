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

class FuzzSource : public hlx::ScriptFileSource {
 public:
  FuzzSource() {
    for (uint32_t domain = 0; domain < 10; ++domain) {
      auto variable = std::make_shared<hlx::ScriptVariable>();
      variable->domainId = domain;
      variable->type = static_cast<hlx::ScriptValueType>(domain % 4);
      variables[domain] = variable;
    }
    varBit = std::make_shared<hlx::ScriptVarBit>();
    varBit->base = variables[2];
    varBit->lowBit = 3;
    varBit->highBit = 9;
  }
  hlx::ByteBuffer* GetScriptFile(uint32_t) override { return &file; }
  std::shared_ptr<const hlx::ScriptVariable> FindVariableDefinition(uint32_t domainId, int32_t id) override {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hlx::ScriptOpcodeTable* table = [] {
    auto* t = new hlx::ScriptOpcodeTable;
    hlx::RegisterMachineOperations(*t);
    return t;
  }();
  // One machine for the whole run; the cache is made afresh for each input.
  static hlx::VariableDomain player, client, server;
  static hlx::ScriptContext context;
  static hlx::ScriptRunner runner(context, *table);
  FuzzSource source;
  source.file.Resize(size);
  if (size > 0) std::memcpy(source.file.Data(), data, size);
  hlx::ScriptCache cache(source);
  context.scriptCache = &cache;
  context.playerVariables = &player;
  context.clientVariables = &client;
  context.serverVariables = &server;
  std::shared_ptr<const hlx::Script> script;
  if (cache.GetScript(1, script) != hlx::ScriptLoad::Ready) return 0;
  hlx::ScriptState* state = runner.AcquireState(script);
  runner.RunScript(script, 2000, *state);
  for (int tick = 0; tick < 3 && runner.SuspendedCount() > 0; ++tick) runner.Update();
  context.scriptCache = nullptr;
  return 0;
}
