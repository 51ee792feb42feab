// HookInvocation: a script id and the arguments an event hook's script will
// receive, captured from the stacks by BuildHookInvocation when a script
// attaches a hook to a component; TriggerList: the small list of trigger
// values some hooks carry, grown by ExtendTriggerList.
//
// The argument list keeps up to six values inline, so the usual invocation
// allocates nothing for it; a longer one moves to one heap block. The
// trigger list keeps four values inline likewise. Both own their storage.
// Bounds: a trigger list holds at most kMaxTriggers values; an extension
// past that is refused. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/TypedValue.h"

namespace hlx {

class ScriptState;

class HookArgumentList {
 public:
  static constexpr int32_t kInlineCount = 6;

  HookArgumentList() = default;
  HookArgumentList(const HookArgumentList& other) { CopyFrom(other); }
  HookArgumentList& operator=(const HookArgumentList& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  // n empty values; the previous ones are dropped.
  void Resize(int32_t n);
  int32_t Size() const { return size_; }
  bool IsInline() const { return heap_ == nullptr; }
  TypedValue& operator[](int32_t i) { return Data()[i]; }
  const TypedValue& operator[](int32_t i) const { return Data()[i]; }

 private:
  TypedValue* Data() { return heap_ != nullptr ? heap_.get() : inline_; }
  const TypedValue* Data() const { return heap_ != nullptr ? heap_.get() : inline_; }
  void CopyFrom(const HookArgumentList& other);

  TypedValue inline_[kInlineCount];
  std::unique_ptr<TypedValue[]> heap_;
  int32_t size_ = 0;
};

struct HookInvocation {
  static constexpr int32_t kNoHook = -2;
  int32_t scriptId = kNoHook;
  HookArgumentList arguments;
};

// Pops one value per signature letter ('s' a string, 'l' a long, any other
// an int), from the last letter to the first so that the list is in
// signature order, then the script id. An id of -1 gives the empty hook
// (-2, no arguments) after the arguments were consumed all the same.
HookInvocation BuildHookInvocation(const StringBase& signature, ScriptState& state);

class TriggerList {
 public:
  static constexpr int32_t kInlineCount = 4;
  static constexpr int32_t kMaxTriggers = 1 << 16;

  TriggerList() = default;
  TriggerList(const TriggerList&) = delete;
  TriggerList& operator=(const TriggerList&) = delete;

  int32_t Size() const { return size_; }
  int32_t Capacity() const { return capacity_; }
  bool IsInline() const { return heap_ == nullptr; }
  int32_t& operator[](int32_t i) { return Data()[i]; }
  int32_t operator[](int32_t i) const { return Data()[i]; }

 private:
  friend bool ExtendTriggerList(TriggerList& list, int32_t n);
  int32_t* Data() { return heap_ != nullptr ? heap_.get() : inline_; }
  const int32_t* Data() const { return heap_ != nullptr ? heap_.get() : inline_; }

  int32_t inline_[kInlineCount] = {};
  std::unique_ptr<int32_t[]> heap_;
  int32_t size_ = 0;
  int32_t capacity_ = kInlineCount;
};

// Appends n entries of value 1. When the room is too small the new capacity
// is the larger of twice the size and the needed size; the old elements
// move and the old heap block (never the inline room) is released. False,
// with nothing changed, for a negative n or a list that would pass
// kMaxTriggers.
bool ExtendTriggerList(TriggerList& list, int32_t n);

}  // namespace hlx
