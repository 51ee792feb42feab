// Runs one operation of an opcode table by name, on a state whose current
// instruction is that operation, and reads back what it pushed. The test
// machines of this folder derive from it and register and bind what their
// operations need.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx::test {

class OperationRunner {
 public:
  OperationRunner() : state_(std::make_unique<ScriptState>()) {}

  ScriptStatus Run(const char* name, const std::vector<int32_t>& ints, const std::vector<std::string>& strings = {}) {
    const int32_t opcode = ScriptOpcodeTable::FindByName(name);
    EXPECT_GE(opcode, 0) << name;
    if (opcode < 0) return ScriptStatus::Error;
    auto script = std::make_shared<Script>();
    script->opcodes = {static_cast<uint16_t>(opcode)};
    script->intOperands = {0};
    state_->SetCurrentScript(script);
    state_->pc = 0;
    state_->intStackSize = state_->stringStackSize = state_->longStackSize = 0;
    state_->stackFault = false;
    for (int32_t v : ints) state_->PushInt(v);
    for (const std::string& s : strings) state_->PushString(String(std::string_view(s)));
    ScriptOperation operation = table_.Get(static_cast<uint16_t>(opcode));
    if (operation == nullptr) return ScriptStatus::NotImplemented;
    const ScriptStatus status = operation(context, *state_);
    return state_->stackFault ? ScriptStatus::Error : status;
  }
  std::vector<int32_t> Ints() const {
    return std::vector<int32_t>(state_->intStack, state_->intStack + state_->intStackSize);
  }
  std::vector<std::string> Strings() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < state_->stringStackSize; ++i) {
      const String* text = state_->stringStack[i].GetString();
      out.emplace_back(text != nullptr ? std::string(text->View()) : "<not text>");
    }
    return out;
  }
  // The operation's pushed ints (expects it to continue).
  std::vector<int32_t> Pushed(const char* name, const std::vector<int32_t>& ints,
                              const std::vector<std::string>& strings = {}) {
    EXPECT_EQ(Run(name, ints, strings), ScriptStatus::Continue) << name;
    return Ints();
  }
  // The one int the operation pushed (INT_MIN when it pushed none).
  int32_t Int(const char* name, const std::vector<int32_t>& ints, const std::vector<std::string>& strings = {}) {
    const std::vector<int32_t> left = Pushed(name, ints, strings);
    EXPECT_EQ(left.size(), 1u) << name;
    return left.empty() ? INT_MIN : left.back();
  }
  ScriptState& State() { return *state_; }
  const ScriptOpcodeTable& Table() const { return table_; }

  ScriptContext context;

 protected:
  ScriptOpcodeTable table_;

 private:
  std::unique_ptr<ScriptState> state_;
};

}  // namespace hlx::test
