// Assembles script 1 of a source, decodes it and runs it on a booted
// client's own runner; what the stacks held when the run ended.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "core/buffer/ByteBuffer.h"
#include "script/vm/Script.h"
#include "script/vm/ScriptRunner.h"
#include "tests/app/ClientHarness.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {

struct ClientScriptRun {
  ScriptStatus status = ScriptStatus::Error;
  std::vector<int32_t> ints;
  std::vector<std::string> strings;
};

// prepare: binds what the script's event holds before it runs; variables:
// the definitions its variable instructions name (null: none).
inline ClientScriptRun RunClientScript(ClientApplication& app, const std::string& source,
                                       const std::function<void(ScriptState&)>& prepare = nullptr,
                                       ScriptVariableSource* variables = nullptr) {
  ClientScriptRun result;
  const auto files = Assemble(source);
  auto found = files.find(1);
  if (found == files.end()) return result;
  ByteBuffer file;
  file.Resize(found->second.size());
  file.SetPosition(0);
  file.WriteBytes(found->second.data(), found->second.size());
  file.SetPosition(0);
  auto script = std::make_shared<Script>();
  if (script->Decode(file, &ScriptOpcodeTable::IsCore, variables) != ScriptLoad::Ready) return result;
  ScriptRunner& runner = *Inside(app).clientMembers->scriptRunner;
  ScriptState* state = runner.AcquireState(script);
  if (state == nullptr) return result;
  if (prepare) prepare(*state);
  runner.RunScript(script, ScriptRunner::kHookLimit, *state);
  result.status = runner.LastStatus();
  for (int32_t i = 0; i < state->intStackSize; ++i) result.ints.push_back(state->intStack[i]);
  for (int32_t i = 0; i < state->stringStackSize; ++i) {
    const String* text = state->stringStack[i].GetString();
    result.strings.emplace_back(text != nullptr ? std::string(text->View()) : std::string());
  }
  return result;
}

}  // namespace hlx::test
