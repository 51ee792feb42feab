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
#include "tests/ops/OperationRunner.h"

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

class OpsMachine : public OperationRunner {
 public:
  OpsMachine() {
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

  GameState game;
  SpriteKeywordTable spriteKeywords;
  RecordingRequests requests;
  bool hasPlayer = true;
  std::string playerName = "Hero";
  bool playerMember = false;
};

// Chat messages of a type, bodies newest first.
inline std::vector<std::string> Bodies(const GameState& game, int32_t type) {
  std::vector<std::string> out;
  for (int32_t id : game.chat.MessagesOfType(type)) out.emplace_back(game.chat.Find(id)->text.View());
  return out;
}

}  // namespace hlx::test
