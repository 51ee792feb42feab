// ScriptRunner: the pool of execution states and the interpreter loop.
//
// The runner owns 32 ScriptStates. AcquireState hands out the first free
// one (none when all are running or suspended); RunScript binds the variable
// domains the script may address and executes it with an instruction limit.
// The loop fetches an instruction, calls its operation through the opcode
// table and acts on the status: a suspended state is parked on the resume
// list and run again by the next Update with its full limit; every other end
// resets the state and frees its slot, and every failure but a crash sends an
// error report "S <script ids> <opcode>". An operation may charge the work it
// does beyond one instruction (the bytes of its texts, ScriptState::Charge);
// the loop tells it what the run has left and adds the charge to the count.
// A crash guard around the loop reports a fault inside an operation as
// "E <script ids> <opcode>" from the signal handler, before the ordinary
// crash report.
//
// The runner does not own the context, the opcode table or the report sink.
// Main thread only.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {

class ScriptRunner {
 public:
  static constexpr int32_t kStateCount = 32;
  static constexpr uint32_t kHookLimit = 500000;
  static constexpr uint32_t kLongHookLimit = 5000000;
  static constexpr int32_t kNoOpcode = 1549;  // named in a report when nothing was fetched
  static constexpr size_t kReportBytes = 1024;

  ScriptRunner(ScriptContext& context, const ScriptOpcodeTable& table);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // The first free state, prepared for the script; null when all are busy.
  // Inline: every hook takes one.
  [[gnu::always_inline]] ScriptState* AcquireState(const std::shared_ptr<const Script>& script) {
    if (script == nullptr) return nullptr;
    // The first free state.
    static_assert(kStateCount == 32, "one bit of inUse_ per state");
    if (inUse_ == ~uint32_t{0}) return nullptr;
    const int32_t index = std::countr_one(inUse_);
    inUse_ |= uint32_t{1} << index;
    ScriptState& state = states_[index];
    state.SetCurrentScript(script);
    state.ResetLocals();
    state.intStackSize = state.stringStackSize = state.longStackSize = 0;
    state.callDepth = 0;
    state.pc = -1;
    state.triggerId = 0;
    state.stackFault = false;
    state.instructionCharge = 0;
    state.instructionsLeft = ScriptState::kUnbounded;
    return &state;
  }
  // Binds the domains and runs until the script ends, fails or suspends.
  // The state already holds the script it was acquired for: the reference
  // is copied only for another one.
  void RunScript(const std::shared_ptr<const Script>& script, uint32_t limit, ScriptState& state);
  // Once per tick: lets go of the idle states' last scripts, sweeps the
  // cache, then resumes the suspended states in the order they suspended.
  void Update();

  void Execute(ScriptState& state, uint32_t limit);
  // Builds "<tag> <ids> <opcode>[\n<message>]" and sends it. Out of line:
  // its text buffer would otherwise widen every run's frame.
  [[gnu::noinline, gnu::cold]] void ReportError(const ScriptState& state, ScriptStatus status, const char* tag);

  // The report text for a state and the opcode that failed (-1: none was
  // fetched). The crash guard uses it too, so it neither allocates nor
  // locks; answers the text length.
  size_t FormatReport(const ScriptState& state, const char* tag, int32_t opcode, char* out, size_t size) const;

  bool InUse(const ScriptState& state) const;
  int32_t FreeCount() const;
  size_t SuspendedCount() const { return resumeList_.size(); }
  uint32_t InstructionCount() const { return instructionCount_; }
  int32_t CurrentOpcode() const { return currentOpcode_; }
  ScriptStatus LastStatus() const { return lastStatus_; }
  ScriptContext& Context() { return context_; }

 private:
  struct Resume {
    ScriptState* state;
    uint32_t limit;
  };

  // Frees the state at the end of its run; inline into the loop's end.
  [[gnu::always_inline]] void Finish(ScriptState& state) {
    state.stackFault = false;
    state.instructionsLeft = ScriptState::kUnbounded;
    state.Reset();
    if (const int32_t index = IndexOf(state); index >= 0) inUse_ &= ~(uint32_t{1} << index);
  }
  // The index of a state of the pool, found from its address (the end of
  // every run frees its state); -1 for any other state.
  int32_t IndexOf(const ScriptState& state) const {
    const ScriptState* first = states_.get();
    const auto at = reinterpret_cast<uintptr_t>(&state);
    if (at < reinterpret_cast<uintptr_t>(first) || at >= reinterpret_cast<uintptr_t>(first + kStateCount)) return -1;
    const auto index = static_cast<int32_t>(&state - first);
    return &first[index] == &state ? index : -1;
  }
  static bool OnCrash(const CrashReport& report, void* runner, int64_t state);

  ScriptContext& context_;
  const ScriptOpcodeTable& table_;
  uint32_t instructionCount_ = 0;
  int32_t currentOpcode_ = -1;  // of the last instruction the last run executed, -1 none
  ScriptStatus lastStatus_ = ScriptStatus::Continue;  // how the last run ended
  std::unique_ptr<ScriptState[]> states_;
  uint32_t inUse_ = 0;  // bit i: state i is running or suspended
  std::vector<Resume> resumeList_;
  std::vector<Resume> resumeSpare_;
};

}  // namespace hlx
