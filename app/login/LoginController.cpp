/*
 * Runs the tick side of a login attempt: it counts time, retries on the other port, ends failures
 * and calls the handler of the current stage. The kind selects the connection, the address and the
 * result slot, so it has to be right before any of them is used. Handlers move the attempt on by
 * changing the stage, which the next tick picks up. Lost connections after the connect stages end
 * the attempt, while time-outs and failed connects are retried first.
 */
#include "app/login/LoginController.h"

#include "app/login/LoginHost.h"
#include "app/login/LoginReport.h"
#include "app/login/OAuthTokens.h"
#include "app/login/ServerAddress.h"
#include "app/tick/ClientState.h"
#include "net/Connection.h"
#include "net/Socket.h"

namespace hlx {

LoginController::LoginController(LoginHost& host, Connection& lobbyConnection, ServerAddress& lobbyAddress,
                                 Connection& worldConnection, ServerAddress& worldAddress, const RsaKey& loginKey,
                                 const LobbyLoginDetails& details, LoginTimeOuts timeOuts)
    : timeOuts(timeOuts),
      host(host),
      lobbyConnection(lobbyConnection),
      lobbyAddress(lobbyAddress),
      worldConnection(worldConnection),
      worldAddress(worldAddress),
      loginKey(loginKey),
      details(details) {
  stageHandlers[kConnect] = [](LoginController& controller) { controller.Connect(); };
  RegisterProtocolStages();
  // The member is named through this because the constructor's parameter of the same name hides it
  // and is not captured.
  auto open = [this](const std::string& url) { return this->host.OpenUrl(url); };
  deviceCode.openUrl = open;
  social.openUrl = open;
}

void LoginController::ConfigureSignIn(const SignInConfig& config) {
  // Outside the local environment the token store is set up in any case; in the local one only
  // when all three token parameters are given. This comes before the base address is read from the
  // store below.
  if (!config.localEnvironment || config.tokenParameters) {
    OAuthTokens::Instance().Configure(config.tokenService, config.clientSecret,
                                      config.variantCode != 7 && config.variantCode != 8);
  }
  deviceCode.baseAddress = OAuthTokens::Instance().baseUrl;
  deviceCode.languageCode = config.languageCode;
  social.baseAddress = "https://" + std::string(kSocialHostLabel) + "." + config.socialDomain + "/";
  social.languageCode = config.languageCode;
}

void LoginController::UpdateStage() {
  if (stage == kIdle && reconnectWaiting) StartWaitingReconnect();
  if (stage == kIdle || stage == kPaused) return;
  Connection& connection = CurrentConnection();
  bool failed = false;
  if (stage >= 16) {
    if (!connection.IsConnected()) {
      EndWithFailure(22);
      return;
    }
  } else if (stage == kConnecting) {
    failed = connection.State() != Socket::kConnecting && !connection.IsConnected();
  }

  // With the default times a silent server gets 10 seconds, then 40 in each of three retries, 130
  // in all.
  int32_t limit = retries == 0 && stage < 90 ? timeOuts.firstTicks : timeOuts.laterTicks;
  if (mode != kPasswordMode && stage > 59) limit = timeOuts.browserTicks;

  // Time spent in a world's queue does not count, so a long queue cannot run into the time-out.
  const bool queueWait = kind == kWorldLogin && (stage == kQueueWait || worldResult == kQueueReply);
  if (!queueWait) ++stageTicks;

  if (stageTicks > limit || failed) {
    connection.Reset();
    ServerAddress& address = CurrentAddress();
    // Said as it happens: a server that never answers would otherwise leave
    // the player without a word until the last retry has run out.
    LoginStall stall;
    stall.kind = kind;
    stall.stage = stage;
    // Rounds to the nearest second: 501 ticks give 10, 30 ticks give 1 and 20 give 0.
    stall.waitedSeconds = (stageTicks + kTicksPerSecond / 2) / kTicksPerSecond;
    stall.refused = failed && stageTicks <= limit;
    stall.host = address.host;
    stall.port = address.CurrentPort();
    stall.attempt = retries + 1;
    stall.attempts = kAttempts;
    stall.givingUp = retries > 2;
    if (stall.givingUp) {
      host.ReportStall(stall);
      EndWithFailure(-5);
      timedOut = true;
      return;
    }
    stageTicks = 0;
    ++retries;
    address.useAlternate = !address.useAlternate;
    stall.nextPort = address.CurrentPort();
    host.ReportStall(stall);
    // The lookup below then finds the connect handler, so the new connection starts in this same
    // tick.
    stage = kConnect;
  }

  auto handler = stageHandlers.find(stage);
  if (handler == stageHandlers.end()) {
    // The tick count is left running, so an attempt that keeps coming back here still reaches its
    // time-out.
    stage = kConnect;
    return;
  }
  const int32_t before = stage;
  const int32_t beforeKind = kind;
  handler->second(*this);
  // A server that closed part-way through a reply leaves its cut bytes
  // readable, so the connection still looks up; a stage that cannot move on
  // with what is left would wait for bytes that never come.
  if (stage == before && kind == beforeKind && stage >= 16 && CurrentConnection().IsConnected() &&
      CurrentConnection().PeerClosed()) {
    EndWithFailure(22);
  }
}

void LoginController::EndWithFailure(int32_t code) {
  CurrentConnection().Reset();
  reconnecting = false;
  LeaveWorld(false);
  // Leaving clears both results; the reason of this failure is what the
  // login screen has to show.
  Record(code);
}

void LoginController::BeginAttempt(int32_t loginKind) {
  kind = loginKind;
  stage = kConnect;
  stageTicks = 0;
  retries = 0;
  busy = true;
  timedOut = false;
  // Record picks the result by kind, so the kind has to be set before this.
  Record(-3);
}

void LoginController::WorldLogin(bool start) {
  if (start) {
    host.SetClientState(ClientState::kLoggingIn);
    BeginAttempt(kWorldLogin);
    return;
  }
  LeaveWorld(false);
}

void LoginController::Record(int32_t code) {
  if (kind == kLobbyLogin) {
    lobbyResult = code;
  } else {
    worldResult = code;
  }
}

void LoginController::Connect() {
  Connection& connection = CurrentConnection();
  const ServerAddress& address = CurrentAddress();
  connection.Connect(address.host.c_str(), address.CurrentPort());
  // Cleared first, so that no value from an earlier account remains when the host finds none for
  // this account hash.
  storedTrust = 0;
  storedTrustFound = host.ReadTrustValue(accountHash, storedTrust);
  stage = kConnecting;
}

}  // namespace hlx
