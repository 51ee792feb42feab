/*
 * Keeps server and shown values in separate tables and uses a pending table to decide when one
 * replaces the other. Set and SetServerValue open or adjust an id's pending entry, and Commit
 * closes the due ones. The clock given to the constructor and the time passed to Commit have to
 * share one time base, since due times are compared directly.
 */
#include "app/client/ServerVariableDomain.h"

#include <utility>

#include "app/FrameClock.h"

namespace hlx {

namespace {
bool ValidBitRange(int32_t lowBit, int32_t highBit) { return lowBit >= 0 && lowBit <= highBit && highBit <= 31; }
}  // namespace

ServerVariableDomain::ServerVariableDomain()
    : ServerVariableDomain([] { return static_cast<int64_t>(GetFrameClock().frameTimeMs); }) {}

ServerVariableDomain::ServerVariableDomain(Clock clock) : clock(std::move(clock)) {}

uint32_t ServerVariableDomain::BitMask(int32_t lowBit, int32_t highBit) {
  if (!ValidBitRange(lowBit, highBit)) return 0;
  const uint64_t width = static_cast<uint64_t>(highBit - lowBit + 1);
  return static_cast<uint32_t>((uint64_t{1} << width) - 1);
}

TypedValue ServerVariableDomain::Get(const ServerVariableDefinition& variable) {
  auto it = shownValues.Find(variable.id);
  if (it != shownValues.end()) return it->value;
  return variable.defaultValue;
}

const TypedValue* ServerVariableDomain::FindShownValue(int32_t id) {
  auto it = shownValues.Find(id);
  return it != shownValues.end() ? &it->value : nullptr;
}

void ServerVariableDomain::Set(const ServerVariableDefinition& variable, const TypedValue& value) {
  shownValues.FindOrInsert(variable.id).node->value.CopyFrom(value);
  cachedValue = kNoCachedValue;
  PendingChange& change = pending.FindOrInsert(variable.id).node->value;
  change.dueTime = clock() + delayMs;
  // Resets the flag of an earlier server write too, so closing this window changes the shown value
  // only if another server write arrives.
  change.serverValueArrived = false;
}

int32_t ServerVariableDomain::GetBits(const ServerVariableDefinition& bits) {
  if (bits.holder == nullptr || !ValidBitRange(bits.lowBit, bits.highBit)) return 0;
  const TypedValue word = Get(*bits.holder);
  const int32_t* w = word.Get<int32_t>();
  // A holder whose value is not an int reads as 0.
  const uint32_t value = w != nullptr ? static_cast<uint32_t>(*w) : 0u;
  return static_cast<int32_t>((value >> bits.lowBit) & BitMask(bits.lowBit, bits.highBit));
}

void ServerVariableDomain::SetBits(const ServerVariableDefinition& bits, int32_t value, bool* stored) {
  if (stored != nullptr) *stored = false;
  if (bits.holder == nullptr || !ValidBitRange(bits.lowBit, bits.highBit)) return;
  const TypedValue word = Get(*bits.holder);
  const int32_t* w = word.Get<int32_t>();
  uint32_t result = w != nullptr ? static_cast<uint32_t>(*w) : 0u;
  const uint32_t mask = BitMask(bits.lowBit, bits.highBit);
  // The sign is tested first because -1 cast to unsigned would pass against a full 32-bit mask.
  // For bits 4 to 6 the mask is 7: value 5 turns 0x0F into 0x5F, while 8 is refused.
  if (value >= 0 && static_cast<uint32_t>(value) <= mask) {
    result = (result & ~(mask << bits.lowBit)) | (static_cast<uint32_t>(value) << bits.lowBit);
    if (stored != nullptr) *stored = true;
  }
  TypedValue written;
  written.SetInt(static_cast<int32_t>(result));
  Set(*bits.holder, written);
}

void ServerVariableDomain::SetServerValue(const ServerVariableDefinition& variable, const TypedValue& value) {
  serverValues.FindOrInsert(variable.id).node->value.CopyFrom(value);
  auto found = pending.FindOrInsert(variable.id);
  PendingChange& change = found.node->value;
  if (found.inserted) {
    change.dueTime = immediateTime;
    change.serverValueArrived = true;
    return;
  }
  // The first server write in a client window restarts the delay; later ones update just the
  // server value. A client write at 1000 is due at 1500, a server write at 1200 moves that to
  // 1700, and another at 1300 leaves it there.
  if (change.dueTime == immediateTime || change.serverValueArrived) return;
  change.serverValueArrived = true;
  change.dueTime = clock() + delayMs;
}

int32_t ServerVariableDomain::Commit(int64_t nowMs) {
  for (auto it = pending.begin(); it != pending.end();) {
    const int32_t id = it->key;
    // Copied because the entry is erased before its flag is read.
    const PendingChange change = it->value;
    // Entries of undefined ids stay pending and are tried again on later calls.
    if (!Defined(id) || change.dueTime > nowMs) {
      ++it;
      continue;
    }
    it = pending.Erase(it);
    if (!change.serverValueArrived) continue;  // the client's own value stays shown
    auto server = serverValues.Find(id);
    if (server != serverValues.end()) shownValues.FindOrInsert(id).node->value.CopyFrom(server->value);
    cachedValue = kNoCachedValue;
    // Returning after one replacement lets the caller handle each id separately; the next call
    // scans from the beginning again.
    return id;
  }
  return -1;
}

void ServerVariableDomain::Clear() {
  serverValues.Clear();
  shownValues.Clear();
  pending.Clear();
  cachedValue = kNoCachedValue;
}

}  // namespace hlx
