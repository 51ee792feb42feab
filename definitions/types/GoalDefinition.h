// GoalDefinition: one goal the game tracks for the player (kind 85,
// archive 57, 128 ids per group): texts, numbered texts, category and
// sub-category, points, the first day it is available, a disabled switch,
// and two sets of criteria over seven families (stat sums, variable sums,
// bit-field sums, variable bits, bit-field bits, prerequisite goals,
// threshold sets): completion criteria, flat per family, each naming its
// slot; eligibility criteria, per family one list per slot.
//
// Evaluate answers a GoalResult: Disabled, Locked, Complete, NotEligible or
// the progress in ten-thousandths. Prerequisite goals are looked up through
// the goal's provider (GoalDefinitionProvider::FindGoal) and evaluated once
// per GoalMemo.
//
// Faults the data can cause are answered, not run into: no slots needed,
// a slot without completion criteria and a threshold of 0 give no progress
// term (no division by zero); more slots needed than exist sum every slot;
// a prerequisite chain that comes back to a goal under evaluation (a cycle)
// or runs deeper than kMaxPrerequisiteDepth counts that prerequisite as not
// met. Sums and products are 64-bit, kept to 32 bits.
//
// Decoding never fails on an opcode; counts are checked against the bytes
// left. Evaluation runs on the main thread (script operations).
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "definitions/Definition.h"
#include "definitions/stores/DefinitionProvider.h"
#include "definitions/types/ModelDecoding.h"

namespace hlx {

enum GoalResult : int32_t {
  kGoalDisabled = -4,
  kGoalLocked = -3,
  kGoalComplete = -2,
  kGoalNotEligible = -1,
};

struct GoalCriterion {
  int32_t slot = 0;
  std::vector<uint32_t> ids;
  int32_t threshold = -1;
  String text;
  int32_t bit = -1;
};

// Results of the goals evaluated for one question; the ids under
// evaluation guard against prerequisite cycles.
class GoalMemo {
 public:
  explicit GoalMemo(size_t expected = 0) { results_.reserve(expected); }
  const int32_t* Find(int32_t id) const {
    auto at = results_.find(id);
    return at != results_.end() ? &at->second : nullptr;
  }
  int32_t& Insert(int32_t id) { return results_[id]; }
  const std::unordered_map<int32_t, int32_t>& Results() const { return results_; }

 private:
  friend class GoalDefinition;
  std::unordered_map<int32_t, int32_t> results_;
  std::unordered_set<int32_t> active_;
  int32_t depth_ = 0;
};

class GoalDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 256;
  static constexpr int32_t kFamilies = 7;
  static constexpr int32_t kMaxPrerequisiteDepth = 64;

  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  void PostDecode() override;

  int32_t EligibilityEntryCount() const;
  int32_t Evaluate(PlayerStateReader& state, int32_t day, GoalMemo& memo) const;
  bool IsEligible(PlayerStateReader& state, int32_t day, GoalMemo& memo) const;
  // Evaluate with a fresh memo; `evaluated`, when given, receives how many
  // goals the evaluation settled (this one and its prerequisites).
  int32_t EvaluateOnce(PlayerStateReader& state, int32_t day, uint64_t* evaluated = nullptr) const;
  // The text of a numbered key, or null.
  const String* NumberedText(int32_t key) const;

  struct NumberedTextEntry {
    int32_t key;
    String text;
  };

  String text;
  std::vector<NumberedTextEntry> numberedTexts;  // ascending keys
  bool disabled = false;
  int32_t category = -1;
  int32_t subCategory = -1;
  int32_t op4Value = -1;
  int32_t points = 0;
  int32_t op18Value = 0;
  bool op19Flag = true;
  std::array<int32_t, 3> trackedCriterion{-1, -1, -1};
  int32_t op26Value = -1;
  bool op27Flag = false;
  int32_t firstDay = -1;
  String secondText;
  std::array<std::vector<std::vector<GoalCriterion>>, kFamilies> eligibility;
  std::vector<uint32_t> eligibilityRequired;
  int32_t eligibilitySlotsNeeded = -1;
  std::array<std::vector<GoalCriterion>, kFamilies> completion;
  std::vector<uint32_t> completionRequired;
  int32_t completionSlotsNeeded = -1;
  std::vector<uint32_t> completionSlotWeights;

 private:
  // The result of a prerequisite goal (memo first); `store` keeps it in the memo.
  int32_t Prerequisite(int32_t id, PlayerStateReader& state, int32_t day, GoalMemo& memo, bool store) const;
  bool EligibilityMet(int32_t family, const GoalCriterion& c, PlayerStateReader& state, int32_t day,
                      GoalMemo& memo) const;
};

// The goal kind's provider: prerequisite goals and the goal lists look
// goals up through FindGoal.
class GoalDefinitionProvider : public TypedDefinitionProvider<GoalDefinition> {
 public:
  using TypedDefinitionProvider<GoalDefinition>::TypedDefinitionProvider;
  virtual DefinitionRef<GoalDefinition> FindGoal(int32_t id, const AssetStatus** status = nullptr) {
    return Lookup(id, status);
  }
  // One past the largest goal id (the lists walk 0 to it).
  virtual uint32_t GoalIdBound() const { return IdBound(); }
};

// The order in which a slot's families are visited.
inline constexpr int32_t kGoalFamilyOrder[GoalDefinition::kFamilies] = {0, 1, 2, 3, 4, 6, 5};

}  // namespace hlx
