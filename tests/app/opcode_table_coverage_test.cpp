// The client's opcode table as the client init builds it: which entries
// still have no operation, and that no two subsystems register one opcode.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/boot/LauncherParameters.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "core/threads/WorkerRegistry.h"
#include "protocol/GameState.h"
#include "protocol/InterfacePacketHost.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/support/StoreTestSupport.h"
#include "tests/support/TestGraphicsHost.h"

namespace hlx {
namespace {

// Builds the parameters through the same reader that takes an argument list: the text "exe" fills
// the first place, as a program name would, and the pairs follow flat, so {"27", "1"} gives the
// list exe, 27, 1. The vector comes by value so that its strings can be moved into the list.
LauncherParameters CoverageParameters(std::vector<std::string> pairs) {
  ArgumentList list;
  list.texts.push_back("exe");
  for (std::string& text : pairs) list.texts.push_back(std::move(text));
  LauncherParameters parameters;
  ReadLauncherParameters(parameters, list);
  return parameters;
}

class OpcodeTableCoverageTest : public ::testing::Test {
 protected:
  // SDL_Init(0) starts SDL without naming any subsystem. A fatal failure here skips the test body,
  // but TearDown still runs.
  void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
  // The order matters: the workers stop first so that none still runs while the application is
  // destroyed, and SDL_Quit comes last. Without the explicit reset the application would live
  // until the fixture's own destruction, which is after SDL_Quit.
  void TearDown() override {
    WorkerRegistry::Get().StopAll();
    app.reset();
    SDL_Quit();
  }
  test::TempHome home;
  // Declared before the application, which is constructed with it; members are destroyed in
  // reverse order, so the clock outlives the application.
  ManualClock clock;
  std::unique_ptr<ClientApplication> app = std::make_unique<ClientApplication>(clock);
};

TEST_F(OpcodeTableCoverageTest, ListsTheEntriesStillWithoutAnOperation) {
  // Update servers on ports nothing listens on: the boot runs to its end.
  Inside(*app).bootDriver->parameters =
      CoverageParameters({"27", "1", "35", "http://127.0.0.1:1/", "25", "4", "29", "abcde", "41", "9", "42", "9"});
  // The parameters have to be in place before this call. It is an ASSERT because the lines below
  // dereference what the boot creates.
  ASSERT_TRUE(app->StagedBoot());
  ASSERT_TRUE(Inside(*app).clientMembers);
  const ScriptOpcodeTable& table = Inside(*app).clientMembers->opcodeTable;
  std::vector<int32_t> missing;
  std::vector<int32_t> replaced;
  for (uint16_t opcode = 0; opcode < ScriptOpcodeTable::kOpcodeCount; ++opcode) {
    // The two lists are independent: an opcode can be replaced and still have an operation, so it
    // may be in the second list without being in the first.
    if (table.Get(opcode) == nullptr) missing.push_back(opcode);
    if (table.WasReplaced(opcode)) replaced.push_back(opcode);
  }
  std::string list;
  for (int32_t opcode : missing) {
    list += (list.empty() ? "" : " ") + std::to_string(opcode) + ":" + ScriptOpcodeTable::Info(opcode).name;
  }
  std::printf("opcode table: %d of %u entries with an operation; %zu without:\n%s\n", table.RegisteredCount(),
              ScriptOpcodeTable::kOpcodeCount, missing.size(), list.c_str());
  // Checks the table's own count against the walk above: with 3 null entries the count must be 3
  // below kOpcodeCount. Missing entries alone do not fail this test, they are only printed.
  EXPECT_EQ(table.RegisteredCount() + static_cast<int32_t>(missing.size()),
            static_cast<int32_t>(ScriptOpcodeTable::kOpcodeCount));
  // No opcode is claimed by two operations.
  std::string twice;
  for (int32_t opcode : replaced) twice += std::to_string(opcode) + ":" + ScriptOpcodeTable::Info(opcode).name + " ";
  EXPECT_TRUE(replaced.empty()) << "registered twice: " << twice;
}

TEST_F(OpcodeTableCoverageTest, EveryEntryHasAnOperation) {
  Inside(*app).bootDriver->parameters =
      CoverageParameters({"27", "1", "35", "http://127.0.0.1:1/", "25", "4", "29", "abcde", "41", "9", "42", "9"});
  ASSERT_TRUE(app->StagedBoot());
  ASSERT_TRUE(Inside(*app).clientMembers);
  const ScriptOpcodeTable& table = Inside(*app).clientMembers->opcodeTable;
  for (uint16_t opcode = 0; opcode < ScriptOpcodeTable::kOpcodeCount; ++opcode) {
    // EXPECT lets the loop go on, so one run names every opcode that has no operation.
    EXPECT_NE(table.Get(opcode), nullptr) << opcode << ":" << ScriptOpcodeTable::Info(opcode).name;
  }
}

// The server's component, sub-interface, option-slot and public chat packets
// have decoders in the running client, and they reach its interface runtime.
TEST_F(OpcodeTableCoverageTest, TheInterfaceSidePacketsReachTheInterfaceRuntime) {
  Inside(*app).bootDriver->parameters =
      CoverageParameters({"27", "1", "35", "http://127.0.0.1:1/", "25", "4", "29", "abcde", "41", "9", "42", "9"});
  ASSERT_TRUE(app->StagedBoot());
  ASSERT_TRUE(Inside(*app).gameProtocol.packetDecoders && Inside(*app).gameProtocol.protocolClient);
  for (int32_t opcode : {34, 109, 4, 108, 121, 40, 27, 58, 137, 186, 146, 99, 77, 73, 60, 50, 100, 142, 87, 78,
                         32, 25, 33, 101, 97, 115, 118, 35, 56, 45, 102, 42, 81, 22, 55, 39, 116, 140, 30}) {
    EXPECT_FALSE(Inside(*app).gameProtocol.packetDecoders->IsSkipped(opcode)) << opcode;
  }
  auto* runtime = Inside(*app).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  InterfacePacketHost* host = Inside(*app).gameProtocol.protocolClient->gameState.interfaceHost;
  ASSERT_NE(host, nullptr);
  // Addresses are compared, not contents: a second manager in an equal state would fail here,
  // since packets applied to it would not change the runtime's interfaces.
  EXPECT_EQ(host->Interfaces(), &runtime->Manager());
  // The one property registry: the game state's, bound to the runtime's interfaces.
  EXPECT_EQ(&runtime->Properties(), &Inside(*app).gameProtocol.protocolClient->gameState.properties);
  EXPECT_EQ(runtime->Properties().BoundInterfaces(), &runtime->Manager().Set());
  EXPECT_EQ(host->Menu(), &runtime->Menu().Menu());
}

}  // namespace
}  // namespace hlx
