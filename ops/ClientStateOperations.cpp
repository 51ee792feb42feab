/*
 * Holds the one set of bound hosts, tracks which texture keys a component already uses, and
 * registers the groups of client state operations.
 */
#include "ops/ClientStateOperations.h"

#include <algorithm>
#include <ctime>

namespace hlx {

namespace {
ClientStateHosts gClientStateHosts;  // main thread only
}  // namespace


bool ComponentTextureReferences::Add(int32_t uid, int64_t key) {
  // Creates an empty list for a component seen for the first time.
  std::vector<int64_t>& keys = keys_[uid];
  if (std::find(keys.begin(), keys.end(), key) != keys.end()) return false;
  keys.push_back(key);
  return true;
}

// Null for an unknown component. A later Add may lengthen the list behind the pointer, and Clear
// ends it.
const std::vector<int64_t>* ComponentTextureReferences::Keys(int32_t uid) const {
  const auto it = keys_.find(uid);
  return it != keys_.end() ? &it->second : nullptr;
}

ClientStateHosts& BoundClientStateHosts() { return gClientStateHosts; }

// Replaces the whole set, so members left out become unbound.
void BindClientStateHosts(const ClientStateHosts& hosts) { gClientStateHosts = hosts; }

void RegisterClientStateOperations(ScriptOpcodeTable& table) {
  RegisterCalendarOperations(table);
  RegisterInterfaceSupportOperations(table);
  RegisterMiniMenuStyleOperations(table);
  RegisterWorldMapElementOperations(table);
  RegisterTextSearchOperations(table);
  RegisterGraphicsQueryOperations(table);
  RegisterSocialEntryOperations(table);
  RegisterGroupRecordOperations(table);
  RegisterClientInputValueOperations(table);
  RegisterProgressOperations(table);
  RegisterHighlightStyleOperations(table);
}

}  // namespace hlx
