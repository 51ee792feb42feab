// TypedValue and KindedValue: one value of any of a few payload types.
//
// A TypedValue holds a payload in place (32 bytes, 16-byte aligned) with the
// operations that copy, hash and destroy it and a per-type id, so values from
// packets, scripts and definitions can be stored and passed without knowing
// their type, and types compared cheaply. The value owns its payload: every
// replacement destroys the old payload with the old destroy operation. Type
// ids are drawn once per payload type per run (1, 2, 3...); 1000 means no
// value. Payload types must fit the 32 bytes and be movable by their bytes.
// A KindedValue adds the ValueKind that reads and writes the value on the
// wire; the kinds live for the whole run and are not owned.
// Values are not locked; NextTypeId is safe under races.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "core/text/String.h"

namespace hlx {

class ValueKind;
struct KindedValue;

// A position value: w, then x, y and z.
struct ValuePoint {
  int32_t w = 0;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// Draws the next id from the process-wide counter.
int32_t DrawTypeId();

// The id of a payload type, drawn on its first use.
template <class T>
int32_t NextTypeId() {
  static const int32_t id = DrawTypeId();
  return id;
}

class TypedValue {
 public:
  static constexpr int32_t kNoValue = 1000;
  static constexpr uint64_t kPayloadBytes = 32;
  using CopyOp = void (*)(void* destination, const void* source);
  using HashOp = uint64_t (*)(const void* payload);
  using DestroyOp = void (*)(void* payload);

  TypedValue() = default;
  TypedValue(const TypedValue& other) { CopyFrom(other); }
  TypedValue& operator=(const TypedValue& other) {
    CopyFrom(other);
    return *this;
  }
  TypedValue(TypedValue&& other) noexcept { MoveFrom(other); }
  TypedValue& operator=(TypedValue&& other) noexcept {
    if (this != &other) MoveFrom(other);
    return *this;
  }
  ~TypedValue() { Destroy(); }

  int32_t TypeId() const { return typeId_; }
  bool IsEmpty() const { return typeId_ == kNoValue; }
  CopyOp GetCopyOp() const { return copy_; }
  HashOp GetHashOp() const { return hash_; }
  DestroyOp GetDestroyOp() const { return destroy_; }
  const void* Payload() const { return payload_; }
  // The payload's hash; 0 for no value.
  uint64_t Hash() const { return hash_ != nullptr ? hash_(payload_) : 0; }

  // The payload when it is of type T, else null.
  template <class T>
  const T* Get() const {
    return typeId_ == NextTypeId<T>() ? std::launder(reinterpret_cast<const T*>(payload_)) : nullptr;
  }
  const String* GetString() const { return Get<String>(); }
  // The text, to be changed in place, when the value holds one; else null.
  String* GetMutableString() {
    return typeId_ == NextTypeId<String>() ? std::launder(reinterpret_cast<String*>(payload_)) : nullptr;
  }

  void SetString(const StringBase& text);
  // Takes over the text; the source is left empty.
  void TakeString(String& text);
  void SetInt(int32_t value);
  void SetInt64(int64_t value);
  void SetPoint(const ValuePoint& point);
  // A payload type of another subsystem: copied with its copy constructor,
  // destroyed with its destructor, hashed with the given operation.
  template <class T>
  void Set(const T& value, HashOp hash);

  // Replaces the value with a copy of the other (its id, operations and a
  // copy of its payload).
  void CopyFrom(const TypedValue& other);
  // Replaces the value with the other's contents; the other becomes empty.
  void MoveFrom(TypedValue& other);
  // Destroys the payload; the value becomes empty.
  void Reset() {
    TypedValue old;
    Exchange(old);
  }

  // Holders with the text kind: taking over a String (left empty), copying a
  // C string, copying a String.
  static void Init(KindedValue& holder, String& text);
  static void FromCString(KindedValue& holder, const char* text);
  static void FromString(KindedValue& holder, const StringBase& text);

 private:
  void Exchange(TypedValue& other);
  void Destroy() {
    if (destroy_ != nullptr) destroy_(payload_);
  }
  // Builds the new contents in a temporary, exchanges, then destroys the old
  // payload (the temporary's) with the old operations.
  template <class T>
  void Replace(int32_t id, CopyOp copy, HashOp hash, DestroyOp destroy, T&& value) {
    using U = std::remove_cvref_t<T>;
    static_assert(sizeof(U) <= kPayloadBytes && alignof(U) <= 16);
    TypedValue fresh;
    fresh.typeId_ = id;
    fresh.copy_ = copy;
    fresh.hash_ = hash;
    fresh.destroy_ = destroy;
    new (fresh.payload_) U(static_cast<T&&>(value));
    Exchange(fresh);
  }

  int32_t typeId_ = kNoValue;
  CopyOp copy_ = nullptr;
  HashOp hash_ = nullptr;
  DestroyOp destroy_ = nullptr;
  alignas(16) unsigned char payload_[kPayloadBytes] = {};
};

template <class T>
void TypedValue::Set(const T& value, HashOp hash) {
  Replace(
      NextTypeId<T>(), [](void* d, const void* s) { new (d) T(*static_cast<const T*>(s)); }, hash,
      std::is_trivially_destructible_v<T> ? nullptr : +[](void* p) { static_cast<T*>(p)->~T(); }, value);
}

// Hash of a position value: the truncated products of x, y and z with three
// single-precision constants, exclusive-or'ed, with the two lowest bits of w
// as bits 30 and 31.
uint64_t HashValuePoint(const ValuePoint& point);

struct KindedValue {
  const ValueKind* kind = nullptr;  // reads and writes the value; not owned
  TypedValue value;
};

}  // namespace hlx
