// The game-control packets that reach the running client's login and state:
// leaving the world and forgetting the login (the remembered values emptied,
// the tokens revoked at the web host) and the client reset (back to state 0
// through the title, then a new world login).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/login/ClientSignIn.h"
#include "app/login/LoginController.h"
#include "app/login/OAuthTokens.h"
#include "app/tick/ClientState.h"
#include "core/buffer/ByteBuffer.h"
#include "protocol/PacketDecoderSet.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/SignInSupport.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

class ServicePacketsApp final : public ClientApplication {
 public:
  explicit ServicePacketsApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

struct StateRecorder final : ClientStateObserver {
  void OnStateChange(int32_t oldState, int32_t newState) override { changes.emplace_back(oldState, newState); }
  std::vector<std::pair<int32_t, int32_t>> changes;
};

int32_t RunServicePacket(PacketDecoderSet& set, int32_t opcode, std::vector<uint8_t> bytes) {
  ByteBuffer payload;
  payload.Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(payload.Data(), bytes.data(), bytes.size());
  payload.SetPosition(0);
  const PacketStatus& status = set.Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr);
  return payload.Failed() ? PacketStatus::Failed.code : status.code;
}

struct ServiceFixture {
  ServiceFixture() {
    Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
    app.InitClient();
  }
  ~ServiceFixture() {
    app.ReleaseClientMembers();
  }
  ManualClock clock;
  ServicePacketsApp app{clock};
};

// Packet 43: unless the client keeps its login (variants 7 and 8, or the
// one-time login switched on), the remembered display name and account are
// emptied and the refresh token revoked; the world is left in every case.
TEST(ClientServicePackets, LeaveWorldAndForgetLoginRevokesTheTokens) {
  struct Case {
    int32_t variant;
    bool otl;
    bool forgets;
  };
  const Case cases[] = {{0, false, true}, {7, false, false}, {8, false, false}, {0, true, false}};
  for (const Case& c : cases) {
    test::TestPeer web;
    ASSERT_TRUE(web.Start("webhost/webhost.py", {}));
    ServiceFixture f;
    ASSERT_TRUE(Inside(f.app).gameProtocol.packetDecoders && Inside(f.app).signInSession.loginController);
    login_test::PrepareTokens(web);
    ClientSignIn::Options options;
    options.variantCode = c.variant;
    Inside(f.app).signInSession.signIn =
        std::make_unique<ClientSignIn>(*Inside(f.app).signInSession.loginController, Inside(f.app).loginHost, options);
    Inside(f.app).signInSession.loginController->otlEnabled = c.otl;
    Inside(f.app).signInSession.loginValues[LoginController::kDisplayNameKeyOther] = "Display Name";
    Inside(f.app).signInSession.loginValues[LoginController::kLastAccountKey] = "12345";
    Inside(f.app).clientState.Set(ClientState::kInGame);

    EXPECT_EQ(RunServicePacket(*Inside(f.app).gameProtocol.packetDecoders, 43, {5}), PacketStatus::Handled.code);
    EXPECT_EQ(Inside(f.app).gameProtocol.packetDecoders->disconnectReason, 5);
    EXPECT_EQ(Inside(f.app).clientState.Get(), ClientState::kLoginScreen) << "left without a new login";
    EXPECT_EQ(Inside(f.app).signInSession.loginValues[LoginController::kDisplayNameKeyOther].empty(), c.forgets)
        << c.variant;
    EXPECT_EQ(Inside(f.app).signInSession.loginValues[LoginController::kLastAccountKey].empty(), c.forgets)
        << c.variant;
    OAuthTokens& tokens = OAuthTokens::Instance();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (tokens.kind != OAuthTokens::kNone && std::chrono::steady_clock::now() < deadline) {
      tokens.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(tokens.accessToken.empty(), c.forgets) << c.variant;
    // The host logs a request before it answers: once answered, it is there.
    Json::Value revoke;
    for (const Json::Value& r : web.Records()) {
      if (r["route"] == "revoke") revoke = r;
    }
    ASSERT_EQ(revoke.isObject(), c.forgets) << c.variant;
    if (!c.forgets) continue;
    EXPECT_EQ(revoke["body"].asString(), "&token=launcher-refresh&token_type_hint=refresh_token");
    EXPECT_EQ(revoke["basic"].asString(), "com_varnu_auth_desktop_tb:secret");
  }
}

// Packet 183: the world is left (title), the client state goes to 0 with its
// observers told, and a new world login is started (it records 3 here: no
// account is held).
TEST(ClientServicePackets, ClientResetReturnsToStateZeroAndLogsInAgain) {
  ServiceFixture f;
  ASSERT_TRUE(Inside(f.app).gameProtocol.packetDecoders && Inside(f.app).signInSession.loginController);
  StateRecorder recorder;
  Inside(f.app).clientState.AddObserver(recorder);
  Inside(f.app).clientState.Set(ClientState::kInGame);
  recorder.changes.clear();
  EXPECT_EQ(RunServicePacket(*Inside(f.app).gameProtocol.packetDecoders, 183, {}), PacketStatus::Handled.code);
  EXPECT_EQ(Inside(f.app).clientState.Get(), 0);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{ClientState::kInGame, ClientState::kLoginScreen},
                                                             {ClientState::kLoginScreen, 0}};
  EXPECT_EQ(recorder.changes, expected);
  EXPECT_EQ(Inside(f.app).signInSession.loginController->worldResult, 3) << "the world login found no account";
  EXPECT_EQ(Inside(f.app).signInSession.loginController->stage, LoginController::kIdle);
  Inside(f.app).clientState.RemoveObserver(recorder);
}

// Packets 157 and 153 fade the map area's objects of a group; no scene
// object of the client carries a group id, so both are consumed and the
// client says once, at debug level, that nothing fades.
TEST(ClientServicePackets, AreaObjectFadesAreConsumedAndSaidOnce) {
  ServiceFixture f;
  ASSERT_TRUE(Inside(f.app).gameProtocol.packetDecoders);
  SetLogLevel(LogLevel::kDebug);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(RunServicePacket(*Inside(f.app).gameProtocol.packetDecoders, 157, {0, 0x80 + 40, 0x1C, 0x80 + 7, 0}),
              PacketStatus::Handled.code);
    EXPECT_EQ(RunServicePacket(*Inside(f.app).gameProtocol.packetDecoders, 153, {0, 1, 0, 0, 7, 0, 0, 0x80 + 40}),
              PacketStatus::Handled.code);
  }
  const std::string console = testing::internal::GetCapturedStdout();
  const std::string line = "area object fades: no scene object of this client carries a group id";
  const size_t first = console.find(line);
  EXPECT_NE(first, std::string::npos) << console;
  EXPECT_EQ(console.find(line, first + 1), std::string::npos) << "said once";
}

}  // namespace
}  // namespace hlx
