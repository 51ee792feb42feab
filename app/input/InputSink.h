// InputSink: the one door through which input events reach the client.
//
// The event loop turns every SDL event into a call on the sink (InputTarget);
// the sink turns it into calls on listener lists: first the named layers, in
// ascending name order (a layer listener that consumes an event ends its
// dispatch), then the default hub. KeyEventRegistry is the layered dispatch
// of keys and text; InputSink adds the console key (7331), the pointer and
// the button rules.
//
// The sink owns neither its hubs nor its layers: the application owns the
// default hub and the sink, a layer's owner keeps its hub alive while it is
// added. The process-wide key-state map (GlobalList) is kept here; the
// pointer state (PointerButtonState) is shared with the event loop. Both are
// read by other subsystems. Everything in this file is main-thread only and
// unlocked, except the listener lists, which lock themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "app/EventLoop.h"
#include "app/InputTarget.h"
#include "app/input/InputListeners.h"
#include "core/text/String.h"

namespace hlx {

class GraphicsSettings;

// Calls `visit` with every code point of a UTF-8 text from SDL; bytes that
// start no well-formed sequence are skipped.
void ForEachCodePoint(const char* utf8, const std::function<void(uint32_t)>& visit);

// The process-wide key-state map: which SDL key codes are held. An entry is
// made on a key's first press or release and never removed.
class GlobalList {
 public:
  // True when the key is held; false for a key never pressed.
  static bool Find(int32_t key);
  static void Set(int32_t key, bool held);
};

// What the console key needs of the application. The defaults answer as an
// application without those subsystems does: no game table entry, no
// graphics settings, no sign-in generator, nothing to toggle.
class InputSinkHost {
 public:
  virtual ~InputSinkHost() = default;
  // Hands a task to the main thread (at once when called there).
  virtual void RunOnMainThread(std::function<void()> task) = 0;
  // The application runs the first game of the game table.
  virtual bool RunsFirstGame() const { return false; }
  virtual const GraphicsSettings* GetGraphicsSettings() const { return nullptr; }
  // The sign-in random generator exists and its second state word is above 1.
  virtual bool DebugCameraAllowed() const { return false; }
  // Direct login with the credentials stored in the client's settings.
  virtual void StartDirectLogin() {}
  // Flips the free-fly flag of the camera host (when its camera type is 6)
  // and restarts the free-fly camera while the flag is set.
  virtual void ToggleFreeFlyCamera() {}
  virtual void ToggleDeveloperConsole() {}
};

class KeyEventRegistry {
 public:
  KeyEventRegistry() = default;
  KeyEventRegistry(const KeyEventRegistry&) = delete;
  KeyEventRegistry& operator=(const KeyEventRegistry&) = delete;
  virtual ~KeyEventRegistry() = default;

  virtual void OnKeyDown(int32_t key);
  virtual void OnKeyUp(int32_t key);
  virtual void OnTextInput(uint32_t codePoint);

  // Layers are asked before the default hub, in ascending name order. A
  // layer of the same name is replaced.
  void AddLayer(const char* name, InputListeners* layer);
  void RemoveLayer(const char* name);

  // Links the sink with the application's hub: the hub's owner, the own
  // hub, and the default hub when none was set.
  void LinkListeners(InputListeners& listeners);
  InputListeners* DefaultListeners() const { return defaultListeners_; }
  void SetDefaultListeners(InputListeners* listeners) { defaultListeners_ = listeners; }

  // Every layer in ascending name order.
  template <class F>
  void ForEachLayer(F&& visit) {
    for (auto& [name, layer] : layers_) visit(*layer);
  }

  float PointerX() const { return pointerX_; }
  float PointerY() const { return pointerY_; }

  // Each layer's list in name order until one consumes (true), else the
  // default list; the default list's answer is not reported.
  template <class List, class... Args>
  bool DispatchLayered(List InputListeners::*list, Args&... args) {
    for (auto& [name, layer] : layers_) {
      if ((layer->*list).Dispatch(args...)) return true;
    }
    if (defaultListeners_ != nullptr) (defaultListeners_->*list).Dispatch(args...);
    return false;
  }

 protected:
  struct NameLess {
    bool operator()(const HeapString& a, const HeapString& b) const { return a.View() < b.View(); }
  };

  InputListeners* defaultListeners_ = nullptr;  // asked after the layers; may be null
  InputListeners* ownListeners_ = nullptr;      // the hub made with this sink
  std::map<HeapString, InputListeners*, NameLess> layers_;
  float pointerX_ = 0.0f;  // last position given to OnMouseMove
  float pointerY_ = 0.0f;
};

class InputSink : public KeyEventRegistry, public InputTarget {
 public:
  explicit InputSink(InputSinkHost* host) : host_(host) {}

  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void OnTextInput(uint32_t codePoint) override;

  void OnMouseMove(float x, float y) override;
  // Sets left held and the position first.
  void OnLeftButton(float x, float y) override;
  void OnMouseWheel(float wheelX, float wheelY) override;
  // The event loop has already cleared the held flag and stored the position:
  // list 1 of each layer until one consumes, else list 1 of the default hub.
  void OnLeftButtonUp(float x, float y) override;
  // Middle and right buttons reach the default hub only (the event loop keeps
  // their held flags and the position).
  void OnMiddleButton(bool pressed, float x, float y) override;
  void OnRightButton(bool pressed, float x, float y) override;
  void OnJoystickButton(int32_t joystick, int32_t button, bool pressed) override;
  void OnJoystickAxis(int32_t joystick, int32_t axis, int16_t value) override;
  void OnJoystickTrigger(int32_t joystick, int32_t slot, uint8_t level) override;
  // The touch handlers of the sink's own hub, once per frame.
  void UpdateTouchHandlers() override;

  bool ConsoleKeyHeld() const { return consoleKeyHeld_ != 0; }

 private:
  void RunConsoleKeyAction();

  InputSinkHost* host_;         // the owning application; may be null in tools
  uint8_t consoleKeyHeld_ = 0;  // set while the console key acts, until its release
};

}  // namespace hlx
