#include "app/input/InputListeners.h"

#include "app/input/TouchHandler.h"

namespace hlx {

void InputListeners::AddTouchHandler(TouchHandler* handler) {
  if (handler != nullptr) touchHandlers_.insert(handler);
}

void InputListeners::RemoveTouchHandler(TouchHandler* handler) { touchHandlers_.erase(handler); }

void InputListeners::UpdateTouchHandlers() {
  for (TouchHandler* handler : touchHandlers_) handler->Update();
}

}  // namespace hlx
