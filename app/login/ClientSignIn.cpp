#include "app/login/ClientSignIn.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/ClientApplication.h"
#include "app/boot/StartupRecord.h"
#include "app/init/ClientInit.h"
#include "app/parts/CacheUpdate.h"
#include "app/parts/Settings.h"
#include "app/parts/SignInSession.h"
#include "app/login/AccountAppeal.h"
#include "app/login/LauncherHandOver.h"
#include "app/login/LoginController.h"
#include "app/login/LoginHost.h"
#include "app/login/LoginReport.h"
#include "app/login/OAuthTokens.h"
#include "core/diag/Log.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"
#include "settings/PlayerSettings.h"

namespace hlx {

ClientSignIn::ClientSignIn(LoginController& controller, LoginHost& host, Options options)
    : controller_(controller), host_(host), options_(std::move(options)) {}

void ClientSignIn::Print(const std::string& line) const {
  if (options_.print) options_.print(line);
}

void ClientSignIn::StartTokenLogin(int32_t option, const std::string& code, bool trust) {
  ScriptsStartedLogin();
  BeginTokenLogin(option, code, trust);
}

void ClientSignIn::BeginTokenLogin(int32_t option, const std::string& code, bool trust) {
  // The controller applies the guard; the details are refreshed only for an
  // attempt that may start (the uid arrives late in the boot).
  if (!controller_.MayStartLogin()) return;
  if (options_.prepareLogin) options_.prepareLogin();
  controller_.StartTokenLogin(option, code, trust);
}

void ClientSignIn::ForgetStoredLogin() {
  host_.StoreLoginValue(options_.liveEnvironment ? LoginController::kDisplayNameKey
                                                 : LoginController::kDisplayNameKeyOther,
                        std::string());
  host_.StoreLoginValue(LoginController::kLastAccountKey, std::string());
  OAuthTokens::Instance().SignOut();
}

void ClientSignIn::SignOut() {
  if (options_.variantCode != 7 && options_.variantCode != 8 && !controller_.otlEnabled) ForgetStoredLogin();
  controller_.LeaveWorld(false);
}

void ClientSignIn::ForgetLogin() { ForgetStoredLogin(); }

int32_t ClientSignIn::SocialSignInState() { return controller_.social.state; }

bool ClientSignIn::RequestAccountAppeal(const std::string& password, int32_t& outcome) {
  if (options_.appeal == nullptr) {
    // No appeal service is configured: the appeal cannot be sent.
    outcome = AccountAppeal::kFailed;
    return true;
  }
  return options_.appeal->Request(password, outcome);
}

void ClientSignIn::SaveLoginFields() {
  host_.StoreLoginValue(options_.liveEnvironment ? LoginController::kDisplayNameKey
                                                 : LoginController::kDisplayNameKeyOther,
                        controller_.rememberedName);
  host_.StoreLoginValue(LoginController::kLastAccountKey, controller_.rememberedAccount);
}

void ClientSignIn::SaveLoginFieldsAndWorldLogin() {
  if (options_.variantCode != 7 && options_.variantCode != 8 && controller_.stage == LoginController::kIdle) {
    SaveLoginFields();
  }
  controller_.WorldLogin(false);
}

void ClientSignIn::StartDirectLogin(int32_t kind, const std::string& name, bool flag) {
  ScriptsStartedLogin();
  if (!controller_.MayStartLogin()) return;
  std::string secret;
  if (!directName_.empty() && name == directName_) {
    secret = directSecret_;
  } else if (name == controller_.username) {
    secret = controller_.password;
  }
  if (options_.prepareLogin) options_.prepareLogin();
  controller_.DirectLogin(kind == LoginController::kLobbyLogin ? LoginController::kLobbyLogin
                                                               : LoginController::kWorldLogin,
                          name, secret, std::string(), flag);
}

void ClientSignIn::PrepareLogin() {
  if (options_.prepareLogin) options_.prepareLogin();
}

int32_t ClientSignIn::LoginPointedValue() const {
  return controller_.pointedValue != nullptr ? *controller_.pointedValue : 0;
}

void ClientSignIn::SetDirectLoginCredentials(const std::string& name, const std::string& secret) {
  directName_ = name;
  directSecret_ = secret;
}

void ClientSignIn::DirectLogin() {
  if (directName_.empty() || directSecret_.empty()) {
    Print("No previous direct login attempt found - please login manually the first time");
    return;
  }
  Print("Attempting direct login as: " + directName_);
  if (!controller_.MayStartLogin()) return;
  if (options_.prepareLogin) options_.prepareLogin();
  controller_.DirectLogin(LoginController::kWorldLogin, directName_, directSecret_, std::string(), false);
}

void ClientSignIn::Failed(int32_t reply, int64_t nowMs) {
  const std::string failure = "sign-in: failed (" + DescribeLoginReply(reply) + ")";
  if (controller_.timedOut) {
    // The login already tried the server on both of its ports.
    Print(failure + "; giving up: the server did not answer");
    phase_ = Phase::kStopped;
    return;
  }
  if (attempts_ >= kMaxAttempts) {
    Print(failure + "; giving up after " + std::to_string(attempts_) + " attempts");
    phase_ = Phase::kStopped;
    return;
  }
  const int64_t waitMs = kFirstRetryMs << (attempts_ - 1);
  if (nowMs + waitMs >= deadlineMs_) {
    Print(failure + "; giving up: the sign-in has run for " + std::to_string((nowMs - startedMs_) / 1000) + " s");
    phase_ = Phase::kStopped;
    return;
  }
  Print(failure + "; trying again in " + std::to_string(waitMs / 1000) + " s");
  retryAtMs_ = nowMs + waitMs;
  phase_ = Phase::kWaiting;
}

void ClientSignIn::BeginSignIn(int64_t nowMs) {
  startedMs_ = nowMs;
  deadlineMs_ = nowMs + options_.limitMs;
  lastMs_ = nowMs;
}

bool ClientSignIn::PastLimit(int64_t nowMs) {
  const int32_t stage = controller_.stage;
  const bool othersTurn = stage == LoginController::kPaused || stage == LoginController::kQueueWait ||
                          (controller_.kind == LoginController::kWorldLogin &&
                           controller_.worldResult == LoginController::kQueueReply);
  if (othersTurn && nowMs > lastMs_) deadlineMs_ += nowMs - lastMs_;
  lastMs_ = nowMs;
  if (nowMs < deadlineMs_) return false;
  const bool elsewhere = host_.CurrentClientState() != ClientState::kLoginScreen;
  controller_.Cancel();
  if (elsewhere) controller_.LeaveWorld(false);
  Print("sign-in: no game world after " + std::to_string((nowMs - startedMs_) / 1000) + " s; giving up");
  phase_ = Phase::kStopped;
  return true;
}

void ClientSignIn::UpdateLoginScreen(int64_t nowMs) {
  if (scriptsSignIn_) return;
  if ((phase_ == Phase::kLobby || phase_ == Phase::kWorld) && PastLimit(nowMs)) return;
  // An attempt in progress is the controller's; the screen waits for its end.
  if (controller_.stage != LoginController::kIdle) return;
  const int32_t state = host_.CurrentClientState();
  switch (phase_) {
    case Phase::kWaiting: {
      if (state != ClientState::kLoginScreen || nowMs < retryAtMs_) return;
      if (OAuthTokens::Instance().accessToken.empty()) {
        if (!toldNoToken_) Print("sign-in: no launcher token; nothing starts a login without the login interface");
        toldNoToken_ = true;
        return;
      }
      if (!controller_.MayStartLogin()) return;
      if (attempts_ == 0) BeginSignIn(nowMs);
      ++attempts_;
      Print("sign-in: signing in with the launcher's token");
      BeginTokenLogin(kLauncherTokenOption, kLauncherTokenText, false);
      phase_ = Phase::kLobby;
      return;
    }
    case Phase::kLobby:
      if (state != ClientState::kLobby) return Failed(controller_.lobbyResult, nowMs);
      Print("sign-in: in the lobby; logging in to the world");
      if (options_.prepareLogin) options_.prepareLogin();
      controller_.LoginToWorld(false, std::string(), false);
      phase_ = Phase::kWorld;
      return;
    case Phase::kWorld:
      if (state != ClientState::kInGame) return Failed(controller_.worldResult, nowMs);
      Print("sign-in: in the game world");
      attempts_ = 0;
      phase_ = Phase::kInGame;
      return;
    case Phase::kInGame:
      // A lost connection reconnects through the controller (35, 36); only
      // a return to the login screen ends the time in the world.
      if (state == ClientState::kLoginScreen) {
        BeginSignIn(nowMs);
        ++attempts_;
        Failed(controller_.worldResult, nowMs);
      }
      return;
    case Phase::kStopped:
      return;
  }
}

namespace {

std::string Text(const StringBase& text) { return std::string(text.View()); }

ScriptStatus SaveLoginFieldsOperation(ScriptContext& context, ScriptState&) {
  if (ScriptSignIn* signIn = context.signIn) signIn->SaveLoginFields();
  return ScriptStatus::Continue;
}

ScriptStatus SaveLoginFieldsAndWorldLoginOperation(ScriptContext& context, ScriptState&) {
  if (ScriptSignIn* signIn = context.signIn) signIn->SaveLoginFieldsAndWorldLogin();
  return ScriptStatus::Continue;
}

// Pops the flag, then the login kind, then the account name (pushed first).
ScriptStatus StartDirectLoginOperation(ScriptContext& context, ScriptState& state) {
  const int32_t flag = state.PopInt();
  const int32_t kind = state.PopInt();
  const std::string name = Text(state.PopString());
  ScriptSignIn* signIn = context.signIn;
  if (!state.stackFault && signIn != nullptr) signIn->StartDirectLogin(kind, name, flag == 1);
  return ScriptStatus::Continue;
}

ScriptStatus GetLoginPointedValueOperation(ScriptContext& context, ScriptState& state) {
  const ScriptSignIn* signIn = context.signIn;
  state.PushInt(signIn != nullptr ? signIn->LoginPointedValue() : 0);
  return ScriptStatus::Continue;
}

// Suspends while the appeal runs: the text goes back on the stack so the
// operation finds it again when the script resumes.
ScriptStatus AccountAppealRequestOperation(ScriptContext& context, ScriptState& state) {
  const std::string password = Text(state.PopString());
  if (state.stackFault) return ScriptStatus::Continue;
  int32_t outcome = AccountAppeal::kFailed;
  if (context.signIn != nullptr && !context.signIn->RequestAccountAppeal(password, outcome)) {
    String text;
    text.Assign(password.data(), password.data() + password.size());
    state.PushString(text);
    return ScriptStatus::Suspend;
  }
  state.PushInt(outcome);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterSignInOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::StartDirectLogin, StartDirectLoginOperation);
  table.Register(ScriptOp::SaveLoginFieldsAndWorldLogin, SaveLoginFieldsAndWorldLoginOperation);
  table.Register(ScriptOp::SaveLoginFields, SaveLoginFieldsOperation);
  table.Register(ScriptOp::RequestAccountAppealPage, AccountAppealRequestOperation);
  table.Register(ScriptOp::GetLoginPointedValue, GetLoginPointedValueOperation);
}

namespace {

// A login server's two ports: the plain port first; the second port of a
// retry is the secure one, or the plain one again when none is given.
ServerAddress AddressOf(const ServerEndpoint& endpoint) {
  ServerAddress address;
  address.host = endpoint.host;
  address.port = endpoint.plainPort;
  address.alternatePort = endpoint.securePort != 0 ? endpoint.securePort : endpoint.plainPort;
  return address;
}

}  // namespace

void ConfigureClientSignIn(const ClientSignInParts& parts) {
  if (!parts.session.loginController || !parts.bootDriver) return;
  const LauncherParameters& parameters = parts.bootDriver->parameters;
  parts.session.lobbyAddress = AddressOf(parts.cache.endpoints[kEndpointB]);
  parts.session.worldAddress = AddressOf(parts.cache.endpoints[kEndpointA]);

  // The login key is a deployment value: without it no login block can be
  // enciphered and every attempt fails with its reply.
  if (const char* key = std::getenv(ClientApplication::kLoginKeyVariable); key != nullptr && *key != '\0') {
    const std::string text(key);
    const size_t colon = text.find(':');
    if (colon == std::string::npos || !parts.session.loginKey.Set(text.substr(colon + 1), text.substr(0, colon))) {
      Log(LogLevel::kWarning, log_tag::kLogin, "%s is not \"<modulus hex>:<exponent hex>\"; no login key is set",
          ClientApplication::kLoginKeyVariable);
    }
  }
  const char* secret = std::getenv(ClientApplication::kClientSecretVariable);
  const SignInConfig config = MakeSignInConfig(parameters, secret != nullptr ? secret : "");
  parts.session.loginController->ConfigureSignIn(config);

  ClientSignIn::Options options;
  options.variantCode = config.variantCode;
  options.liveEnvironment = parameters.Environment() == &kServerEnvironments[0];
  options.prepareLogin = [&session = parts.session, &settings = parts.settings, &bootDriver = parts.bootDriver] {
    PlayerSettings::Uid uid;
    uid.fill(0xFF);  // no uid assigned yet
    if (settings.playerSettings) uid = settings.playerSettings->GetUid();
    FillLoginDetails(bootDriver->parameters, uid.data(), session.lobbyLoginDetails);
  };
  options.print = parts.print;
  options.prepareLogin();
  parts.session.signIn =
      std::make_unique<ClientSignIn>(*parts.session.loginController, parts.login, std::move(options));
  if (parts.members) {
    RegisterSignInOperations(parts.members->opcodeTable);
    parts.members->scriptContext.signIn = parts.session.signIn.get();
  }
}

void ClientApplication::StartDirectLogin() {
  if (signInSession.signIn) signInSession.signIn->DirectLogin();
}

}  // namespace hlx
