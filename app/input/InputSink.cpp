/*
 * Translates SDL events into calls on the listener hubs. HandleEvent picks the event kind and
 * calls an On... method, which updates the shared key, pointer or touch state and then dispatches.
 * Keys, text, moves, the left button and the wheel take the layered dispatch, while the other
 * buttons, joystick events and touches go straight to the default hub. Until LinkListeners has set
 * that hub, those direct events reach no listener. The console key is handled apart: its press
 * runs a host action instead of reaching the listeners.
 */
#include "app/input/InputSink.h"

#include <SDL.h>

#include "settings/GraphicsSettings.h"

namespace hlx {

namespace {

// The map is built on first use, so key state can be asked for at any point of start-up.
std::map<int32_t, uint8_t>& KeyStates() {
  static std::map<int32_t, uint8_t> states;
  return states;
}

// The next code point of SDL's UTF-8 text, advancing `position`; a byte that
// starts no well-formed sequence is skipped and answers -1.
int64_t NextCodePoint(const unsigned char* text, size_t length, size_t& position) {
  // The caller must pass position < length. The lead byte is consumed at once, so even a failed
  // call advances and the caller's loop ends. Example: C3 A9 gives lead bits 3, then (3 << 6) |
  // 0x29 = 0xE9.
  const unsigned char lead = text[position++];
  if (lead < 0x80) return lead;
  int extra;
  uint32_t codePoint;
  uint32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return -1;
  }
  // Checked before the loop so that a sequence cut off at the end of the text is not read past its
  // length.
  if (length - position < static_cast<size_t>(extra)) return -1;
  for (int i = 0; i < extra; ++i) {
    const unsigned char next = text[position + i];
    if ((next & 0xC0) != 0x80) return -1;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  position += extra;
  // Rejects overlong forms, surrogates and values past the Unicode range. C0 80 decodes to 0,
  // below its minimum of 0x80, so it answers -1 rather than a zero character.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return -1;
  return codePoint;
}

}  // namespace

PointerButtonState& GetPointerButtonState() {
  static PointerButtonState state;
  return state;
}

bool GlobalList::Find(int32_t key) {
  // Looked up with find, not [], so asking about a key that was never pressed adds no entry.
  const auto& states = KeyStates();
  auto it = states.find(key);
  return it != states.end() && it->second != 0;
}

void GlobalList::Set(int32_t key, bool held) { KeyStates()[key] = held ? 1 : 0; }

// ---------------------------------------------------------------------------

void KeyEventRegistry::OnKeyDown(int32_t key) {
  if (DispatchLayered(&InputListeners::keyPressed, key)) return;  // a layer took it: not held
  GlobalList::Set(key, true);
}

void KeyEventRegistry::OnKeyUp(int32_t key) {
  GlobalList::Set(key, false);  // before any listener runs
  DispatchLayered(&InputListeners::keyReleased, key);
}

void KeyEventRegistry::OnTextInput(uint32_t codePoint) { DispatchLayered(&InputListeners::text, codePoint); }

void KeyEventRegistry::AddLayer(const char* name, InputListeners* layer) {
  if (layer == nullptr) return;
  // Adding a second layer under a name replaces the first.
  layers_[HeapString(name)] = layer;
}

void KeyEventRegistry::RemoveLayer(const char* name) { layers_.erase(HeapString(name)); }

void KeyEventRegistry::LinkListeners(InputListeners& listeners) {
  // The cast holds only if this registry is the base of an InputSink; it must not be linked as a
  // bare KeyEventRegistry.
  listeners.owner = static_cast<InputSink*>(this);
  ownListeners_ = &listeners;
  // Only the first hub linked becomes the default; later calls change ownListeners_ alone.
  if (defaultListeners_ == nullptr) defaultListeners_ = &listeners;
}

// ---------------------------------------------------------------------------

void InputSink::OnKeyDown(int32_t key) {
  if (key != kConsoleKeyCode) {
    KeyEventRegistry::OnKeyDown(key);
    return;
  }
  const GraphicsSettings* settings = host_ != nullptr ? host_->GetGraphicsSettings() : nullptr;
  // Without a host or settings Alt is required. The null tests come first, so Value is reached
  // only with valid settings.
  const bool altRequired = host_ == nullptr || host_->RunsFirstGame() || settings == nullptr ||
                           settings->Value(GraphicsSettingId::ConsoleKeyPress) == 1;
  // Leaving here keeps consoleKeyHeld_ at 0, so without Alt the key's character still reaches text
  // fields.
  if (altRequired && !GlobalList::Find(SDLK_LALT) && !GlobalList::Find(SDLK_RALT)) return;
  consoleKeyHeld_ = 1;
  // The action captures this, so the sink must still exist when it runs. Shift and Ctrl are read
  // then, not at the press.
  if (host_ != nullptr) host_->RunOnMainThread([this] { RunConsoleKeyAction(); });
}

// Needs a host: OnKeyDown posts it only when host_ is set. Shift does not end the action, so the
// direct login is followed by the camera or console toggle. Ctrl switches the camera instead of
// the console, but falls through to the console when the debug camera is not allowed.
void InputSink::RunConsoleKeyAction() {
  const bool shift = GlobalList::Find(SDLK_LSHIFT) || GlobalList::Find(SDLK_RSHIFT);
  const bool ctrl = GlobalList::Find(SDLK_LCTRL) || GlobalList::Find(SDLK_RCTRL);
  if (!host_->RunsFirstGame() && shift) host_->StartDirectLogin();
  if (ctrl && host_->DebugCameraAllowed()) {
    host_->ToggleFreeFlyCamera();
    return;
  }
  host_->ToggleDeveloperConsole();
}

void InputSink::OnKeyUp(int32_t key) {
  KeyEventRegistry::OnKeyUp(key);
  if (key == kConsoleKeyCode) consoleKeyHeld_ = 0;
}

void InputSink::OnTextInput(uint32_t codePoint) {
  // The console key's own character stays out of text fields.
  if (consoleKeyHeld_ != 0) return;
  KeyEventRegistry::OnTextInput(codePoint);
}

void InputSink::OnMouseMove(float x, float y) {
  // Stored before the dispatch and whether or not a listener consumes the move, because wheel
  // events take their position from here. The shared pointer state below follows only moves that
  // nobody consumed.
  pointerX_ = x;
  pointerY_ = y;
  if (DispatchLayered(&InputListeners::pointerMoved, x, y)) return;
  PointerButtonState& pointer = GetPointerButtonState();
  pointer.x = x;
  pointer.y = y;
}

void InputSink::OnLeftButton(float x, float y) {
  PointerButtonState& pointer = GetPointerButtonState();
  pointer.leftHeld = 1;
  pointer.x = x;
  pointer.y = y;
  // Dispatched last, so a listener that reads the shared state already sees the button held at
  // this position.
  DispatchLayered(&InputListeners::leftPressed, x, y);
}

void InputSink::OnLeftButtonUp(float x, float y) {
  PointerButtonState& pointer = GetPointerButtonState();
  pointer.leftHeld = 0;
  pointer.x = x;
  pointer.y = y;
  DispatchLayered(&InputListeners::leftReleased, x, y);
}

void InputSink::OnOtherButton(int button, bool pressed, float x, float y) {
  PointerButtonState& pointer = GetPointerButtonState();
  // Button 2 is the middle one; anything else counts as right, so callers pass only 2 or 3.
  uint8_t& held = button == 2 ? pointer.middleHeld : pointer.rightHeld;
  held = pressed ? 1 : 0;
  pointer.x = x;
  pointer.y = y;
  if (defaultListeners_ == nullptr) return;
  InputListeners& hub = *defaultListeners_;
  if (button == 2) {
    (pressed ? hub.middlePressed : hub.middleReleased).Dispatch(x, y);
  } else {
    (pressed ? hub.rightPressed : hub.rightReleased).Dispatch(x, y);
  }
}

void InputSink::OnMouseWheel(float wheelX, float wheelY) {
  // Listeners receive references, so copies keep them from changing the stored pointer position.
  float x = pointerX_;
  float y = pointerY_;
  DispatchLayered(&InputListeners::wheel, x, y, wheelX, wheelY);
}

void InputSink::TellTouchHandlers(TouchOperation operation, uint64_t finger, float x, float y) {
  if (defaultListeners_ == nullptr) return;
  // touchCount_ counts fingers down, not slots. With fingers 0 and 1 down, lifting 0 leaves a
  // count of 1 and the live sample in slot 1. The pointer goes stale when touches_ grows, so
  // handlers must not keep it after the call.
  const TouchList touches{touchCount_, touches_.data()};
  defaultListeners_->ForEachTouchHandler([&](TouchHandler& handler) { (handler.*operation)(touches, finger, x, y); });
}

int32_t InputSink::TouchSlot(int64_t touchId) const {
  for (size_t slot = 0; slot < touches_.size(); ++slot) {
    // A lift leaves the old id in touchIds_, so the slot must also be in use to match.
    if (touches_[slot].fingerId != kNoFinger && touchIds_[slot] == touchId) return static_cast<int32_t>(slot);
  }
  return -1;
}

void InputSink::OnTouchDown(int64_t touchId, float x, float y) {
  if (TouchSlot(touchId) >= 0) return;  // already down: a repeated report
  size_t slot = 0;
  while (slot < touches_.size() && touches_[slot].fingerId != kNoFinger) ++slot;
  if (slot == touches_.size()) {
    touches_.emplace_back();
    touchIds_.push_back(0);
  }
  // The finger number is the lowest free slot: with 0, 1 and 2 down, lifting 1 makes the next
  // touch finger 1 again. touches_ and touchIds_ grow together so that one index serves both.
  const uint64_t finger = slot;
  touches_[slot] = {finger, x, y, SteadyMilliseconds()};
  touchIds_[slot] = touchId;
  ++touchCount_;
  TellTouchHandlers(&TouchHandler::TouchDown, finger, x, y);
}

void InputSink::OnTouchMove(int64_t touchId, float x, float y) {
  const int32_t slot = TouchSlot(touchId);
  if (slot < 0) return;
  const uint64_t finger = static_cast<uint64_t>(slot);
  touches_[slot] = {finger, x, y, SteadyMilliseconds()};
  TellTouchHandlers(&TouchHandler::TouchMove, finger, x, y);
}

// The list handed with a lift holds the fingers that remain.
void InputSink::OnTouchUp(int64_t touchId, float x, float y) {
  const int32_t slot = TouchSlot(touchId);
  if (slot < 0) return;
  const uint64_t finger = static_cast<uint64_t>(slot);
  touches_[slot] = TouchSample{};
  // Reached only for a touch that was found, so an unknown or repeated lift cannot take the count
  // below zero.
  --touchCount_;
  TellTouchHandlers(&TouchHandler::TouchUp, finger, x, y);
}

bool InputSink::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives the position as fractions of the window.
      SDL_Window* window = SDL_GetWindowFromID(event.tfinger.windowID);
      if (window == nullptr) window = SDL_GetKeyboardFocus();
      // With no window there is no size to scale by; the touch is dropped but still reported as
      // handled.
      if (window == nullptr) return true;
      int width = 0, height = 0;
      SDL_GetWindowSize(window, &width, &height);
      const float x = event.tfinger.x * static_cast<float>(width);
      const float y = event.tfinger.y * static_cast<float>(height);
      const int64_t id = static_cast<int64_t>(event.tfinger.fingerId);
      if (event.type == SDL_FINGERDOWN) {
        OnTouchDown(id, x, y);
      } else if (event.type == SDL_FINGERMOTION) {
        OnTouchMove(id, x, y);
      } else {
        OnTouchUp(id, x, y);
      }
      return true;
    }
    case SDL_KEYDOWN:
      // Matched by scancode, the key's physical place, so the console key works whatever character
      // the layout puts there. The ordinary key code is sent as well.
      if (event.key.keysym.scancode == SDL_SCANCODE_GRAVE) OnKeyDown(kConsoleKeyCode);
      OnKeyDown(event.key.keysym.sym);
      return true;
    case SDL_KEYUP:
      if (event.key.keysym.scancode == SDL_SCANCODE_GRAVE) OnKeyUp(kConsoleKeyCode);
      OnKeyUp(event.key.keysym.sym);
      return true;
    case SDL_TEXTINPUT: {
      // Every code point of the text, not only the first: an input method may
      // commit several characters in one event.
      const auto* text = reinterpret_cast<const unsigned char*>(event.text.text);
      const size_t length = SDL_strlen(event.text.text);
      size_t position = 0;
      while (position < length) {
        const int64_t codePoint = NextCodePoint(text, length, position);
        if (codePoint >= 0) OnTextInput(static_cast<uint32_t>(codePoint));
      }
      return true;
    }
    case SDL_MOUSEMOTION:
      // SDL also makes mouse events out of touches. They are dropped here, and for buttons and
      // wheel below, or one finger would act as both touch and mouse.
      if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
      OnMouseMove(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
      return true;
    case SDL_WINDOWEVENT:
      // A pointer that left the window is outside every interface: it moves
      // to (-1, -1), the position that means "outside the window", so that
      // nothing stays hovered and the cursor goes back to the arrow.
      if (event.window.event != SDL_WINDOWEVENT_LEAVE) return false;
      // Sent as a normal move, so listeners get it too and later wheel events carry (-1, -1) until
      // the pointer returns.
      OnMouseMove(-1.0f, -1.0f);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.which == SDL_TOUCH_MOUSEID) return true;
      const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
      const float x = static_cast<float>(event.button.x);
      const float y = static_cast<float>(event.button.y);
      switch (event.button.button) {
        case 1:
          pressed ? OnLeftButton(x, y) : OnLeftButtonUp(x, y);
          break;
        case 2:
        case 3:
          OnOtherButton(event.button.button, pressed, x, y);
          break;
        case 4:
        case 5:
          // Only the press counts, so one click gives one step and not two.
          if (pressed) OnMouseWheel(0.0f, event.button.button == 4 ? 1.0f : -1.0f);
          break;
        default:
          break;
      }
      return true;
    }
    case SDL_MOUSEWHEEL:
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return true;
      OnMouseWheel(static_cast<float>(event.wheel.x), static_cast<float>(event.wheel.y));
      return true;
    case SDL_JOYAXISMOTION: {
      if (defaultListeners_ == nullptr) return true;
      // Listeners take references and the event is const, so the values are copied into locals
      // first.
      int32_t device = event.jaxis.which;
      int32_t axis = event.jaxis.axis;
      int16_t value = event.jaxis.value;
      defaultListeners_->joystickAxis.Dispatch(device, axis, value);
      if (axis >= 5) {
        int32_t trigger = axis == 5 ? 1 : 0;
        // Scales the 16-bit axis to a byte: 32767 becomes 255 and 16384 becomes 128.
        uint8_t triggerValue = static_cast<uint8_t>(value >> 7);
        defaultListeners_->joystickTrigger.Dispatch(device, trigger, triggerValue);
      }
      return true;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
      if (defaultListeners_ == nullptr) return true;
      int32_t device = event.jbutton.which;
      int32_t button = event.jbutton.button;
      uint8_t pressed = event.jbutton.state == SDL_PRESSED ? 1 : 0;
      defaultListeners_->joystickButton.Dispatch(device, button, pressed);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace hlx
