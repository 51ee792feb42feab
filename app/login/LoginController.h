// LoginController: runs one login at a time, to the lobby or to a game
// world, as numbered stages, one stage handler per game tick.
//
// The tick's part (UpdateStage) decides the time-outs, the retries on
// alternating ports and the failure exit; the stage handlers do the work of
// each stage. The controller registers the connect stage (10) itself; the
// stages of the login protocol (handshake, login block, replies) are
// registered by the code that speaks that protocol. A stage without a
// handler sends the attempt back to stage 10.
//
// The controller is owned by the application. It does not own the
// connections or the server addresses it is pointed at (the application
// does), nor its host. It owns its two sign-in flows. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "app/login/SignInFlows.h"

namespace hlx {

class Connection;
class LoginHost;
struct ServerAddress;

class LoginController {
 public:
  static constexpr int32_t kTicksPerSecond = 50;
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kConnect = 10;
  static constexpr int32_t kConnecting = 15;
  static constexpr int32_t kPaused = 100;
  static constexpr int32_t kQueueWait = 210;
  static constexpr int32_t kLobbyLogin = 1;
  static constexpr int32_t kWorldLogin = 2;
  static constexpr int32_t kQueueReply = 42;
  static constexpr float kMusicFadeSeconds = 1.2f;

  using StageHandler = std::function<void(LoginController&)>;

  // lobby/world: the connections and addresses of the two kinds of login.
  LoginController(LoginHost& host, Connection& lobbyConnection, ServerAddress& lobbyAddress,
                  Connection& worldConnection, ServerAddress& worldAddress);

  // The tick's step: time-out, retry or failure exit, then one handler.
  void UpdateStage();
  void Update() { UpdateStage(); }

  // Starts an attempt of the given kind at stage 10 (counters 0, result -3).
  void BeginAttempt(int32_t loginKind);

  // false: ends any login and returns to the login screen; true: client
  // state 40 and a new world login.
  void WorldLogin(bool start);

  void RegisterStage(int32_t stageNumber, StageHandler handler) { stageHandlers[stageNumber] = std::move(handler); }

  // Writes the reply code of the current kind: lobby for kind 1, world otherwise.
  void Record(int32_t code);

  Connection& CurrentConnection() { return kind == kLobbyLogin ? lobbyConnection : worldConnection; }
  ServerAddress& CurrentAddress() { return kind == kLobbyLogin ? lobbyAddress : worldAddress; }

  int32_t stage = kIdle;
  int32_t kind = kLobbyLogin;
  int32_t stageTicks = 0;
  int32_t retries = 0;
  int32_t longWait = 0;
  bool busy = false;
  int32_t worldResult = -2;
  int32_t lobbyResult = -2;
  DeviceCodeSignIn deviceCode;
  SocialSignIn social;

 private:
  void Connect();  // stage 10

  LoginHost& host;
  Connection& lobbyConnection;
  ServerAddress& lobbyAddress;
  Connection& worldConnection;
  ServerAddress& worldAddress;
  std::map<int32_t, StageHandler> stageHandlers;
};

}  // namespace hlx
