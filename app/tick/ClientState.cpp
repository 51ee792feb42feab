#include "app/tick/ClientState.h"

#include <exception>

#include "core/diag/DiagnosticSink.h"

namespace hlx {

void ClientState::Set(int32_t newState) {
  if (newState == value) return;
  for (auto it = observers.rbegin(); it != observers.rend(); ++it) {
    try {
      (*it)->OnStateChange(value, newState);
    } catch (const std::exception& error) {
      DiagnosticReport("OnStateChange", __FILE__, __LINE__, "state observer failed: %s", error.what());
    } catch (...) {
      DiagnosticReport("OnStateChange", __FILE__, __LINE__, "state observer failed");
    }
  }
  value = newState;
}

}  // namespace hlx
