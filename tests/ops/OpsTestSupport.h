// Runs one operation of the opcode table on a state whose current
// instruction is that operation, with a sender that records the requests
// and a game state bound as the operations' host.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "ops/GameStateOperations.h"
#include "ops/SpriteKeywordTable.h"
#include "protocol/GameState.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx::test {

struct SentRequest {
  ScriptConnection connection;
  int32_t number;
  int32_t sizeKind;
  std::vector<uint8_t> payload;
};

class RecordingRequests : public ScriptRequestSender {
 public:
  void SendRequest(ScriptConnection connection, int32_t number, int32_t sizeKind, const uint8_t* payload,
                   uint32_t size) override {
    sent.push_back({connection, number, sizeKind, std::vector<uint8_t>(payload, payload + size)});
  }
  std::vector<SentRequest> sent;
};

class OpsMachine {
 public:
  OpsMachine() : state_(std::make_unique<ScriptState>()) {
    RegisterMachineOperations(table_);
    RegisterGameStateOperations(table_);
    RegisterGroupChannelOperations(table_);
    context.requests = &requests;
    GameStateHosts hosts;
    hosts.game = &game;
    hosts.spriteKeywords = &spriteKeywords;
    hosts.localPlayer = [this](String& name, bool& member) {
      if (!hasPlayer) return false;
      name = String(std::string_view(playerName));
      member = playerMember;
      return true;
    };
    BindGameStateHosts(hosts);
  }
  ~OpsMachine() { BindGameStateHosts(GameStateHosts{}); }

  ScriptStatus Run(const char* name, const std::vector<int32_t>& ints, const std::vector<std::string>& strings = {}) {
    const int32_t opcode = ScriptOpcodeTable::FindByName(name);
    EXPECT_GE(opcode, 0) << name;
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
  std::vector<int32_t> Ints() const { return std::vector<int32_t>(state_->intStack, state_->intStack + state_->intStackSize); }
  std::vector<std::string> Strings() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < state_->stringStackSize; ++i) {
      const String* text = state_->stringStack[i].GetString();
      out.emplace_back(text != nullptr ? std::string(text->View()) : "<not text>");
    }
    return out;
  }
  int32_t Int(const char* name, const std::vector<int32_t>& ints, const std::vector<std::string>& strings = {}) {
    EXPECT_EQ(Run(name, ints, strings), ScriptStatus::Continue) << name;
    const std::vector<int32_t> left = Ints();
    EXPECT_EQ(left.size(), 1u) << name;
    return left.empty() ? INT_MIN : left.back();
  }
  ScriptState& State() { return *state_; }
  const ScriptOpcodeTable& Table() const { return table_; }

  GameState game;
  SpriteKeywordTable spriteKeywords;
  RecordingRequests requests;
  ScriptContext context;
  bool hasPlayer = true;
  std::string playerName = "Hero";
  bool playerMember = false;

 private:
  ScriptOpcodeTable table_;
  std::unique_ptr<ScriptState> state_;
};

// Chat messages of a type, bodies newest first.
inline std::vector<std::string> Bodies(const GameState& game, int32_t type) {
  std::vector<std::string> out;
  for (int32_t id : game.chat.MessagesOfType(type)) out.emplace_back(game.chat.Find(id)->text.View());
  return out;
}

}  // namespace hlx::test
