// ScriptState: one execution state of the script machine.
//
// A state holds the running script and its program counter, the locals, the
// three value stacks (ints, string-stack values, longs; 1000 each, inline),
// the saved call frames (at most 50), five local integer arrays, the variable
// domains bound for the run and the event that started it. The runner owns a
// fixed pool of 32 states; a state is free, running or suspended.
//
// Bounds: scripts are untrusted, so no pop reads below a stack and no push
// writes past one: such an access answers 0 (or an empty string), leaves the
// stack as it was and sets `stackFault`, which ends the run with a script
// error after the instruction. A text longer than kMaxStringLength is never
// pushed: it sets the same fault. Locals and arrays are checked by the
// operations that index them.
//
// Cost: work over texts is charged to the run's instruction budget by the
// bytes it reads and writes, work over lists (local arrays, a sort's
// partitions, components, definitions, records) by the elements it visits
// (Charge*), so the budget bounds a run's time however large its data. Memory: the texts, locals, frames and local
// arrays one run holds stay within kMemoryBudget (`heldBytes` is an upper
// bound, measured exactly when it passes the budget); a run that would pass
// it ends with a script error. A state that holds more than kRetainedBytes
// when a run ends gives all of it back (Reset).
//
// Int locals: every frame's int locals are a window of one contiguous stack,
// the callee's just above its caller's, so a call moves a base up and a
// return moves it back instead of handing storage between frames.
//
// The state owns its locals, stacks and frames and shares the scripts it
// runs; it does not own the stores it binds. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/containers/TypedValue.h"
#include "script/vm/Script.h"
#include "script/vm/Variables.h"

namespace hlx {

// What scripts read of a non-player character bound as the event entity.
struct ScriptNpcFields {
  int32_t value3864 = 0;
  int32_t value4096 = 0;
  bool hasDefinition = false;
  uint8_t definitionByte = 0;
  int32_t first[6] = {};
  int32_t second[6] = {};
  String name;  // of the effective definition (resolved for the player's variables)
};

// The entity whose event started a script (kind 1 or 2 carry variables).
class ScriptEventEntity {
 public:
  virtual ~ScriptEventEntity() = default;
  virtual int32_t Kind() const = 0;
  // The entity's index among those of its kind; -1 when it has none.
  virtual int32_t Index() const = 0;
  virtual VariableStorage* Variables() = 0;
  // The character's fields for an entity of kind 1; false for the others.
  virtual bool NpcFields(ScriptNpcFields&) = 0;
  // The second component of the scene node's bounds (0 while the bounds
  // are not valid), the entity key, and the flag scripts set on it.
  virtual int32_t BoundsValue() const = 0;
  virtual uint32_t Key() const = 0;
  virtual bool ScriptFlag() const = 0;
  virtual void SetScriptFlag(bool) = 0;
  // The name players see; empty for an object without one.
  virtual String DisplayName() = 0;
  // The screen box widened by the margin; false when there is none (hidden,
  // empty bounds, or not projected).
  virtual bool ScreenRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) = 0;
  // The world position, moved by `offsetXZ` in X and Z and raised by
  // `height`, in viewport pixels with its view depth; false when the
  // object's world has no camera view.
  virtual bool ProjectToScreen(int32_t height, int32_t offsetXZ, int32_t& x, int32_t& y, int32_t& depth) = 0;
  // The current overhead chat text; false when there is none or the chat
  // mode filters it out.
  virtual bool OverheadChatText(int32_t chatMode, String& text) = 0;
};

struct ScriptLocalArray {
  int32_t size = 0;                // what scripts see
  std::vector<int32_t> elements;   // capacity only grows
};

enum class PairSort : uint8_t { Sorted, Invalid, OverBudget };

// Sorts elements first..last of the keys ascending and applies every
// exchange to the values too, so each value follows its key (a quicksort
// that sends keys equal to the pivot alternately to either side). Its work
// is the elements its partitions visit, added to `steps`: between n log n
// and n * n / 2 for n elements, as the keys fall. A partition that would
// take the work past `maxSteps` is not begun: the sort stops there
// (OverBudget), the arrays partly sorted. Invalid, with nothing changed,
// when the arrays are the same or the range does not lie inside both.
PairSort SortLocalArrayPair(ScriptLocalArray& keys, ScriptLocalArray& values, int32_t first, int32_t last,
                            uint64_t maxSteps, uint64_t& steps);

// The current script's int locals: a window of the state's int local stack.
// Indexing is unchecked; the operations that index it check the index
// against size() first.
class IntLocalWindow {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  int32_t* data() { return values_; }
  const int32_t* data() const { return values_; }
  int32_t& operator[](size_t index) { return values_[index]; }
  const int32_t& operator[](size_t index) const { return values_[index]; }
  int32_t* begin() { return values_; }
  int32_t* end() { return values_ + count_; }
  const int32_t* begin() const { return values_; }
  const int32_t* end() const { return values_ + count_; }
  void Point(int32_t* values, size_t count) {
    values_ = values;
    count_ = count;
  }

 private:
  int32_t* values_ = nullptr;
  size_t count_ = 0;
};

struct ScriptCallFrame {
  std::shared_ptr<const Script> script;
  int32_t pc = -1;
  // The caller's fetch, kept by the call so that its return need not look
  // it up again; a null plan means it is looked up (the caller ran on the
  // state's own single-step plan, which the callee may have rebuilt).
  const uint16_t* opcodes = nullptr;
  const int32_t* operands = nullptr;
  int32_t instructionCount = 0;
  const uint8_t* dispatchPlan = nullptr;
  // The caller's int locals: where its window starts in the state's int
  // local stack, and how many it holds.
  int32_t intLocalBase = 0;
  int32_t intLocalCount = 0;
  // The general call hands the caller's text and long locals to the frame
  // and the frame's storage to the callee; the return hands them back. The
  // int-only call leaves them where they are (the caller has none).
  bool holdsTextAndLongLocals = false;
  std::vector<TypedValue> stringLocals;
  std::vector<int64_t> longLocals;
};

// Data a higher layer keeps per state (the components the component
// instructions act on); Reset clears it, the state owns it.
class ScriptStateAttachment {
 public:
  virtual ~ScriptStateAttachment() = default;
  virtual void Clear() = 0;
};

class ScriptState {
 public:
  static constexpr int32_t kStackSize = 1000;
  static constexpr int32_t kMaxCallDepth = 50;
  static constexpr int32_t kLocalArrayCount = 5;
  static constexpr int32_t kMaxLocalArraySize = 5000;
  // Elements visited one at a time (locals a call clears, a search or a
  // sort over a list, components walked) cost one instruction more per this
  // many, so a script declaring thousands of locals, or sorting and
  // searching the largest lists, cannot make one instruction cost far more
  // than the budget counts.
  static constexpr uint32_t kElementsPerCharge = 16;
  // The longest text a script may build (bytes). Doubling a text in a loop
  // would otherwise reach gigabytes within a few hundred instructions.
  static constexpr uint64_t kMaxStringLength = 4u << 20;
  // Every text read or pushed costs one instruction more per this many
  // bytes: copying them takes about as long as an instruction does, so a
  // loop over texts near the cap runs no longer than its count says.
  static constexpr uint64_t kBytesPerCharge = 64;
  // Work that decodes and encodes a text one character at a time costs this
  // many times a copy of its bytes.
  static constexpr uint64_t kCharacterWork = 16;
  // Measuring and wrapping with a font costs this many times a copy of the
  // text's bytes (glyph lookups, kerning and markup for every character).
  static constexpr uint64_t kLayoutWork = 32;
  // What the texts, locals, frames and local arrays of one run may hold
  // (bytes): room for a few texts at the cap, while 32 states stay far from
  // exhausting the process.
  static constexpr uint64_t kMemoryBudget = 16u << 20;
  // What a free state may keep of its runs' storage, so that small runs
  // reuse it instead of allocating; a run that grew it by more releases it.
  static constexpr uint64_t kRetainedBytes = 64u << 10;
  // The largest storage a stack slot's text or the text room keeps for the
  // next text written there (bytes): the interfaces' texts of every tick fit.
  static constexpr uint64_t kKeptTextRoom = 1024;
  // The largest instruction budget, far above any the client grants: what
  // an operation called without a runner may spend, and the ceiling of
  // every limit, so that a count with charges added never wraps.
  static constexpr uint32_t kUnbounded = 1u << 31;

  ScriptState() = default;
  ~ScriptState() = default;
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  // Releases the event references and the bindings at the end of a run;
  // the script stays with its fetch (ScriptRunner::Update lets go of both,
  // ForgetScript), so that the next run of the same script sets up nothing
  // again. Stacks, locals and frames keep their storage unless the state
  // holds more than kRetainedBytes, measured once the runs' count of what
  // they held passes it. Inline:
  // every hook's run ends here, and most hold nothing to let go of.
  void Reset() {
    if (heldBytes > kRetainedBytes || eventEntity != nullptr || eventLocation != nullptr || eventObject != nullptr ||
        boundVariables != nullptr || boundList != nullptr || pendingValueSet != nullptr ||
        componentSelection != nullptr) [[unlikely]] {
      ReleaseHeld();
    }
    // The next run starts at the bottom of the int local stack; its window
    // keeps its size, so a run of the same script again resizes nothing.
    intLocalBase = 0;
    intLocals.Point(intLocalStack.data(), intLocals.size());
    domainBindings.Clear();
    secondaryDomainBindings.Clear();
  }
  // Lets go of the script an idle state kept, and of its fetch.
  void ForgetScript() {
    script.reset();
    RefreshCurrentScript();
  }
  // Gives back every text, local, frame and array storage the state holds.
  void ReleaseStorage();
  // Gives the locals their first room (a few small frames of ints, and the
  // text and long locals of an ordinary hook), so that a state's first run
  // of a script with more locals than the last takes nothing from the heap:
  // the runner does this for its states when it is made, not in a frame.
  void ReserveFirstRoom();
  // What the texts, locals, frames and local arrays hold now (bytes).
  uint64_t MeasureHeld() const;

  // Makes the script current, for the fetch (start, call and return).
  // The script a state kept from its last run keeps its fetch too.
  [[gnu::always_inline]] void SetCurrentScript(const std::shared_ptr<const Script>& next) {
    if (script.get() == next.get() && dispatchPlan != nullptr) return;
    script = next;
    RefreshCurrentScript();
  }
  // Back to the caller a frame holds (a return): its script, pc and locals
  // become current again, the callee's script staying in the frame for the
  // next call at that depth. Swaps only: no reference counts change. Answers
  // true when the caller runs the script the callee ran (recursion), whose
  // fetch is already current. Always inlined into the interpreter's return,
  // as EnterIntCallee is into its call.
  [[gnu::always_inline]] bool ExchangeWithFrame(ScriptCallFrame& frame) {
    // A script returning to itself: both hold the same script already.
    if (frame.script.get() != script.get()) frame.script.swap(script);
    pc = frame.pc;
    intLocalBase = frame.intLocalBase;
    intLocals.Point(intLocalStack.data() + intLocalBase, static_cast<size_t>(frame.intLocalCount));
    if (frame.holdsTextAndLongLocals) [[unlikely]] SwapTextAndLongLocals(frame);
    if (frame.script == script) return true;
    if (frame.dispatchPlan != nullptr && script != nullptr) {
      opcodes = frame.opcodes;
      operands = frame.operands;
      instructionCount = frame.instructionCount;
      dispatchPlan = frame.dispatchPlan;
    } else {
      RefreshCurrentScript();
    }
    return false;
  }
  // A call: the caller's script, pc and locals go into the frame and the
  // callee becomes current, its int locals an empty window just above the
  // caller's (StartIntLocals sizes it). The frame still holds the script
  // last called at that depth; when that is the callee (recursion, a loop
  // calling one helper) it is kept as it is, so the call changes no
  // reference count.
  void EnterCallee(ScriptCallFrame& frame, const std::shared_ptr<const Script>& callee) {
    frame.script.swap(script);
    if (script != callee) script = callee;
    frame.pc = pc;
    KeepFetch(frame);
    KeepIntLocals(frame);
    SwapTextAndLongLocals(frame);
    frame.holdsTextAndLongLocals = true;
    RefreshCurrentScript();
  }
  // Sizes the current window of int locals to `count`: the arguments first,
  // zeros after (the stack may hold what another script left there). The
  // stack grows when the window does not fit; its growth is what
  // LocalsCapacity adds.
  void StartIntLocals(int32_t count, const int32_t* arguments, int32_t argumentCount) {
    const size_t end = static_cast<size_t>(intLocalBase) + static_cast<size_t>(count);
    if (end > intLocalStack.size()) GrowIntLocalStack(end);
    int32_t* values = intLocalStack.data() + intLocalBase;
    intLocals.Point(values, static_cast<size_t>(count));
    CopyArguments(values, count, arguments, argumentCount);
  }
  // The first `argumentCount` of `count` locals from the arguments, the
  // rest 0 (argumentCount <= count). Scripts have few locals: one plain
  // pass, with no copy or fill call and no vector set-up for them.
  [[gnu::always_inline]] static void CopyArguments(int32_t* values, int32_t count, const int32_t* arguments,
                                                   int32_t argumentCount) {
    int32_t i = 0;
#if defined(__clang__)
#pragma clang loop vectorize(disable) unroll(disable)
#endif
    for (; i < argumentCount; ++i) values[i] = arguments[i];
    // A zero the compilers cannot see through: they would turn the loop
    // into a call of memset, whose saved registers cost a call of a
    // script with locals of its own more than the few stores do.
    int32_t zero = 0;
    asm("" : "+r"(zero));
#if defined(__clang__)
#pragma clang loop vectorize(disable) unroll(disable)
#endif
    for (; i < count; ++i) values[i] = zero;
  }
  // The common call, with the least work: the callee's locals and arguments
  // are all ints, and the caller holds no text or long locals. The
  // arguments leave the top of the int stack, whose depth the interpreter
  // keeps in `depth`; `callPc` is the call's instruction, which the
  // caller's frame keeps (the state's pc is not read). Answers how many
  // locals the callee starts with (to charge them); -1, with nothing
  // changed, for a call of any other kind or one that fails, which the
  // general call then runs. `sameScript` tells whether the callee is the
  // caller's script, whose fetch stays current. Always inlined into the
  // interpreter's loop: as a call of its own it took a third of a recursive
  // script's time (saved registers, the stack depth passed through memory).
  [[gnu::always_inline]] int32_t EnterIntCallee(const std::shared_ptr<const Script>& found, int32_t& depth,
                                                int32_t callPc, bool& sameScript) {
    const Script& callee = *found;
    const int32_t arguments = callee.intArgCount;
    const int32_t count = callee.intLocalCount;
    if ((callee.stringLocalCount | callee.longLocalCount | callee.stringArgCount | callee.longArgCount) != 0 ||
        arguments < 0 || arguments > count || arguments > depth || callDepth >= kMaxCallDepth) {
      return -1;
    }
    ScriptCallFrame& frame = callFrames[callDepth];
    // A callee whose window passes the stack's end takes the general call,
    // which grows the stack and counts the growth against the memory budget.
    const size_t base = static_cast<size_t>(intLocalBase) + intLocals.size();
    if (!stringLocals.empty() || !longLocals.empty() || base + static_cast<size_t>(count) > intLocalRoom_) {
      return -1;
    }
    depth -= arguments;
    // A script calling itself again at a depth it called itself before
    // finds its script there already.
    if (frame.script.get() != script.get() || script.get() != found.get()) {
      frame.script.swap(script);
      if (script != found) script = found;
    }
    frame.pc = callPc;
    KeepFetch(frame);
    frame.intLocalBase = intLocalBase;
    frame.intLocalCount = static_cast<int32_t>(intLocals.size());
    frame.holdsTextAndLongLocals = false;
    ++callDepth;
    pc = -1;
    intLocalBase = static_cast<int32_t>(base);
    int32_t* values = intLocals.data() + intLocals.size();
    intLocals.Point(values, static_cast<size_t>(count));
    CopyArguments(values, count, intStack + depth, arguments);
    // A script calling itself keeps the fetch it has: the same instructions
    // and the same plan.
    sameScript = frame.script.get() == script.get();
    if (!sameScript) RefreshCurrentScript();
    return count;
  }
  // The storage of the current locals (bytes).
  uint64_t LocalsCapacity() const {
    return intLocalStack.capacity() * sizeof(int32_t) + stringLocals.capacity() * sizeof(TypedValue) +
           longLocals.capacity() * sizeof(int64_t);
  }
  // Adds what the current locals' storage grew by since it was `before`.
  void HoldLocalsGrowth(uint64_t before) {
    const uint64_t now = LocalsCapacity();
    if (now > before) heldBytes += now - before;
  }
  // Sizes the locals for the current script: ints 0, strings empty, longs 0.
  // Answers how many locals it cleared, so that a call can charge them.
  // Always inlined: every hook's start runs it.
  [[gnu::always_inline]] uint32_t ResetLocals() {
    // Fresh values, not just a resize: the storage may hold what another
    // script left at this depth.
    const Script& current = *script;
    // The common start: int locals alone, already of the script's count,
    // so no storage changes hands and none is measured.
    if (intLocals.size() == static_cast<size_t>(current.intLocalCount) &&
        (current.longLocalCount | current.stringLocalCount) == 0 && longLocals.empty() && stringLocals.empty())
        [[likely]] {
      CopyArguments(intLocals.data(), current.intLocalCount, nullptr, 0);
      return static_cast<uint32_t>(current.intLocalCount);
    }
    return ResizeLocals();
  }
  // Widens the current window to `count` int locals when it holds fewer,
  // the new ones 0 (a caller that placed arguments in fewer).
  void WidenIntLocals(int32_t count) {
    const size_t held = intLocals.size();
    if (count < 0 || static_cast<size_t>(count) <= held) return;
    const uint64_t before = LocalsCapacity();
    const size_t end = static_cast<size_t>(intLocalBase) + static_cast<size_t>(count);
    if (end > intLocalStack.size()) GrowIntLocalStack(end);
    int32_t* values = intLocalStack.data() + intLocalBase;
    std::fill(values + held, values + count, 0);
    intLocals.Point(values, static_cast<size_t>(count));
    HoldLocalsGrowth(before);
  }

  void PushInt(int32_t value) {
    if (intStackSize < kStackSize) {
      intStack[intStackSize++] = value;
    } else {
      stackFault = true;
    }
  }
  int32_t PopInt() {
    if (intStackSize > 0) return intStack[--intStackSize];
    stackFault = true;
    return 0;
  }
  void PushLong(int64_t value) {
    if (longStackSize < kStackSize) {
      longStack[longStackSize++] = value;
    } else {
      stackFault = true;
    }
  }
  int64_t PopLong() {
    if (longStackSize > 0) return longStack[--longStackSize];
    stackFault = true;
    return 0;
  }
  // Whether a text of `length` bytes is written into `kept`'s storage (a
  // slot's or a local's short text), which grows in place when too small,
  // rather than replacing it: short texts keep their room from run to run,
  // while a long one is replaced by one of its own size, so that what the
  // state holds stays the size of its texts.
  static bool WritesInPlace(const String* kept, uint64_t length) {
    return kept != nullptr && kept->Capacity() <= kKeptTextRoom && length <= kKeptTextRoom;
  }
  // A copy of the text; the slot's previous value is replaced.
  void PushString(const StringBase& text) {
    if (!StoreText(text.Length())) return;
    TypedValue* slot = NextStringSlot();
    if (slot == nullptr) return;
    String* kept = slot->GetMutableString();
    if (WritesInPlace(kept, text.Length())) {
      kept->Assign(text.begin(), text.end());
    } else {
      slot->SetString(text);
    }
  }
  // Takes over the text, which is left empty (a short one keeps its
  // storage: it was copied into the slot's own).
  void PushString(String& text) {
    if (!StoreText(text.Length())) return;
    TypedValue* slot = NextStringSlot();
    if (slot == nullptr) return;
    String* kept = slot->GetMutableString();
    if (kept == &text) return;  // the slot's own text, pushed back where it was
    if (WritesInPlace(kept, text.Length())) {
      kept->Assign(text.begin(), text.end());
      text.Clear();
    } else {
      slot->TakeString(text);
    }
  }
  // An empty text an operation builds its result in before it pushes it
  // with PushString(String&): the room stays the state's, so once the runs
  // have made results of a size, building and pushing another takes no
  // allocation (build with Grow, which keeps a larger room, not Reserve).
  // It keeps at most kKeptTextRoom bytes between operations, and is given
  // back with the rest of the state's storage.
  String& TextRoom() {
    if (textRoom_.Capacity() > kKeptTextRoom) textRoom_.Free();
    textRoom_.Clear();
    return textRoom_;
  }
  // A copy of the value (a text as PushString copies it).
  void PushValue(const TypedValue& value) {
    const String* text = value.GetString();
    if (text != nullptr && !StoreText(text->Length())) return;
    TypedValue* slot = NextStringSlot();
    if (slot == nullptr) return;
    String* kept = text != nullptr ? slot->GetMutableString() : nullptr;
    if (kept != text && WritesInPlace(kept, text != nullptr ? text->Length() : 0)) {
      kept->Assign(text->begin(), text->end());
    } else {
      slot->CopyFrom(value);
    }
  }
  // False, with the fault set, for a text longer than scripts may build.
  bool StringFits(uint64_t length) {
    if (length <= kMaxStringLength) return true;
    stackFault = true;
    return false;
  }
  // A text of `length` bytes about to be stored by the run: within the cap
  // and the memory budget, and charged by its length. False, with the fault
  // set, otherwise.
  bool StoreText(uint64_t length) {
    if (!StringFits(length)) return false;
    if (!Hold(length)) {
      stackFault = true;
      return false;
    }
    ChargeBytes(length);
    return true;
  }

  // Charges work an operation does on top of its own instruction. False
  // when the run cannot afford it: an operation that asks before the work
  // then answers LimitExceeded instead of doing it. The charge saturates
  // one past what the run has left, so adding it never wraps.
  bool Charge(uint64_t instructions) {
    const uint64_t total = uint64_t{instructionCharge} + instructions;
    const uint64_t ceiling = uint64_t{instructionsLeft} + 1;
    instructionCharge = static_cast<uint32_t>(total < ceiling ? total : ceiling);
    return total <= instructionsLeft;
  }
  // Bytes read or written, as a copy costs.
  bool ChargeBytes(uint64_t bytes) { return Charge(bytes / kBytesPerCharge); }
  // Bytes decoded or encoded one character at a time.
  bool ChargeCharacters(uint64_t bytes) { return Charge(bytes * kCharacterWork / kBytesPerCharge); }
  // Bytes measured or wrapped with a font.
  bool ChargeLayout(uint64_t bytes) { return Charge(bytes * kLayoutWork / kBytesPerCharge); }
  // The bytes of such work the run can still pay for: a walk that may stop
  // early goes no further.
  uint64_t AffordableCharacters() const { return InstructionsAffordable() * kBytesPerCharge / kCharacterWork; }
  // Elements visited one at a time.
  bool ChargeElements(uint64_t elements) { return Charge(elements / kElementsPerCharge); }
  // Elements sorted by comparison: n log n visits.
  bool ChargeSort(uint64_t elements) {
    uint64_t depth = 1;
    while ((uint64_t{1} << depth) < elements) ++depth;
    return ChargeElements(elements * depth);
  }
  // Records looked up one at a time in a store (definitions by id, the
  // entries of a client list, a record's fields by key): each costs as an
  // instruction does.
  bool ChargeLookups(uint64_t lookups) { return Charge(lookups); }
  // The elements such work can still visit; one more than the run can pay
  // for charged ends it.
  uint64_t AffordableElements() const { return InstructionsAffordable() * kElementsPerCharge + kElementsPerCharge - 1; }
  // What the run may still charge.
  uint64_t InstructionsAffordable() const {
    return instructionCharge < instructionsLeft ? instructionsLeft - instructionCharge : 0;
  }

  // Counts `bytes` more that the run is about to hold. Past the memory
  // budget the state measures what it really holds (charging the values it
  // visits) and answers false when that and `bytes` pass the budget.
  bool Hold(uint64_t bytes) {
    heldBytes += bytes;
    return heldBytes <= kMemoryBudget || HoldAfterMeasuring(bytes);
  }
  void PushPosition(const ValuePoint& position) {
    if (TypedValue* slot = NextStringSlot()) slot->SetPoint(position);
  }
  // The popped value stays in its slot until it is pushed over.
  TypedValue& PopValue() {
    if (stringStackSize > 0) return stringStack[--stringStackSize];
    stackFault = true;
    scratch_.Reset();
    return scratch_;
  }
  // The text of the popped value; empty for a value that holds no text.
  // The operation reads it: its length is charged.
  const StringBase& PopString() {
    const String* text = PopValue().GetString();
    if (text == nullptr) return emptyString_;
    ChargeBytes(text->Length());
    return *text;
  }
  // The position of the popped value; all zero for a value that holds none.
  ValuePoint PopPosition() {
    const ValuePoint* point = PopValue().Get<ValuePoint>();
    return point != nullptr ? *point : ValuePoint{};
  }

  // The current instruction's int operand.
  int32_t Operand() const { return operands[pc]; }
  // True when the operand is exactly 1: variable and component instructions
  // then use the secondary binding.
  bool UseSecondary() const { return operands[pc] == 1; }
  const RichOperand* CurrentRichOperand() const { return script->FindRichOperand(pc); }

  // Run state.
  std::shared_ptr<const Script> script;
  const uint16_t* opcodes = nullptr;       // of `script`
  const int32_t* operands = nullptr;       // of `script`
  int32_t instructionCount = 0;            // of `script`
  // Of `script` (one entry more than its instructions); for a script built
  // without one, the state's own plan of single steps. Null only without a
  // script.
  const uint8_t* dispatchPlan = nullptr;
  uint64_t triggerId = 0;
  bool stackFault = false;
  // Instructions an operation charges on top of its own (a call clearing
  // many locals, the bytes of a text); the interpreter adds them to the
  // run's count.
  uint32_t instructionCharge = 0;
  // What the run may still spend after the current instruction; the
  // interpreter sets it before every operation it calls.
  uint32_t instructionsLeft = kUnbounded;
  // At least what the texts, locals, frames and arrays hold (bytes): every
  // growth is added, nothing taken off until the next exact measure.
  uint64_t heldBytes = 0;
  int32_t pc = -1;
  int32_t hookDepth = 0;

  // The current script's int locals, the window of `intLocalStack` that
  // starts at `intLocalBase`; the frames' windows lie below it.
  IntLocalWindow intLocals;
  std::vector<int32_t> intLocalStack;
  int32_t intLocalBase = 0;
  std::vector<TypedValue> stringLocals;
  std::vector<int64_t> longLocals;
  ScriptLocalArray localArrays[kLocalArrayCount];

  int32_t intStack[kStackSize] = {};
  int32_t intStackSize = 0;
  TypedValue stringStack[kStackSize];
  int32_t stringStackSize = 0;
  int64_t longStack[kStackSize] = {};
  int32_t longStackSize = 0;

  int32_t callDepth = 0;
  ScriptCallFrame callFrames[kMaxCallDepth];

  DomainBindings domainBindings;
  DomainBindings secondaryDomainBindings;
  std::shared_ptr<ScriptEventEntity> eventEntity;
  std::shared_ptr<ScriptEventEntity> eventLocation;  // kind 0
  std::shared_ptr<ScriptEventEntity> eventObject;
  std::shared_ptr<VariableStorage> boundVariables;
  // The group channel a script selected; its type belongs to the game-state
  // operations, which alone set and read it.
  std::shared_ptr<void> boundList;
  // The message a script composes (id, definition, slot values); its type
  // belongs to the definition query operations, which alone set and read it.
  std::shared_ptr<void> pendingValueSet;
  std::unique_ptr<ScriptStateAttachment> componentSelection;  // the components instructions act on

  // Points the fetch at `script` (after the script changed).
  void RefreshCurrentScript() {
    if (script != nullptr) {
      opcodes = script->opcodes.data();
      operands = script->intOperands.data();
      instructionCount = script->InstructionCount();
      dispatchPlan = script->dispatchPlan.size() == script->opcodes.size() + 1 ? script->dispatchPlan.data()
                                                                                : SingleStepPlan();
    } else {
      dispatchPlan = nullptr;
      opcodes = nullptr;
      operands = nullptr;
      instructionCount = 0;
    }
  }
 private:
  // The caller's fetch goes into the frame it is saved in.
  void KeepFetch(ScriptCallFrame& frame) {
    frame.opcodes = opcodes;
    frame.operands = operands;
    frame.instructionCount = instructionCount;
    frame.dispatchPlan = dispatchPlan != singleStepPlan_.data() ? dispatchPlan : nullptr;
  }
  // The caller's window goes into the frame; the callee's starts above it.
  void KeepIntLocals(ScriptCallFrame& frame) {
    frame.intLocalBase = intLocalBase;
    frame.intLocalCount = static_cast<int32_t>(intLocals.size());
    intLocalBase += static_cast<int32_t>(intLocals.size());
    intLocals.Point(intLocalStack.data() + intLocalBase, 0);
  }
  // Makes room for `end` int locals in all, at least doubling, and points
  // the current window at the moved storage.
  void GrowIntLocalStack(size_t end);
  // intLocalStack.size(), kept apart for the call's bounds check.
  size_t intLocalRoom_ = 0;
  void ResetStringLocals();
  // ResetLocals when the storage changes: sized to the script's counts,
  // cleared and its growth counted.
  uint32_t ResizeLocals();
  bool HoldAfterMeasuring(uint64_t bytes);
  // Reset's part for a run that held events, a selection or much storage.
  void ReleaseHeld();
  // Builds the plan of a script that has none (one single step for each
  // instruction) in `singleStepPlan_`.
  const uint8_t* SingleStepPlan();
  // Exchanges the text and long locals' storage with the frame's.
  void SwapTextAndLongLocals(ScriptCallFrame& frame) {
    frame.stringLocals.swap(stringLocals);
    frame.longLocals.swap(longLocals);
  }
  TypedValue* NextStringSlot() {
    if (stringStackSize < kStackSize) return &stringStack[stringStackSize++];
    stackFault = true;
    return nullptr;
  }

  std::vector<uint8_t> singleStepPlan_;
  TypedValue scratch_;
  String emptyString_;
  String textRoom_;  // TextRoom's storage
  // The storage of short texts whose locals a script with fewer text locals
  // let go of, for the locals of the next script with more: hooks of
  // different scripts take turns in one state every tick. At most
  // kSpareTextLocals, counted in what the state holds.
  std::vector<String> spareTexts_;
  static constexpr size_t kSpareTextLocals = 16;
  // The first room of each kind of locals (ReserveFirstRoom, GrowIntLocalStack).
  static constexpr size_t kFirstIntLocals = 64;
  static constexpr size_t kFirstTextAndLongLocals = 16;
};

// Pushes a variable's value as its type says: an int (the value as an int),
// a long (0 when it holds none) or a string ("" when it holds none); false,
// pushing nothing, for a type no script reads.
bool PushTypedValue(ScriptState& state, ScriptValueType type, const TypedValue& value);

}  // namespace hlx
