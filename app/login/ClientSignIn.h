// ClientSignIn: the running client's sign-in. ConfigureClientSignIn, called
// once by the client init, points the login at the servers the launcher
// names and hands the login controller what the launcher gave; ClientSignIn
// is what the login screens reach of the login: the sign-in script
// operations (RegisterSignInOperations binds them in the opcode table) and,
// until the login interface exists, the login screen's own part.
//
// The login screen's part (UpdateLoginScreen) does what the login
// interface's script does for a player whose launcher handed over its
// tokens: on the login screen it starts the token sign-in through the same
// operation the script would call, logs in to the world the lobby names once
// the lobby is reached, and reports each step once on the console. A failed
// attempt is told once, with what its reply code means (a code the login
// does not know is an unexpected answer), and tried again after 5, then 10
// seconds; after three failures it gives up (the player would use the login
// interface then). An attempt that ended because the server never answered
// in any of its retries is not tried again, and the whole sign-in is
// bounded: once it has run for its limit without reaching the game world
// (time in a queue or on a pause the player must end does not count) the
// attempt is ended and the sign-in gives up, saying so.
// Without launcher tokens it starts nothing and says so once. Once the login
// interface's scripts have started a login themselves (through the sign-in
// and login operations), they sign in: the login screen's part stands down
// and starts, retries or ends nothing from then on.
//
// Ownership: the application owns the ClientSignIn; it refers to the login
// controller and the login host, which outlive it, and owns nothing else.
// Tokens and codes are never printed. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "script/vm/ScriptContext.h"

namespace hlx {

class AccountAppeal;
class BootDriver;
class LoginController;
class LoginHost;
class ScriptOpcodeTable;
struct ClientCacheUpdate;
struct ClientMembers;
struct ClientSettings;
struct ClientSignInSession;

class ClientSignIn final : public ScriptSignIn {
 public:
  // The login screen's option for a sign-in with the launcher's token (no
  // provider, no world selection) and the text it passes with it: not a
  // six-digit code, so the login block carries no authenticator value.
  static constexpr int32_t kLauncherTokenOption = -1;
  static constexpr const char* kLauncherTokenText = "launcher";
  static constexpr int32_t kMaxAttempts = 3;
  static constexpr int64_t kFirstRetryMs = 5000;  // doubled after every failure
  // One attempt against a silent server runs through the login's four
  // time-outs (130 s); the sign-in as a whole stops a little after that.
  static constexpr int64_t kSignInLimitMs = 180000;

  enum class Phase : uint8_t { kWaiting, kLobby, kWorld, kInGame, kStopped };

  struct Options {
    bool liveEnvironment = false;  // the display-name key is "dn" there, "dn-" elsewhere
    int32_t variantCode = 0;       // clients 7 and 8 keep their login at sign-out
    std::function<void()> prepareLogin;                 // refreshes the login details before an attempt
    std::function<void(const std::string&)> print;      // one console and status line; null: silent
    int64_t limitMs = kSignInLimitMs;                   // of the whole sign-in, from its first attempt
    AccountAppeal* appeal = nullptr;                    // null: appeals fail at once
  };

  ClientSignIn(LoginController& controller, LoginHost& host, Options options);

  // ScriptSignIn
  void StartTokenLogin(int32_t option, const std::string& code, bool trust) override;
  void SignOut() override;
  void ForgetLogin() override;
  int32_t SocialSignInState() override;
  bool RequestAccountAppeal(const std::string& password, int32_t& outcome) override;
  // The login operations of the login screen's scripts.
  // Writes the controller's remembered login name and account to the
  // "login" values.
  void SaveLoginFields() override;
  // Unless the client is one of the variants that keep their login (7, 8),
  // or a login runs: as SaveLoginFields; then ends the time in the world.
  void SaveLoginFieldsAndWorldLogin() override;
  // A direct login of the kind (1 lobby, 2 world) for this account name,
  // under the start guard; the password is the one held for this session
  // for that name (none: the attempt records 3 and starts nothing).
  void StartDirectLogin(int32_t kind, const std::string& name, bool flag) override;
  // The value the controller points the scripts at.
  int32_t LoginPointedValue() const override;
  // Refreshes the login details before an attempt another caller starts.
  void PrepareLogin();
  bool LiveEnvironment() const { return options_.liveEnvironment; }
  int32_t VariantCode() const { return options_.variantCode; }
  // The kind of session: the variant code of the clients that keep their
  // login (7, 8), else kDefaultSessionKind.
  static constexpr int32_t kDefaultSessionKind = 10;
  int32_t SessionKind() const {
    return options_.variantCode == 7 || options_.variantCode == 8 ? options_.variantCode : kDefaultSessionKind;
  }

  // The direct login of the developer's key: the console sets the
  // credentials, which live in memory for this session only (never stored
  // or printed); DirectLogin logs in to the world with them.
  void SetDirectLoginCredentials(const std::string& name, const std::string& secret);
  void DirectLogin();

  // The login screen's step, once per tick until the login interface's
  // scripts sign in.
  void UpdateLoginScreen(int64_t nowMs);
  // A login operation of the scripts started (or asked for) a login.
  void ScriptsStartedLogin() { scriptsSignIn_ = true; }
  bool ScriptsSignIn() const { return scriptsSignIn_; }

  Phase phase() const { return phase_; }
  int32_t attempts() const { return attempts_; }

 private:
  void Print(const std::string& line) const;
  void Failed(int32_t reply, int64_t nowMs);
  void ForgetStoredLogin();
  // Starts the clock of a sign-in at its first attempt.
  void BeginSignIn(int64_t nowMs);
  // The token login under the start guard, with the details refreshed.
  void BeginTokenLogin(int32_t option, const std::string& code, bool trust);
  // The limit of the running sign-in: moves on with the time the server
  // keeps the attempt in a queue or the player has to continue it; true
  // (attempt ended, sign-in stopped, said) once it has passed.
  bool PastLimit(int64_t nowMs);

  LoginController& controller_;
  LoginHost& host_;
  Options options_;
  Phase phase_ = Phase::kWaiting;
  int32_t attempts_ = 0;
  int64_t retryAtMs_ = 0;
  int64_t startedMs_ = 0;   // of the running sign-in's first attempt
  int64_t deadlineMs_ = 0;  // of the running sign-in
  int64_t lastMs_ = 0;      // the last step's time
  bool toldNoToken_ = false;
  bool scriptsSignIn_ = false;
  std::string directName_;
  std::string directSecret_;  // never stored or printed
};

// Binds the login operations of the login screen (save the login fields,
// save them and leave the world, the direct login, the account appeal and
// the controller's pointed value) in the opcode table.
void RegisterSignInOperations(ScriptOpcodeTable& table);

// The client init's sign-in set-up: the lobby and world addresses from
// endpoints B and A, the login key and the client secret from the settings,
// the login controller's sign-in configuration and login details from the
// launcher hand-over, the application's ClientSignIn, and the sign-in
// operations in the client init's opcode table and script context.
//
// What it reads of the running client: the application's own parts, which
// outlive the sign-in it makes. The boot driver (its launcher parameters,
// read again before every login) and the members are read through the
// application's slots; `print` shows a sign-in status line.
struct ClientSignInParts {
  ClientSignInSession& session;                     // the addresses, the key, the controller, the sign-in
  const ClientCacheUpdate& cache;                   // the endpoints the addresses come from
  const ClientSettings& settings;                   // the player settings' machine identifier
  LoginHost& login;                                 // the sign-in's login host
  const std::unique_ptr<BootDriver>& bootDriver;    // the launcher's parameters
  const std::unique_ptr<ClientMembers>& members;    // the opcode table and the script context
  std::function<void(const std::string&)> print;    // a sign-in status line
};
void ConfigureClientSignIn(const ClientSignInParts& parts);

}  // namespace hlx
