// The login tests' common pieces: the application's side as the login
// controller sees it (Host), the controller with its connections and
// decoders (Fixture) and the login peer's arguments.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/login/LobbyConnectStages.h"
#include "app/login/LoginController.h"
#include "app/login/LoginHost.h"
#include "app/login/LoginReport.h"
#include "app/login/ServerAddress.h"
#include "app/login/WorldSwitchTarget.h"
#include "app/tick/ClientState.h"
#include "net/Connection.h"
#include "net/LoginCrypto.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ProtocolHost.h"
#include "protocol/WorldList.h"
#include "tests/net/TestPeer.h"

namespace hlx::login_test {

using test::TestPeer;

// Each line is matched by its prefix and cut after it: 8 characters for "modulus=", 9 for
// "exponent=". Other lines are ignored, and a repeated name keeps its last value. A file that
// cannot be opened leaves both strings empty, so the result is then whatever Set makes of them.
inline bool LoadLoginKey(RsaKey& key) {
  std::ifstream file(std::string(HLX_SOURCE_DIR) + "/tools/keys/test_login.pub");
  std::string line, modulus, exponent;
  while (std::getline(file, line)) {
    if (line.rfind("modulus=", 0) == 0) modulus = line.substr(8);
    if (line.rfind("exponent=", 0) == 0) exponent = line.substr(9);
  }
  return key.Set(exponent, modulus);
}

// The application's side as the login and the protocol see it: the client
// state, the archives (all ready, each index checksum archive * 1000 + 7,
// unless listed as missing) and the trust values.
class Host final : public LoginHost, public ProtocolHost {
 public:
  int32_t CurrentClientState() override { return state; }
  void SetClientState(int32_t newState) override {
    // The decoders are told before the field changes, so CurrentClientState still answers the old
    // state during this call.
    if (decoders != nullptr) decoders->OnStateChange(state, newState);
    state = newState;
  }
  void FadeOutLoginMusic(float) override {}
  void TellLauncherInGame(bool) override {}
  void StartLocalPlayer(int32_t playerIndex, int32_t accessLevel) override {
    startedPlayerIndex = playerIndex;
    startedAccessLevel = accessLevel;
    // Keeps the state at the moment of the call, so a test can check whether the player was
    // started before or after a state change.
    stateAtPlayerStart = state;
  }
  bool ArchiveReady(int32_t archive) override { return missing.count(archive) == 0; }
  // Archive 2 gives 2007, so each archive has its own checksum and a mixed-up index shows.
  uint32_t ArchiveChecksum(int32_t archive) override { return static_cast<uint32_t>(archive * 1000 + 7); }
  bool ReadTrustValue(int32_t hash, int32_t& value) override {
    // There is one slot, not a map: storing a second hash replaces the first, and reading any
    // other hash fails with the caller's value untouched.
    if (!trustStored || hash != trustHash) return false;
    value = trust;
    return true;
  }
  void StoreTrustValue(int32_t hash, int32_t value) override {
    trustStored = true;
    trustHash = hash;
    trust = value;
  }
  bool ScriptsWaiting() override { return false; }
  bool LobbySessionActive() override { return false; }
  bool LoginInProgress() override { return controller != nullptr && controller->stage != 0; }
  void KeepLocalPlayerName(const std::string& name) override { keptNames.push_back(name); }
  std::vector<std::string> keptNames;
  bool ReadLoginValue(const std::string& key, std::string& value) override {
    auto it = loginValues.find(key);
    if (it == loginValues.end()) return false;
    value = it->second;
    return true;
  }
  void StoreLoginValue(const std::string& key, const std::string& value) override { loginValues[key] = value; }
  bool OpenUrl(const std::string& url) override {
    openedUrls.push_back(url);
    return true;
  }
  void ReportStall(const LoginStall& stall) override { stalls.push_back(stall); }
  bool LobbyStepIdle() override { return lobbyStepIdle; }
  void ClearClientVariables() override {
    if (clearVariables) clearVariables();
  }
  // Without a callback this reports success and adds nothing to the entries.
  bool StoreClientVariables(ByteBuffer& entries) override { return !storeVariables || storeVariables(entries); }
  bool SwitchTarget(ServerAddress& address) override {
    return switchList != nullptr && CopySwitchTarget(*switchList, address);
  }
  bool RestorePreviousWorld() override {
    // Counted even when switchFlag makes the call answer false.
    ++restores;
    return switchFlag;
  }

  int32_t state = ClientState::kLoginScreen;
  std::set<int32_t> missing;
  int32_t startedPlayerIndex = -2;  // -2: never started
  int32_t startedAccessLevel = -2;
  int32_t stateAtPlayerStart = -1;
  bool trustStored = false;
  int32_t trustHash = 0;
  int32_t trust = 0;
  std::map<std::string, std::string> loginValues;
  std::vector<std::string> openedUrls;
  std::vector<LoginStall> stalls;  // as told, in order
  bool lobbyStepIdle = true;
  bool switchFlag = false;
  int restores = 0;
  std::function<void()> clearVariables;                // the client-variable store; null: nothing kept
  std::function<bool(ByteBuffer&)> storeVariables;
  const WorldList* switchList = nullptr;  // the world switch's list; null: no target
  PacketDecoderSet* decoders = nullptr;
  LoginController* controller = nullptr;
};

// Wires one client side to a running peer. The members are built first, in declared order; the
// constructor's body then loads the key, fills the addresses and details, and links the host back
// to the decoders and controller.
struct Fixture {
  // timeOuts: the controller's, shorter for the tests that wait them out.
  explicit Fixture(const TestPeer& peer, LoginTimeOuts timeOuts = LoginTimeOuts()) : timeOuts(timeOuts) {
    // The result is kept instead of checked here, so a test has to look at keyLoaded itself.
    keyLoaded = LoadLoginKey(key);
    lobbyAddress = {"127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")),
                    static_cast<uint16_t>(peer.Port("port_b")), false};
    worldAddress = lobbyAddress;
    details.language = 1;
    details.game = 2;
    // These point into this same Fixture, so they hold only while it stays where it was built.
    // Until they are set, state changes reach no decoder and LoginInProgress answers false.
    host.decoders = &decoders;
    host.controller = &controller;
  }
  // Ticks until the attempt ends or leaves the stage range; bounded.
  void RunAttempt(int32_t stopAtStage = -1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The stop stage is tested before the first tick, so a controller already there is not
    // advanced. Reaching the 20 second deadline is not reported: the caller tells the outcome from
    // controller.stage.
    while (controller.stage != 0 && controller.stage != stopAtStage && std::chrono::steady_clock::now() < deadline) {
      controller.UpdateStage();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  LoginTimeOuts timeOuts;
  Host host;
  RsaKey key;
  bool keyLoaded = false;
  ServerAddress lobbyAddress;
  ServerAddress worldAddress;
  LobbyLoginDetails details;
  Connection lobby;
  Connection game;
  // Has to stay below everything it is given, since members are initialised in declared order.
  // Destruction runs the other way, so the controller goes before the connections and the host.
  LoginController controller{host, lobby, lobbyAddress, game, worldAddress, key, details, timeOuts};
  ProtocolClient client{host};
  PacketDecoderSet decoders{client, game, lobby};
};

inline std::vector<std::string> PeerArgs(std::vector<std::string> extra) {
  std::vector<std::string> args = {"--login-key", std::string(HLX_SOURCE_DIR) + "/tools/keys/test_login.key",
                                   "--password", "secret"};
  // The caller's arguments follow the fixed four: two extra ones make a list of six.
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Matches on the event name alone, so it does not tell several logins to one peer apart.
inline Json::Value LoginRecord(const TestPeer& peer) {
  return peer.WaitForRecord([](const Json::Value& r) { return r["event"] == "login"; });
}


}  // namespace hlx::login_test
