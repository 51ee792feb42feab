// ClientObject: the client-side object the client init builds once: it holds
// the client-variable store and the "directlogin" settings node, reacts to
// touch gestures and, on every client-state change, shows the login screen
// and resets the per-session state (stats, synced upload, server variables,
// item containers, the prefetch allowance).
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

#include "app/client/ClientHost.h"
#include "app/client/ClientVariableStore.h"
#include "app/tick/ClientState.h"
#include "settings/SettingsStore.h"

namespace hlx {

class ItemContainerStore;

class ClientObject final : public ClientStateObserver {
 public:
  static constexpr const char* kDirectLoginTable = "directlogin";
  static constexpr int32_t kLoginScreenPrefetchAllowance = 500;

  // gameTitle: the start-up record's game title (the subfolder of both nodes).
  ClientObject(ClientHost& host, ItemContainerStore& containers, const std::string& gameTitle);

  void OnStateChange(int32_t oldState, int32_t newState) override { OnClientStateChanged(oldState, newState); }
  // The client's own reaction to a state change: the login screen shown,
  // the per-session state reset (stats, synced upload, server variables,
  // item containers, the definition session list) and the prefetch
  // allowance set for the new state.
  void OnClientStateChanged(int32_t oldState, int32_t newState);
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

class LoginReplyRecord final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t oldState, int32_t newState) override;

  std::string text;
  int32_t value = 0;
  std::shared_ptr<void> first;
  std::shared_ptr<void> second;
};

}  // namespace hlx
