// Runs one operation of an opcode table holding the machine's, the game
// state's and the client state's operations, on a state whose current
// instruction is that operation; the game state and the client state hosts
// are bound for the test's lifetime.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "ops/ClientStateOperations.h"
#include "ops/GameStateOperations.h"
#include "protocol/GameState.h"
#include "tests/ops/OperationRunner.h"

namespace hlx::test {

class ClientStateMachine : public OperationRunner {
 public:
  ClientStateMachine() {
    RegisterMachineOperations(table_);
    RegisterGameStateOperations(table_);
    RegisterClientStateOperations(table_);
    GameStateHosts game;
    game.game = &gameState;
    BindGameStateHosts(game);
    BindClientStateHosts(hosts);
  }
  ~ClientStateMachine() {
    BindGameStateHosts(GameStateHosts{});
    BindClientStateHosts(ClientStateHosts{});
  }
  // Binds `hosts` after a test filled it.
  void Bind() { BindClientStateHosts(hosts); }

  GameState gameState;
  ClientStateHosts hosts;
};

}  // namespace hlx::test
