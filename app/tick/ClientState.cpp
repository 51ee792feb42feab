#include "app/tick/ClientState.h"

#include <exception>

#include "core/diag/DiagnosticSink.h"

namespace hlx {

void ClientState::Set(int32_t newState) {
  if (newState == value) return;
  // By index: an observer added from inside a handler is not told this
  // change, and the walk never runs on a reallocated list.
  for (size_t i = observers.size(); i-- > 0;) {
    try {
      observers[i]->OnStateChange(value, newState);
    } catch (const std::exception& error) {
      DiagnosticReport("OnStateChange", __FILE__, __LINE__, "state observer failed: %s", error.what());
    } catch (...) {
      DiagnosticReport("OnStateChange", __FILE__, __LINE__, "state observer failed");
    }
  }
  value = newState;
}

}  // namespace hlx
