// InputSink: the one door through which input events reach the client.
//
// The event loop hands every SDL event to HandleEvent; the sink turns it into
// calls on listener lists: first the named layers, in ascending name order
// (a layer listener that consumes an event ends its dispatch), then the
// default hub. KeyEventRegistry is the layered dispatch of keys and text;
// InputSink adds the console key (7331), the pointer and the button rules.
//
// The sink owns neither its hubs nor its layers: the application owns the
// default hub and the sink, a layer's owner keeps its hub alive while it is
// added. The process-wide key-state map (GlobalList) and pointer state
// (PointerButtonState) are written here and read by other subsystems.
// Everything in this file is main-thread only and unlocked, except the
// listener lists, which lock themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "app/input/InputListeners.h"
#include "app/input/TouchHandler.h"
#include "core/text/String.h"

union SDL_Event;

namespace hlx {

class GraphicsSettings;

// Extra key code of the console key, dispatched before the grave key's own code.
constexpr int32_t kConsoleKeyCode = 7331;

// Process-wide pointer position and held buttons, written by the sink and the
// event loop, read by the developer console and the debug camera.
struct PointerButtonState {
  float x = 0.0f;
  float y = 0.0f;
  uint8_t leftHeld = 0;
  uint8_t middleHeld = 0;
  uint8_t rightHeld = 0;
};
PointerButtonState& GetPointerButtonState();

// The process-wide key-state map: which SDL key codes are held. An entry is
// made on a key's first press or release and never removed.
class GlobalList {
 public:
  // True when the key is held; false for a key never pressed.
  static bool Find(int32_t key);
  static void Set(int32_t key, bool held);
};

// What the console key needs of the application; the application answers
// all of it from its own members.
class InputSinkHost {
 public:
  virtual ~InputSinkHost() = default;
  // Hands a task to the main thread (at once when called there).
  virtual void RunOnMainThread(std::function<void()> task) = 0;
  // The application runs the first game of the game table.
  virtual bool RunsFirstGame() const = 0;
  // Null until the settings are loaded.
  virtual const GraphicsSettings* GetGraphicsSettings() const = 0;
  // The sign-in random generator exists and its second state word is above 1.
  virtual bool DebugCameraAllowed() const = 0;
  // Direct login with the credentials stored in the client's settings.
  virtual void StartDirectLogin() = 0;
  // Flips the free-fly flag of the camera host (when its camera type is 6)
  // and restarts the free-fly camera while the flag is set.
  virtual void ToggleFreeFlyCamera() = 0;
  virtual void ToggleDeveloperConsole() = 0;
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

class InputSink : public KeyEventRegistry {
 public:
  explicit InputSink(InputSinkHost* host) : host_(host) {}

  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void OnTextInput(uint32_t codePoint) override;

  void OnMouseMove(float x, float y);
  void OnLeftButton(float x, float y);
  // Left release: held cleared, position stored, list 1 of each layer until
  // one consumes, else list 1 of the default hub.
  void OnLeftButtonUp(float x, float y);
  // Middle (2) and right (3) buttons reach the default hub only.
  void OnOtherButton(int button, bool pressed, float x, float y);
  void OnMouseWheel(float wheelX, float wheelY);

  // One SDL event from the event loop. Answers false for event types the
  // sink does not take (quit, window events ...), which stay the loop's;
  // of the window events it takes only the pointer leaving the window, a
  // move to (-1, -1). Finger events go to the touch handlers; the mouse
  // events SDL makes from touches are dropped, since the touch mouse
  // emulator makes the client's own.
  bool HandleEvent(const SDL_Event& event);

  bool ConsoleKeyHeld() const { return consoleKeyHeld_ != 0; }

  // The touch source: a finger's touch-down, move and lift in window pixels,
  // handed to every touch handler of the default hub with the list of the
  // fingers now touching. `touchId` is the platform's finger id; the
  // handlers get the finger's slot in the list, the lowest free one.
  void OnTouchDown(int64_t touchId, float x, float y);
  void OnTouchMove(int64_t touchId, float x, float y);
  void OnTouchUp(int64_t touchId, float x, float y);

 private:
  void RunConsoleKeyAction();
  // The slot of a finger now touching; -1 when it is not.
  int32_t TouchSlot(int64_t touchId) const;
  using TouchOperation = bool (TouchHandler::*)(const TouchList&, uint64_t, float, float);
  // The operation on every touch handler of the default hub, with the fingers now touching.
  void TellTouchHandlers(TouchOperation operation, uint64_t finger, float x, float y);

  InputSinkHost* host_;         // the owning application; may be null in tools
  uint8_t consoleKeyHeld_ = 0;  // set while the console key acts, until its release
  // The fingers now touching, by slot (a free slot has finger id -1), and
  // the platform id of each slot's finger.
  std::vector<TouchSample> touches_;
  std::vector<int64_t> touchIds_;
  int32_t touchCount_ = 0;
};

}  // namespace hlx
