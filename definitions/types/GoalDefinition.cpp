/*
 * Decodes goals and works out how far a player has come with one. Criteria are grouped by family
 * and by slot: a slot is done when enough of its criteria are met, and the goal when enough slots
 * are done. PostDecode must run before Evaluate, because it fills in the required counts and
 * weights the files leave out. Evaluate and Prerequisite call each other through the provider,
 * sharing a GoalMemo that holds known results, the goals under way and the depth.
 */
#include "definitions/types/GoalDefinition.h"

#include <algorithm>
#include <functional>

namespace hlx {

namespace {

// Two bytes 0 to 32767, or (top bit set) four bytes with the top bit cleared.
int32_t ReadTwoOrFourBytes(ByteBuffer& buffer) {
  // The bytes 01 2C give 300, and 80 01 11 70 give 70000. The top bit is cleared, so the result is
  // never negative.
  const uint32_t high = buffer.ReadUInt8();
  if (high & 0x80) {
    const uint32_t b1 = buffer.ReadUInt8();
    const uint32_t b2 = buffer.ReadUInt8();
    const uint32_t b3 = buffer.ReadUInt8();
    return static_cast<int32_t>(((high & 0x7F) << 24) | (b1 << 16) | (b2 << 8) | b3);
  }
  return static_cast<int32_t>((high << 8) | buffer.ReadUInt8());
}

// The wire layouts of a criterion after its slot byte. The two sum forms differ only in the
// threshold, one byte for kStatSum and two or four for kSum; kBit has one id, a threshold, a text
// and a bit number; kReference has just an id.
enum RecordForm { kStatSum, kSum, kBit, kReference };

GoalCriterion ReadRecord(ByteBuffer& buffer, RecordForm form) {
  GoalCriterion c;
  c.slot = buffer.ReadUInt8();
  if (form == kStatSum || form == kSum) {
    c.threshold = form == kStatSum ? buffer.ReadUInt8() : ReadTwoOrFourBytes(buffer);
    buffer.ReadString(c.text, true);
    const uint32_t m = buffer.ReadSmart();
    // The count is checked before the resize, so a corrupt one cannot cause a huge allocation; the
    // record then returns without ids.
    if (!HasBytes(buffer, uint64_t{m} * 2)) return c;
    c.ids.resize(m);
    for (uint32_t& id : c.ids) id = buffer.ReadUInt16();
  } else if (form == kBit) {
    c.ids.assign(1, buffer.ReadUInt16());
    c.threshold = buffer.ReadUInt8();
    buffer.ReadString(c.text, true);
    c.bit = buffer.ReadUInt8();
  } else {
    c.ids.assign(1, buffer.ReadUInt16());
  }
  return c;
}

// Smart n, then n records; false (buffer failed) when the count cannot fit.
template <typename Sink>
void ReadRecords(ByteBuffer& buffer, RecordForm form, Sink&& sink) {
  const uint32_t n = buffer.ReadSmart();
  // Three bytes is the shortest record, a kReference with its slot and a 16-bit id.
  if (!HasBytes(buffer, uint64_t{n} * 3)) return;
  for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) sink(i, n, ReadRecord(buffer, form));
}

// Eligibility criteria are indexed by slot. Slot 3 added to an empty set makes four lists, of
// which 0 to 2 stay empty.
void AppendEligibility(std::vector<std::vector<GoalCriterion>>& set, GoalCriterion&& c) {
  const size_t slot = static_cast<size_t>(c.slot);
  if (set.size() <= slot) set.resize(slot + 1);
  set[slot].push_back(std::move(c));
}

// Replaces the whole array, so a repeated opcode keeps its last list, whereas eligibility records
// add up. The reserve waits for the first record because the count is only checked inside
// ReadRecords.
void ReadCompletion(ByteBuffer& buffer, RecordForm form, std::vector<GoalCriterion>& array) {
  std::vector<GoalCriterion> read;
  ReadRecords(buffer, form, [&](uint32_t i, uint32_t n, GoalCriterion&& c) {
    if (i == 0) read.reserve(n);
    read.push_back(std::move(c));
  });
  array = std::move(read);
}

void ReadCounts(ByteBuffer& buffer, std::vector<uint32_t>& out) {
  const uint32_t n = buffer.ReadSmart();
  if (!HasBytes(buffer, n)) return;
  out.assign(n, 0);
  for (uint32_t& v : out) v = buffer.ReadSmart();
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

const AssetStatus& GoalDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  auto eligible = [&](int32_t family, RecordForm form) {
    ReadRecords(buffer, form, [&](uint32_t, uint32_t, GoalCriterion&& c) {
      AppendEligibility(eligibility[static_cast<size_t>(family)], std::move(c));
    });
  };
  switch (opcode) {
    case 1: buffer.ReadString(text, true); break;
    case 2: {
      const uint32_t n = buffer.ReadUInt8();
      if (!HasBytes(buffer, uint64_t{n} * 2)) break;
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
        const int32_t key = buffer.ReadUInt8();
        String entry;
        buffer.ReadString(entry, true);
        if (buffer.Failed()) break;
        // Inserting at the lower bound keeps the list sorted by key, which the binary search in
        // NumberedText relies on.
        auto at = std::lower_bound(numberedTexts.begin(), numberedTexts.end(), key,
                                   [](const NumberedTextEntry& e, int32_t k) { return e.key < k; });
        if (at != numberedTexts.end() && at->key == key) continue;  // the first text of a key wins
        numberedTexts.insert(at, NumberedTextEntry{key, std::move(entry)});
      }
      break;
    }
    case 3: category = buffer.ReadUInt16(); break;
    case 4: op4Value = buffer.ReadSmart32(); break;
    case 5: points = buffer.ReadUInt8(); break;
    case 6: firstDay = buffer.ReadUInt16(); break;
    case 7: buffer.ReadString(secondText, true); break;
    case 8: eligible(0, kStatSum); break;
    case 9: {
      // The count is read ahead to size the set, then the position is set back because ReadRecords
      // reads the count itself. AppendEligibility still grows the set if a slot lies beyond it.
      const uint64_t at = buffer.Position();
      const uint32_t n = buffer.ReadSmart();
      if (!HasBytes(buffer, uint64_t{n} * 3)) break;
      eligibility[1].resize(n);
      buffer.SetPosition(at);
      eligible(1, kSum);
      break;
    }
    case 10: eligible(2, kSum); break;
    case 11: eligible(5, kReference); break;
    case 12: ReadCompletion(buffer, kStatSum, completion[0]); break;
    case 13: ReadCompletion(buffer, kSum, completion[1]); break;
    case 14: ReadCompletion(buffer, kSum, completion[2]); break;
    case 15: ReadCompletion(buffer, kReference, completion[5]); break;
    case 16: subCategory = buffer.ReadUInt16(); break;
    case 17: disabled = true; break;
    case 18: op18Value = buffer.ReadUInt8(); break;
    case 19: op19Flag = false; break;
    case 20: eligible(6, kReference); break;
    case 21: ReadCompletion(buffer, kReference, completion[6]); break;
    case 22: eligible(3, kBit); break;
    case 23: ReadCompletion(buffer, kBit, completion[3]); break;
    case 24: eligible(4, kBit); break;
    case 25: ReadCompletion(buffer, kBit, completion[4]); break;
    case 26: op26Value = buffer.ReadUInt16(); break;
    case 27: op27Flag = true; break;
    case 28: ReadCounts(buffer, eligibilityRequired); break;
    case 29: eligibilitySlotsNeeded = buffer.ReadUInt8(); break;
    case 30: ReadCounts(buffer, completionRequired); break;
    case 31: completionSlotsNeeded = buffer.ReadUInt8(); break;
    case 32:
      for (int32_t& v : trackedCriterion) v = buffer.ReadUInt8();
      break;
    default: break;
  }
  return kAssetDone;
}

int32_t GoalDefinition::EligibilityEntryCount() const {
  int32_t count = 0;
  for (const auto& set : eligibility) {
    for (const auto& list : set) count += static_cast<int32_t>(list.size());
  }
  return count;
}

// Fills in what the opcodes left out. The required counts come first, since a slots-needed value
// of -1 is replaced by their number. Three eligibility records without opcode 28 become one slot
// requiring 3. With no records the list stays empty, the needed number becomes 0 and Evaluate
// skips the eligibility test.
void GoalDefinition::PostDecode() {
  if (eligibilityRequired.empty()) {
    const int32_t t = EligibilityEntryCount();
    if (t != 0) eligibilityRequired.assign(1, static_cast<uint32_t>(t));
  }
  if (eligibilitySlotsNeeded == -1) eligibilitySlotsNeeded = static_cast<int32_t>(eligibilityRequired.size());
  uint32_t c = 0;
  for (const auto& array : completion) c += static_cast<uint32_t>(array.size());
  if (completionRequired.empty()) completionRequired.assign(1, c);
  const size_t slots = completionRequired.size();
  if (completionSlotsNeeded == -1) completionSlotsNeeded = static_cast<int32_t>(slots);
  // With a single slot the weight is the count of all completion criteria.
  if (slots == 1) {
    completionSlotWeights.assign(1, c);
    return;
  }
  std::vector<uint32_t> perSlot(slots, 0);
  for (const auto& array : completion) {
    for (const GoalCriterion& criterion : array) {
      if (criterion.slot >= 0 && static_cast<size_t>(criterion.slot) < slots) ++perSlot[criterion.slot];
    }
  }
  // A required count of 0 means all criteria of that slot: counts {0, 2} with 3 and 4 criteria
  // become {3, 2}, while the weights are {3, 4}.
  for (size_t s = 0; s < slots; ++s) {
    if (completionRequired[s] == 0) completionRequired[s] = perSlot[s];
  }
  completionSlotWeights = std::move(perSlot);
}

// Null when the key is absent; otherwise the pointer leads into the goal's own list and must not
// outlive it.
const String* GoalDefinition::NumberedText(int32_t key) const {
  auto at = std::lower_bound(numberedTexts.begin(), numberedTexts.end(), key,
                             [](const NumberedTextEntry& e, int32_t k) { return e.key < k; });
  return at != numberedTexts.end() && at->key == key ? &at->text : nullptr;
}

namespace {

int64_t SumOf(const GoalCriterion& c, const std::function<int32_t(int32_t)>& read) {
  // Adding in 64 bits avoids signed overflow, and the cast then wraps: 2147483647 plus 1 gives
  // -2147483648.
  int64_t sum = 0;
  for (uint32_t id : c.ids) sum += read(static_cast<int32_t>(id));
  return static_cast<int32_t>(sum);  // 32-bit arithmetic, as the values are
}

// The mask keeps the shift within the width of the value, so bit 33 reads bit 1.
int32_t BitOf(int32_t value, int32_t bit) { return (value >> (bit & 31)) & 1; }

// The value of a sum criterion (families 0, 1, 2).
int32_t SumValue(int32_t family, const GoalCriterion& c, PlayerStateReader& state) {
  switch (family) {
    case 0: return static_cast<int32_t>(SumOf(c, [&](int32_t id) { return state.StatLevel(id); }));
    case 1: return static_cast<int32_t>(SumOf(c, [&](int32_t id) { return state.VariableValue(id); }));
    default: return static_cast<int32_t>(SumOf(c, [&](int32_t id) { return state.VarBitValue(id); }));
  }
}

// The bit of a bit criterion (families 3, 4); -1 without an id.
int32_t BitValue(int32_t family, const GoalCriterion& c, PlayerStateReader& state) {
  // The -1 fails both users: a bit threshold is read from a byte and cannot be negative, and
  // EligibilityMet asks for at least 0.
  if (c.ids.empty()) return -1;
  const int32_t id = static_cast<int32_t>(c.ids[0]);
  return BitOf(family == 3 ? state.VariableValue(id) : state.VarBitValue(id), c.bit);
}

}  // namespace

int32_t GoalDefinition::Prerequisite(int32_t id, PlayerStateReader& state, int32_t day, GoalMemo& memo,
                                     bool store) const {
  // The memo comes first, so a goal shared by several chains is not evaluated again once its
  // result is stored.
  if (const int32_t* known = memo.Find(id)) return *known;
  // A goal under evaluation further up (a cycle), or a chain too deep:
  // the prerequisite counts as not met and nothing is stored.
  if (memo.active_.count(id) != 0 || memo.depth_ >= kMaxPrerequisiteDepth) return kGoalNotEligible;
  auto* goals = dynamic_cast<GoalDefinitionProvider*>(Provider());
  if (goals == nullptr) return kGoalNotEligible;
  DefinitionRef<GoalDefinition> goal = goals->FindGoal(id);
  if (!goal) return kGoalNotEligible;
  ++memo.depth_;
  const int32_t result = goal->Evaluate(state, day, memo);
  --memo.depth_;
  // Completion criteria ask for storing, eligibility criteria do not. Evaluate itself stores a
  // not-eligible result in either case.
  if (store) memo.Insert(id) = result;
  return result;
}

// Gives a state constant or the progress on a scale of 10000. Completion is tested first, then
// locking, then eligibility, so a completed goal stays complete even before its first day or when
// its eligibility no longer holds.
int32_t GoalDefinition::Evaluate(PlayerStateReader& state, int32_t day, GoalMemo& memo) const {
  if (disabled) return kGoalDisabled;
  // Marks the goal as under way so that Prerequisite can detect a cycle. The destructor clears the
  // mark on every return, but only if this call set it; otherwise an outer evaluation would lose
  // its mark.
  const bool added = memo.active_.insert(Id()).second;
  struct Leave {
    GoalMemo& memo;
    int32_t id;
    bool added;
    ~Leave() {
      if (added) memo.active_.erase(id);
    }
  } leave{memo, Id(), added};

  const size_t slots = completionRequired.size();
  const int32_t needed = completionSlotsNeeded;
  // No slot needed would divide by zero: there is no progress term.
  const int64_t base = needed > 0 ? 10000 / needed : 0;
  std::vector<uint8_t> done(slots, 0);
  std::vector<uint8_t> held(slots, 0);
  std::vector<int64_t> progress(slots, 0);
  int32_t doneCount = 0;
  // Marks a slot done; true when enough slots are.
  auto markDone = [&](size_t i) {
    if (!done[i]) {
      done[i] = 1;
      ++doneCount;
    }
    return doneCount >= needed;
  };

  for (size_t i = 0; i < slots; ++i) {
    const int64_t required = completionRequired[i];
    const int64_t divisor = i < completionSlotWeights.size() ? completionSlotWeights[i] : 0;
    // A slot without completion criteria has no weight (no division by zero).
    const int64_t weight = divisor != 0 ? base / divisor : 0;
    // Counts across all families of the slot, whereas the locked count starts again for each
    // family.
    int64_t met = 0;
    for (int32_t family : kGoalFamilyOrder) {
      int64_t locked = 0;
      for (const GoalCriterion& c : completion[static_cast<size_t>(family)]) {
        if (c.slot != static_cast<int32_t>(i)) continue;
        if (family <= 2) {
          const int64_t v = SumValue(family, c, state);
          if (v >= c.threshold) {
            // Equality holds once per slot; criteria met beyond the required count only add
            // progress.
            if (++met == required && markDone(i)) return kGoalComplete;
            progress[i] += weight;
          } else if (c.threshold != 0) {  // a threshold of 0 adds no term
            // A partial share: value 20 of threshold 50 at weight 1666 adds 666. The product is
            // formed in 64 bits, so it cannot overflow.
            progress[i] += (v * weight) / c.threshold;
          }
        } else if (family == 5) {
          const int32_t r = c.ids.empty() ? kGoalNotEligible
                                          : Prerequisite(static_cast<int32_t>(c.ids[0]), state, day, memo, true);
          if (r == kGoalComplete) {
            if (++met >= required && markDone(i)) return kGoalComplete;
            progress[i] += weight;
          } else if (r == kGoalLocked) {
            ++locked;
          } else if (r > 0) {
            // The prerequisite's own progress scales the share: 4000 at weight 2500 adds 1000. The
            // state constants must be tested before this branch.
            progress[i] += (int64_t{r} * weight) / 10000;
          }
        } else {
          const bool isMet = family == 6 ? (!c.ids.empty() && state.AnyThresholdMet(static_cast<int32_t>(c.ids[0])))
                                         : BitValue(family, c, state) >= c.threshold;
          if (isMet) {
            if (++met == required && markDone(i)) return kGoalComplete;
            progress[i] += weight;
          }
        }
      }
      // The slot is held if its locked prerequisites would be enough to reach the count: 1 met and
      // 2 locked satisfy a required 3. Enough done or held slots make the goal itself locked
      // below.
      if (family == 5 && locked > 0 && met + locked >= required) held[i] = 1;
    }
  }
  if (slots >= 1) {
    int32_t settled = 0;
    for (size_t i = 0; i < slots; ++i) settled += (done[i] | held[i]) ? 1 : 0;
    if (settled >= needed) return kGoalLocked;
  }
  if (day < firstDay) return kGoalLocked;
  if (eligibilitySlotsNeeded > 0 && !IsEligible(state, day, memo)) {
    memo.Insert(Id()) = kGoalNotEligible;
    return kGoalNotEligible;
  }
  int64_t sum = 0;
  // When every slot is needed, their order does not matter and the sort is skipped.
  if (needed == static_cast<int32_t>(slots)) {
    for (int64_t p : progress) sum += p;
    return Clamp32(sum);
  }
  if (needed <= 0) return 0;
  // Only the best slots count: progress {1000, 4000, 2500} with 2 needed gives 6500.
  std::sort(progress.begin(), progress.end(), std::greater<int64_t>());
  // More slots needed than there are: every slot counts.
  const size_t take = std::min(slots, static_cast<size_t>(needed));
  for (size_t i = 0; i < take; ++i) sum += progress[i];
  return Clamp32(sum);
}

bool GoalDefinition::EligibilityMet(int32_t family, const GoalCriterion& c, PlayerStateReader& state, int32_t day,
                                    GoalMemo& memo) const {
  switch (family) {
    case 0: case 1: case 2: return SumValue(family, c, state) >= c.threshold;
    case 3: case 4: {
      const int32_t b = BitValue(family, c, state);
      return b >= 0 && b != c.threshold;
    }
    case 5: {
      if (c.ids.empty()) return false;
      const int32_t r = Prerequisite(static_cast<int32_t>(c.ids[0]), state, day, memo, false);
      // A locked prerequisite is good enough for eligibility, while completion in Evaluate
      // requires a complete one.
      return r == kGoalLocked || r == kGoalComplete;
    }
    default: return !c.ids.empty() && state.AnyThresholdMet(static_cast<int32_t>(c.ids[0]));
  }
}

// Succeeds as soon as enough slots reach their required count. Without slots it is false, so
// Evaluate calls it only when at least one slot is needed.
bool GoalDefinition::IsEligible(PlayerStateReader& state, int32_t day, GoalMemo& memo) const {
  const size_t slots = eligibilityRequired.size();
  if (slots == 0) return false;
  int32_t setCount = 0;
  for (size_t i = 0; i < slots; ++i) {
    const int64_t required = eligibilityRequired[i];
    int64_t met = 0;
    bool flag = false;
    for (int32_t family : kGoalFamilyOrder) {
      const auto& set = eligibility[static_cast<size_t>(family)];
      // A family's set reaches only to its highest slot used, so a shorter set has no criteria for
      // this slot.
      if (set.size() <= i) continue;
      for (const GoalCriterion& c : set[i]) {
        if (!EligibilityMet(family, c, state, day, memo)) continue;
        if (++met == required) {
          if (!flag) {
            flag = true;
            if (++setCount >= eligibilitySlotsNeeded) return true;
          }
          break;  // the rest of this family's list is skipped
        }
      }
    }
  }
  return false;
}

// Uses a fresh memo for each call, so no result survives a change of player state. The count
// reported is that of the stored results, which includes this goal only if it was not eligible.
int32_t GoalDefinition::EvaluateOnce(PlayerStateReader& state, int32_t day, uint64_t* evaluated) const {
  GoalMemo memo(8192);
  const int32_t result = Evaluate(state, day, memo);
  if (evaluated != nullptr) *evaluated = memo.Results().size();
  return result;
}

}  // namespace hlx
