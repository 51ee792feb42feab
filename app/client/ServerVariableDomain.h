// ServerVariableDomain: the variables whose values the server decides but
// which the client may change ahead of it, so that the interface reacts at
// once.
//
// Every variable has a server value and a shown value. A client write changes
// the shown value at once and opens a pending window (500 ms); a server write
// updates the server value and schedules it to replace the shown value when
// the window closes, or at the next commit when no window is open. Commit
// reports each replacement once, so the tick can raise the variable's change
// event.
//
// Ownership: the application owns the domain; the domain owns its three
// tables, whose nodes come from node pools inside the domain (so it never
// moves), and the values in them. Variable definitions belong to the
// definition manager and must outlive their use here. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "core/containers/HashTable.h"
#include "core/containers/TypedValue.h"

namespace hlx {

// What the domain needs of a variable's definition. A plain variable has no
// holder; a bit variable names the variable that holds its bits and its
// lowest and highest bit numbers.
struct ServerVariableDefinition {
  int32_t id = -1;
  TypedValue defaultValue;  // answered by Get while the variable has no shown value
  const ServerVariableDefinition* holder = nullptr;
  int32_t lowBit = 0;
  int32_t highBit = 0;
};

// The definition manager's knowledge of the domain's variable ids.
class ServerVariableDefinitions {
 public:
  virtual ~ServerVariableDefinitions() = default;
  virtual bool Defines(int32_t id) const = 0;
};

class ServerVariableDomain {
 public:
  static constexpr int64_t kImmediateTime = 1;  // due time of a server write with no window open
  static constexpr int64_t kDelayMs = 500;      // length of the pending window
  static constexpr int32_t kNoCachedValue = -1;

  // The time source: milliseconds, the frame clock's frame time by default.
  using Clock = std::function<int64_t()>;

  ServerVariableDomain();
  explicit ServerVariableDomain(Clock clock);
  virtual ~ServerVariableDomain() = default;
  ServerVariableDomain(const ServerVariableDomain&) = delete;
  ServerVariableDomain& operator=(const ServerVariableDomain&) = delete;

  // The shown value, else the definition's default.
  virtual TypedValue Get(const ServerVariableDefinition& variable);
  // A client write: shown at once, the server's answer awaited for one window.
  virtual void Set(const ServerVariableDefinition& variable, const TypedValue& value);
  // The bits lowBit..highBit of the holding variable; 0 for a bit range that
  // is not 0 <= lowBit <= highBit <= 31.
  virtual int32_t GetBits(const ServerVariableDefinition& bits);
  // Writes value into the bits when 0 <= value <= mask (stored = true), else
  // leaves them (stored = false); the holding variable is written either
  // way. A bit range that is not 0 <= lowBit <= highBit <= 31 is refused:
  // nothing is written and stored is false.
  virtual void SetBits(const ServerVariableDefinition& bits, int32_t value, bool* stored = nullptr);

  // A server write (from the game protocol).
  void SetServerValue(const ServerVariableDefinition& variable, const TypedValue& value);
  // The id of the next variable whose server value has just become the shown
  // value, or -1 when none is due; the tick calls it until it answers -1.
  int32_t Commit(int64_t nowMs);
  // Forgets every value and pending change (client reset and shutdown).
  void Clear();

  // Mask of a bit range of width highBit - lowBit + 1, computed in 64 bits so
  // that a range of 32 bits has all 32 bits set; 0 for a refused range.
  static uint32_t BitMask(int32_t lowBit, int32_t highBit);

  // Where the definitions are known; null until the definition manager
  // exists, in which case every id counts as defined (the writers hold
  // their definitions).
  void SetDefinitions(const ServerVariableDefinitions* known) { definitions = known; }

  // The shown value of an id, null when it has none (the tick reads the
  // value Commit has just shown without holding the definition).
  const TypedValue* FindShownValue(int32_t id);
  size_t PendingCount() const { return pending.Size(); }

  const int64_t immediateTime = kImmediateTime;
  const int64_t delayMs = kDelayMs;
  // A value derived from the domain by the script instructions; every change
  // of the shown values drops it.
  int32_t cachedValue = kNoCachedValue;

 private:
  struct PendingChange {
    int64_t dueTime = 0;
    bool serverValueArrived = false;
  };
  static constexpr uint64_t kPoolNodes = 16;
  using ValueTable = HashTable<int32_t, TypedValue, IntegerKeyHash,
                               PoolHashAlloc<HashNode<int32_t, TypedValue>, kPoolNodes>>;
  using PendingTable = HashTable<int32_t, PendingChange, IntegerKeyHash,
                                 PoolHashAlloc<HashNode<int32_t, PendingChange>, kPoolNodes>>;

  bool Defined(int32_t id) const { return definitions == nullptr || definitions->Defines(id); }

  Clock clock;
  const ServerVariableDefinitions* definitions = nullptr;
  ValueTable serverValues;
  ValueTable shownValues;
  PendingTable pending;
};

}  // namespace hlx
