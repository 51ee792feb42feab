// ClientObject: the client-side object the client init builds once: it holds
// the client's input records (keyboard, mouse, joystick) and touch handlers,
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
// ClientHost, which the application implements. The input records and the
// touch handlers listen on the application's input hub, which outlives the
// client object; they are removed from it when the object goes. Main thread
// only: gesture reactions arrive on the input thread and are queued to the
// main thread by the host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/client/ClientHost.h"
#include "app/client/ClientVariableStore.h"
#include "app/input/ClientJoystickState.h"
#include "app/input/ClientKeyboardState.h"
#include "app/input/ClientMouseState.h"
#include "app/input/InputListeners.h"
#include "app/input/SwipeDetector.h"
#include "app/input/TickInputRecords.h"
#include "app/input/TouchMouseEmulator.h"
#include "app/input/TwoFingerGesture.h"
#include "app/tick/ClientState.h"
#include "settings/SettingsStore.h"

namespace hlx {

class InputSink;
class ItemContainerStore;

class ClientObject final : public ClientStateObserver {
 public:
  static constexpr const char* kDirectLoginTable = "directlogin";
  static constexpr int32_t kLoginScreenPrefetchAllowance = 500;

  // gameTitle: the start-up record's game title (the subfolder of both nodes).
  // input: the application's hub the records listen on; sink: where the
  // touch mouse emulator sends the pointer events it makes.
  ClientObject(ClientHost& host, ItemContainerStore& containers, InputListeners& input, InputSink& sink,
               const std::string& gameTitle);
  ~ClientObject() override;
  ClientObject(const ClientObject&) = delete;
  ClientObject& operator=(const ClientObject&) = delete;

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
  // 1 from the client init until the start-up GPU benchmark has ended.
  uint8_t startupByte = 1;

 private:
  ClientHost& host;
  ItemContainerStore& containers;
  InputListeners& input;

 public:
  // Where the interfaces lie in the window; the mouse record converts with it.
  InterfaceTransform interfaceTransform;
  // What the interfaces, scripts and the input report read of the input.
  ClientKeyboardState keyboard;
  ClientMouseState mouse;
  ClientJoystickState joystick;
  // The tick's input queue positions and the previous tick's input state.
  TickInputRecords tickInput;
  // The touch handlers: the swipe tracker's four-finger swipes open the
  // console, the press tracker makes one finger the mouse, the two-finger
  // gesture goes to the interfaces.
  SwipeDetector swipes;
  TouchMouseEmulator pressTracker;
  TwoFingerGesture twoFingers;

 private:
  InputListenerList<SwipeRecord>::Listener swipeListener_;
  InputListenerList<TwoFingerRecord>::Listener twoFingerListener_;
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
