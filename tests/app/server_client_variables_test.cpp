// The server's writes of the client's own variables in the running client:
// the variable packets go through the client's packet decoders into the game
// state's property registry, the game tick applies them to the client's
// variables, and the interface runtime's change-log hooks of a loaded
// component see the changed ids in the same tick. The interfaces are laid
// out on the client's window (OpenGL on Mesa under Xvfb).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/tick/ClientState.h"
#include "core/buffer/ByteBuffer.h"
#include "core/threads/ThreadPool.h"
#include "interface/ComponentFactory.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "render/gl/RenderContext.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/protocol/GameStateTestSupport.h"

namespace hlx {
namespace {

constexpr int32_t kPanel = 40;
constexpr int32_t kIntegerHookScript = 2100;  // kind 21: the client's integer variables
constexpr int32_t kStringHookScript = 2200;   // kind 22: the client's string variables

class VariablesApp final : public ClientApplication {
 public:
  explicit VariablesApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

// The hook scripts the runtime asked for, in order (none is there to run).
class AskedHookScripts final : public HookScriptSource {
 public:
  explicit AskedHookScripts(std::vector<int32_t>& asked) : asked_(asked) {}
  InterfaceStatus GetScript(int32_t id, std::shared_ptr<const Script>&) override {
    asked_.push_back(id);
    return InterfaceStatus::Failed;
  }

 private:
  std::vector<int32_t>& asked_;
};

class ServerClientVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_EQ(SDL_Init(0), 0);
    pool.Start(1);
    made_ = std::make_unique<VariablesApp>(clock);
    made_->SetThreadPool(pool);
    InitParams params;
    params.arguments = {"hlxclient"};
    ASSERT_TRUE(made_->Init(params));
    ASSERT_NE(made_->MainContext(), nullptr);
    ClientApplication& app = *made_;
    auto owned = std::make_unique<test::TickTestDefinitions>();
    owned->status.loadStage = 4;
    Inside(app).subsystems.definitions = std::move(owned);
    Inside(app).bootDriver->SetBootComplete(true);
    app.InitClient();
    ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->scriptRunner &&
                Inside(app).gameProtocol.packetDecoders);
    Inside(app).gameProtocol.protocolClient->gameState.definitions =
        &loaded;  // the definitions as a loaded cache gives them

    // A panel whose one component watches the client's integer variables 5
    // and 7, and every string variable.
    test::RecordSpec root;
    root.type = 0;
    root.modes[0] = root.modes[1] = 1;
    root.extra = test::LayerExtra(0, 0);
    test::RecordSpec watcher = root;
    watcher.parent = 0;
    watcher.hooks = {test::Hook(21, kIntegerHookScript), test::Hook(22, kStringHookScript)};
    watcher.triggerLists[3] = {5, 7};
    auto source = std::make_unique<test::MemoryInterfaces>();
    source->Add(kPanel, {root, watcher});
    Inside(app).subsystems.interfaces.reset();
    auto made = std::make_unique<InterfaceRuntime>(app.InterfaceParts(), std::move(source),
                                                   std::make_unique<AskedHookScripts>(asked),
                                                   *Inside(app).clientMembers->scriptRunner);
    runtime = made.get();
    Inside(app).interfaceTree = runtime;
    Inside(app).subsystems.interfaces = std::move(made);

    app.SetActive(true);
    for (int i = 0; i < 3 && Inside(app).clientState.Get() != ClientState::kLoginScreen; ++i) app.Tick(true);
    ASSERT_EQ(Inside(app).clientState.Get(), ClientState::kLoginScreen);
    runtime->Manager().SetTopLevelInterface(kPanel);
    app.Tick(true);
    ASSERT_TRUE(runtime->Manager().TopLevel());
    asked.clear();
  }
  void TearDown() override {
    if (made_) {
      made_->ReleaseClientMembers();
      Inside(*made_).subsystems.interfaces.reset();
      made_->Shutdown();
      made_->DestroyWindow();
      made_.reset();
    }
    pool.Stop();
  }
  ClientApplication& App() { return *made_; }

  int32_t Deliver(int32_t opcode, const std::vector<uint8_t>& bytes) {
    ByteBuffer payload;
    payload.Resize(bytes.size());
    if (!bytes.empty()) std::memcpy(payload.Data(), bytes.data(), bytes.size());
    payload.SetPosition(0);
    const PacketStatus& status = Inside(App()).gameProtocol.packetDecoders->Handler(opcode)(
        payload, static_cast<int32_t>(bytes.size()), nullptr);
    return payload.Failed() ? PacketStatus::Failed.code : status.code;
  }
  // The client variable as scripts read it.
  const TypedValue& Client(int32_t id) {
    return Inside(App()).variableDomains.Store(2)->GetValue(*loaded.variables[{2, id}]);
  }
  ComponentPropertyRegistry& Registry() { return Inside(App()).gameProtocol.protocolClient->gameState.properties; }

  ManualClock clock;
  ThreadPool pool;
  std::unique_ptr<VariablesApp> made_;
  test::TestDefinitions loaded;
  InterfaceRuntime* runtime = nullptr;
  std::vector<int32_t> asked;
};

TEST_F(ServerClientVariablesTest, VariablePacketsReachTheClientsVariablesAndTheComponentsChangeHooks) {
  using Ids = std::vector<int32_t>;
  ASSERT_NE(Inside(App()).variableDomains.Store(2), nullptr);
  TypedValue seed;
  seed.SetInt(0x0F);
  Inside(App()).variableDomains.Store(2)->SetValue(*loaded.variables[{2, 5}], seed);
  struct Case {
    const char* what;
    int32_t opcode;
    std::vector<uint8_t> payload;
    int32_t id;
    std::string value;  // as the client's variable reads after the tick
    Ids hooks;          // the hook scripts that ran
  };
  const Case cases[] = {
      {"125: a watched integer", 125, {0x00, 0x01, 0x23, 0x45, 0x00, 0x07}, 7, "74565", {kIntegerHookScript}},
      {"67: an integer no trigger names", 67, {0x00, 0x08, 0xFF}, 8, "1", {}},
      {"46: bits 4-5 of watched 5, seeded from the client's value", 46, {0x00, 0x81, 128 + 3}, 5, "63",
       {kIntegerHookScript}},
      {"57: a string", 57, {0x6E + 128, 0x00, 'h', 'i', 0x00}, 110, "'hi'", {kStringHookScript}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t changes = Registry().changeCount;
    ASSERT_EQ(Deliver(c.opcode, c.payload), test::kHandled);
    EXPECT_EQ(Registry().changeCount, changes + 1);
    ASSERT_NE(Registry().Find(c.opcode == 57 ? 2 : 1, c.id), nullptr) << "waits for the tick";
    App().Tick(true);
    EXPECT_EQ(Registry().Size(), 0u) << "applied and removed";
    EXPECT_EQ(test::ValueText(Client(c.id)), c.value);
    EXPECT_EQ(asked, c.hooks);
    asked.clear();
  }
  const ChangeMarks& marks = Inside(App()).gameProtocol.protocolClient->gameState.marks;
  EXPECT_EQ(marks.counts[ChangeMarks::kClientVariableRing], 3u);
  EXPECT_EQ(marks.counts[ChangeMarks::kClientStringVariableRing], 1u);
}

// A write whose definition is not there changes nothing; one whose
// definition goes before the tick waits in the registry until it is back.
TEST_F(ServerClientVariablesTest, AWriteWaitsWhileItsDefinitionIsNotReady) {
  loaded.ready = false;
  ASSERT_EQ(Deliver(125, {0x00, 0x00, 0x00, 0x09, 0x00, 0x07}), test::kHandled);
  EXPECT_EQ(Registry().Size(), 0u);
  loaded.ready = true;
  ASSERT_EQ(Deliver(125, {0x00, 0x00, 0x00, 0x09, 0x00, 0x07}), test::kHandled);
  loaded.ready = false;
  App().Tick(true);
  ASSERT_NE(Registry().Find(1, 7), nullptr);
  EXPECT_TRUE(asked.empty());
  loaded.ready = true;
  App().Tick(true);
  EXPECT_EQ(Registry().Find(1, 7), nullptr);
  EXPECT_EQ(TypedValueAsInt(Client(7)), 9);
  EXPECT_EQ(asked, std::vector<int32_t>{kIntegerHookScript});
}

}  // namespace
}  // namespace hlx
