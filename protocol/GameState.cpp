/*
 * Stores the registry's variable writes in the client's own variables and decides which console
 * commands the server may run.
 */
#include "protocol/GameState.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace hlx {

bool RegistryClientVariables::SetVariable(int32_t kind, int32_t id, const ComponentPropertyValue& value) {
  const ScriptVariable* variable = state_.definitions != nullptr ? state_.definitions->FindVariable(2, id) : nullptr;
  VariableStorage* store = state_.variables != nullptr ? state_.variables->ClientVariables() : nullptr;
  // Checked before anything is written, so a refused write leaves no mark in the rings.
  if (variable == nullptr || store == nullptr) return false;
  TypedValue typed;
  const bool text = kind == ComponentPropertyRegistry::kStringVariableKind;
  if (text) {
    typed.SetString(String(std::string_view(value.text)));
  } else {
    typed.SetInt(value.intValue);
  }
  store->SetValue(*variable, typed);
  // Marked after the store, so whoever sees the id finds the new value.
  state_.marks.Push(text ? ChangeMarks::kClientStringVariableRing : ChangeMarks::kClientVariableRing, id);
  return true;
}

bool ConsoleCommandAllowed(const StringBase& command) {
  // Display-only commands; credentials, files, the environment and the
  // server address stay out of the server's reach.
  static constexpr const char* kAllowed[] = {"tele", "toggleoverlays"};
  // Only the lowercased first word is compared, and as a whole: "Tele 1" passes, "telex" does not,
  // and a leading space gives an empty name, which is refused.
  std::string name;
  for (char c : command.View()) {
    if (c == ' ') break;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return std::any_of(std::begin(kAllowed), std::end(kAllowed), [&](const char* allowed) { return name == allowed; });
}

}  // namespace hlx
