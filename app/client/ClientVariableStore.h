// ClientVariableStore: the client-variable domain of the scripts. Holds the
// current value of each variable, keeps the variables marked persisted in the
// settings node "vt-varc" across sessions, records which variables marked
// transmitted have changed for the server, and reads and writes named bit
// ranges of a variable.
//
// Ownership: the store owns its value table, its id sets, its change
// callbacks and its settings node; the variable definitions belong to the
// caller (the definition manager) and must outlive their use here.
// Main thread only; the node loads on its file store's worker, and only its
// ready callback, run on the main thread, enables the store.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "settings/SettingsStore.h"

namespace hlx {

enum class VariableType : uint8_t { Int, Long, Text, Coordinate };

enum class VariableLifetime : uint8_t { Transient = 0, Persisted = 1, Transmitted = 2 };

struct VariableValue {
  VariableType type = VariableType::Int;
  int32_t intValue = 0;     // int, and the int of a coordinate
  int64_t longValue = 0;
  std::string text;         // UTF-8
  float coordinate[3] = {};

  static VariableValue Int(int32_t v) { VariableValue value; value.intValue = v; return value; }
  static VariableValue Long(int64_t v) {
    VariableValue value;
    value.type = VariableType::Long;
    value.longValue = v;
    return value;
  }
  static VariableValue Text(std::string v) {
    VariableValue value;
    value.type = VariableType::Text;
    value.text = std::move(v);
    return value;
  }
  static bool Equals(const VariableValue& a, const VariableValue& b);
};

struct ClientVariableDefinition {
  int32_t id = 0;
  VariableValue defaultValue;  // its type is the variable's type
  VariableLifetime lifetime = VariableLifetime::Transient;
};

struct VariableBitDefinition {
  const ClientVariableDefinition* base = nullptr;
  int32_t lowest = 0;
  int32_t highest = 0;
};

class ClientVariableStore {
 public:
  static constexpr const char* kNodeName = "vt-varc";
  static constexpr uint64_t kTransmittedTextLimit = 80;  // code points

  ClientVariableStore() = default;
  virtual ~ClientVariableStore() = default;
  ClientVariableStore(const ClientVariableStore&) = delete;
  ClientVariableStore& operator=(const ClientVariableStore&) = delete;

  // Opens "vt-varc" of the game folder; the store is enabled when it is ready.
  void Open(const std::string& gameFolder);

  virtual VariableValue Get(const ClientVariableDefinition& definition);
  virtual VariableValue Set(const ClientVariableDefinition& definition, const VariableValue& value);
  virtual int32_t GetBits(const VariableBitDefinition& definition);
  virtual VariableValue SetBits(const VariableBitDefinition& definition, int32_t value, bool& accepted);

  bool Enabled() const { return enabled; }
  // Ids of transmitted variables changed since the sender last took them.
  const std::map<int32_t, bool>& ChangedIds() const { return changedIds; }
  void ClearChanged() { changedIds.clear(); }
  // Forgets the session's values (the player's domain when the server resets
  // it); what the settings node keeps stays there.
  virtual void ClearValues() {
    values.clear();
    changedIds.clear();
  }

  std::vector<std::function<void(int32_t)>> changeCallbacks;  // destroyed with the store

 protected:
  // Puts a value into the table as it is: nothing persisted, no change
  // recorded for the server (a change the server itself scheduled).
  void PutValue(int32_t id, const VariableValue& value) { values[id] = value; }

 private:
  VariableValue SetValue(const ClientVariableDefinition& definition, const VariableValue& value);
  void Write(const ClientVariableDefinition& definition, const VariableValue& value);
  void OnNodeReady();

  std::unordered_map<int32_t, VariableValue> values;
  std::map<int32_t, bool> changedIds;
  std::set<int32_t> loadedIds;
  // Persisted values set before the node was ready: written once it is.
  std::map<int32_t, std::pair<const ClientVariableDefinition*, VariableValue>> unwritten;
  bool enabled = false;
  SettingsStore node;
};

}  // namespace hlx
