// ClientObject: the client-side object the client init builds once: it holds
// the client-variable store and the "directlogin" settings node, reacts to
// touch gestures and, on every client-state change, resets the per-session
// state (item containers, the domain-0 variables, the download allowance).
// Beside it, two small records of the login side that forget their contents
// on state changes: the lobby-stage record and the login reply record.
//
// Ownership: the application owns the client object; the client object owns
// its variable store and settings node. The item container store belongs to
// the application; everything else of the application is reached through
// ClientHost, which the application implements. Main thread only: gesture
// reactions arrive on the input thread and are queued to the main thread by
// the host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/client/ClientVariableStore.h"
#include "app/tick/ClientState.h"
#include "settings/SettingsStore.h"

namespace hlx {

class ItemContainerStore;
struct ServerEnvironment;

// What the client object asks of its application.
class ClientHost {
 public:
  virtual ~ClientHost() = default;
  // Entering the login screen: ticks back to 20 ms, window shown, launcher told once.
  virtual void EnterLoginScreen() = 0;
  // Markers of a lost or changing world connection.
  virtual void ClearConnectionMarker() = 0;
  // CallbackTable::Clear of the domain-0 variable store.
  virtual void ClearDomainZeroVariables() = 0;
  // The definition manager's shared pool list.
  virtual void ClearDefinitionPoolList() = 0;
  // The graphics settings' session-start field.
  virtual void SetSessionStart(int64_t nowMs) = 0;
  // Whether this process holds the single-instance lock (taken on first need).
  virtual bool HoldsInstanceLock() = 0;
  // The background download's outstanding checks and the disk store's background flag.
  virtual void SetDownloadAllowance(int32_t checks, bool background) = 0;
  // Queued to the main thread: open the developer console, optionally after a direct login.
  virtual void QueueOpenConsole(bool directLoginFirst) = 0;
  virtual const ServerEnvironment* Environment() = 0;
  virtual int32_t CurrentState() = 0;
  virtual int64_t NowMs() = 0;
};

class ClientObject final : public ClientStateObserver {
 public:
  static constexpr const char* kDirectLoginTable = "directlogin";
  static constexpr int32_t kLoginScreenChecks = 500;

  // gameTitle: the start-up record's game title (the subfolder of both nodes).
  ClientObject(ClientHost& host, ItemContainerStore& containers, const std::string& gameTitle);

  void OnStateChange(int32_t oldState, int32_t newState) override;
  // The touch tracker's gesture (kind, count).
  void OnGesture(int32_t kind, int32_t count);

  ClientVariableStore& Variables() { return variables; }
  SettingsStore& DirectLogin() { return directLogin; }

  float tickSeconds = 0.02f;

 private:
  ClientHost& host;
  ItemContainerStore& containers;
  ClientVariableStore variables;
  SettingsStore directLogin;
};

// Read by the game-state script operations.
class LobbyStageRecord final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t oldState, int32_t newState) override;

  int64_t value = 0;
  int32_t stage = 0;
  int32_t further[5] = {-2, -2, -2, -2, -2};
  std::string name;
  bool flag = false;
};

class LoginReplyRecord final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t oldState, int32_t newState) override;

  std::string text;
  int32_t value = 0;
  std::shared_ptr<void> first;
  std::shared_ptr<void> second;
};

}  // namespace hlx
