#include "app/input/InputSink.h"

#include <SDL_keycode.h>

#include <cstring>

#include "settings/GraphicsSettings.h"

namespace hlx {

namespace {

std::map<int32_t, uint8_t>& KeyStates() {
  static std::map<int32_t, uint8_t> states;
  return states;
}

// The next code point of SDL's UTF-8 text, advancing `position`; a byte that
// starts no well-formed sequence is skipped and answers -1.
int64_t NextCodePoint(const unsigned char* text, size_t length, size_t& position) {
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
  if (length - position < static_cast<size_t>(extra)) return -1;
  for (int i = 0; i < extra; ++i) {
    const unsigned char next = text[position + i];
    if ((next & 0xC0) != 0x80) return -1;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  position += extra;
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return -1;
  return codePoint;
}

}  // namespace

void ForEachCodePoint(const char* utf8, const std::function<void(uint32_t)>& visit) {
  const auto* text = reinterpret_cast<const unsigned char*>(utf8);
  const size_t length = std::strlen(utf8);
  size_t position = 0;
  while (position < length) {
    const int64_t codePoint = NextCodePoint(text, length, position);
    if (codePoint >= 0) visit(static_cast<uint32_t>(codePoint));
  }
}

bool GlobalList::Find(int32_t key) {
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
  layers_[HeapString(name)] = layer;
}

void KeyEventRegistry::RemoveLayer(const char* name) { layers_.erase(HeapString(name)); }

void KeyEventRegistry::LinkListeners(InputListeners& listeners) {
  listeners.owner = static_cast<InputSink*>(this);
  ownListeners_ = &listeners;
  if (defaultListeners_ == nullptr) defaultListeners_ = &listeners;
}

// ---------------------------------------------------------------------------

void InputSink::OnKeyDown(int32_t key) {
  if (key != kConsoleKeyCode) {
    KeyEventRegistry::OnKeyDown(key);
    return;
  }
  const GraphicsSettings* settings = host_ != nullptr ? host_->GetGraphicsSettings() : nullptr;
  const bool altRequired = host_ == nullptr || host_->RunsFirstGame() || settings == nullptr ||
                           settings->Value(GraphicsSettingId::ConsoleKeyPress) == 1;
  if (altRequired && !GlobalList::Find(SDLK_LALT) && !GlobalList::Find(SDLK_RALT)) return;
  consoleKeyHeld_ = 1;
  if (host_ != nullptr) host_->RunOnMainThread([this] { RunConsoleKeyAction(); });
}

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
  pointerX_ = x;
  pointerY_ = y;
  if (DispatchLayered(&InputListeners::pointerMoved, x, y)) return;
  PointerButtonState& pointer = GetPointerButtonState();
  pointer.x = x;
  pointer.y = y;
}

void InputSink::OnLeftButton(float x, float y) {
  PointerButtonState& pointer = GetPointerButtonState();
  pointer.left = true;
  pointer.x = x;
  pointer.y = y;
  DispatchLayered(&InputListeners::leftPressed, x, y);
}

void InputSink::OnLeftButtonUp(float x, float y) { DispatchLayered(&InputListeners::leftReleased, x, y); }

void InputSink::OnMiddleButton(bool pressed, float x, float y) {
  if (defaultListeners_ != nullptr) (pressed ? defaultListeners_->middlePressed : defaultListeners_->middleReleased).Dispatch(x, y);
}

void InputSink::OnRightButton(bool pressed, float x, float y) {
  if (defaultListeners_ != nullptr) (pressed ? defaultListeners_->rightPressed : defaultListeners_->rightReleased).Dispatch(x, y);
}

void InputSink::OnJoystickButton(int32_t joystick, int32_t button, bool pressed) {
  uint8_t state = pressed ? 1 : 0;
  if (defaultListeners_ != nullptr) defaultListeners_->joystickButton.Dispatch(joystick, button, state);
}

void InputSink::OnJoystickAxis(int32_t joystick, int32_t axis, int16_t value) {
  if (defaultListeners_ != nullptr) defaultListeners_->joystickAxis.Dispatch(joystick, axis, value);
}

void InputSink::OnJoystickTrigger(int32_t joystick, int32_t slot, uint8_t level) {
  if (defaultListeners_ != nullptr) defaultListeners_->joystickTrigger.Dispatch(joystick, slot, level);
}

void InputSink::UpdateTouchHandlers() {
  if (ownListeners_ != nullptr) ownListeners_->UpdateTouchHandlers();
}

void InputSink::OnMouseWheel(float wheelX, float wheelY) {
  float x = pointerX_;
  float y = pointerY_;
  DispatchLayered(&InputListeners::wheel, x, y, wheelX, wheelY);
}

}  // namespace hlx
