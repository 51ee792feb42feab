/*
 * Joins the input devices and gesture recognizers to the host and resets session data when the
 * client state changes. Touches reach the recognizers through the input listeners, and recognized
 * gestures come back through two member callbacks that pass them to the host. State changes take a
 * separate path that clears containers and server variables and sets the prefetch allowance.
 */
#include "app/client/ClientObject.h"

#include "app/boot/LanguageTables.h"
#include "app/FrameClock.h"
#include "app/client/ItemContainerStore.h"

namespace hlx {

namespace {

// Every input record of one frame carries the frame's time.
int64_t FrameTimeMs() { return static_cast<int64_t>(GetFrameClock().frameTimeMs); }

}  // namespace

ClientObject::ClientObject(ClientHost& host, ItemContainerStore& containers, InputListeners& input, InputSink& sink,
                           const std::string& gameTitle)
    : host(host),
      containers(containers),
      input(input),
      keyboard(input, FrameTimeMs),
      mouse(input, interfaceTransform, FrameTimeMs),
      joystick(input),
      pressTracker(sink) {
  variables.Open(gameTitle);
  directLogin.Init(gameTitle, SettingsStore::kUserKind, kDirectLoginTable);
  swipeListener_ = [this](SwipeRecord& swipe) {
    OnGesture(swipe.direction, swipe.fingerCount);
    return false;
  };
  // The list gets the address of a member, so this object must stay in place until the destructor
  // removes it.
  swipes.gestureListeners.Add(&swipeListener_);
  twoFingerListener_ = [this](TwoFingerRecord& record) {
    // A bare host would name the constructor's parameter, which the lambda does not capture.
    this->host.OnTwoFingerGesture(record);
    return false;
  };
  twoFingers.gestureListeners.Add(&twoFingerListener_);
  input.AddTouchHandler(&swipes);
  input.AddTouchHandler(&pressTracker);
  input.AddTouchHandler(&twoFingers);
}

// Undoes the registrations in reverse order while the members they point to still exist.
ClientObject::~ClientObject() {
  input.RemoveTouchHandler(&twoFingers);
  input.RemoveTouchHandler(&pressTracker);
  input.RemoveTouchHandler(&swipes);
  twoFingers.gestureListeners.Remove(&twoFingerListener_);
  swipes.gestureListeners.Remove(&swipeListener_);
}

// Both reactions need four fingers. Kind 3 also requires the login screen and an environment other
// than row 0.
void ClientObject::OnGesture(int32_t kind, int32_t count) {
  if (kind == 2 && count == 4) {
    host.QueueOpenConsole(false);
  } else if (kind == 3 && count == 4 && host.Environment() != &kServerEnvironments[0] &&
             host.CurrentState() == ClientState::kLoginScreen) {
    host.QueueOpenConsole(true);
  }
}

void ClientObject::OnClientStateChanged(int32_t oldState, int32_t newState) {
  if (newState == ClientState::kLoginScreen && host.InterfaceTreeHasRoot()) host.EnterLoginScreen();
  // An absent or empty stat table on the way to the login screen skips only
  // the synced-upload restart, which acts on 35, 36 and 37 alone.
  host.ResetStatTable();
  if (newState == ClientState::kConnectionLost || newState == ClientState::kReconnecting ||
      newState == ClientState::kChangingWorld) {
    host.RestartSyncedUpload();
  }
  host.ClearServerVariables();
  containers.Clear();
  int32_t allowance = ClientState::IsLoginScreen(newState) ? kLoginScreenPrefetchAllowance : 0;
  bool prefetchEnabled = ClientState::IsLoginScreen(newState);
  // Leaving the game is tested first, so a change from in-game to in-game clears the list but does
  // not set the entered-game time.
  if (oldState == ClientState::kInGame) {
    host.ClearDefinitionSessionList();
  } else if (newState == ClientState::kInGame) {
    host.ClearDefinitionSessionList();
    host.SetEnteredGameTime(host.NowMs());
    allowance = 0;
    prefetchEnabled = false;
  }
  // Only the first running copy drives the shared cache's prefetching.
  if (host.InstanceIndex() == 0) host.SetPrefetchAllowance(allowance, prefetchEnabled);
}

// Both states are ignored: any change discards the reply, so it must be read before the next one.
void LoginReplyRecord::OnStateChange(int32_t, int32_t) {
  value = 0;
  first.reset();
  second.reset();
  text.clear();
}

}  // namespace hlx
