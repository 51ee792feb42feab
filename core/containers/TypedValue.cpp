/*
 * Supplies the per-type operations of TypedValue and the setters that install them. Each setter
 * hands a type id, the matching operations and the new payload to Replace, which builds a
 * temporary and trades contents with it through Exchange. CopyFrom and MoveFrom rest on the same
 * exchange, so an old payload is destroyed by its own operation when the temporary goes out of
 * scope. The holder functions at the end also set the text kind.
 */
#include "core/containers/TypedValue.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/containers/ValueKind.h"
#include "core/hash/HashFnv1.h"

namespace hlx {
namespace {

std::atomic<int32_t> gTypeIdCounter{0};

// The destination is raw payload bytes, so the String is constructed there rather than assigned.
void CopyString(void* destination, const void* source) { new (destination) String(*static_cast<const String*>(source)); }
uint64_t HashString(const void* payload) { return HashFnv1(static_cast<const String*>(payload)->CStr()); }
void DestroyString(void* payload) { static_cast<String*>(payload)->~String(); }

void CopyInt(void* destination, const void* source) { std::memcpy(destination, source, sizeof(int32_t)); }
// The bits are read as unsigned, so a negative value is not sign-extended: -1 hashes to
// 4294967295.
uint64_t HashInt(const void* payload) {
  uint32_t value;
  std::memcpy(&value, payload, sizeof value);
  return value;
}

void CopyInt64(void* destination, const void* source) { std::memcpy(destination, source, sizeof(int64_t)); }
uint64_t HashInt64(const void* payload) {
  uint64_t value;
  std::memcpy(&value, payload, sizeof value);
  return value;
}

void CopyPoint(void* destination, const void* source) { std::memcpy(destination, source, sizeof(ValuePoint)); }
uint64_t HashPoint(const void* payload) { return HashValuePoint(*static_cast<const ValuePoint*>(payload)); }

// Float to signed 64-bit by truncation; a product outside the range (or NaN)
// gives the lowest value, as the processor's conversion does, instead of
// undefined behaviour.
int64_t TruncateToInt64(float value) {
  // The range test is negated so that NaN, for which both comparisons are false, is caught too.
  // The upper bound is exclusive because 2^63 itself does not fit.
  if (!(value >= -9223372036854775808.0f && value < 9223372036854775808.0f)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

}  // namespace

int32_t DrawTypeId() { return gTypeIdCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

uint64_t HashValuePoint(const ValuePoint& point) {
  const float px = point.x * 73856096.0f;
  const float py = point.y * 19349652.0f;
  const float pz = point.z * 83492792.0f;
  uint64_t hash = static_cast<uint64_t>(TruncateToInt64(px) ^ TruncateToInt64(py) ^ TruncateToInt64(pz));
  // Shifting in 32 bits drops all but the two lowest bits of w: w = 5 sets bit 30 alone.
  return hash | static_cast<uint32_t>(static_cast<uint32_t>(point.w) << 30);
}

// Payloads trade places as raw bytes with no constructor or destructor run, so a payload type must
// not hold pointers into itself.
void TypedValue::Exchange(TypedValue& other) {
  std::swap(typeId_, other.typeId_);
  std::swap(copy_, other.copy_);
  std::swap(hash_, other.hash_);
  std::swap(destroy_, other.destroy_);
  unsigned char bytes[kPayloadBytes];
  std::memcpy(bytes, payload_, kPayloadBytes);
  std::memcpy(payload_, other.payload_, kPayloadBytes);
  std::memcpy(other.payload_, bytes, kPayloadBytes);
}

void TypedValue::SetString(const StringBase& text) {
  Replace(NextTypeId<String>(), &CopyString, &HashString, &DestroyString, String(text));
}

void TypedValue::TakeString(String& text) {
  String taken(std::move(text));
  Replace(NextTypeId<String>(), &CopyString, &HashString, &DestroyString, std::move(taken));
}

void TypedValue::SetInt(int32_t value) { Replace(NextTypeId<int32_t>(), &CopyInt, &HashInt, nullptr, value); }

void TypedValue::SetInt64(int64_t value) { Replace(NextTypeId<int64_t>(), &CopyInt64, &HashInt64, nullptr, value); }

void TypedValue::SetPoint(const ValuePoint& point) {
  Replace(NextTypeId<ValuePoint>(), &CopyPoint, &HashPoint, nullptr, point);
}

// The copy is finished before the exchange, so copying a value onto itself works. An empty source
// has no copy operation and leaves this value empty.
void TypedValue::CopyFrom(const TypedValue& other) {
  TypedValue fresh;
  fresh.typeId_ = other.typeId_;
  fresh.copy_ = other.copy_;
  fresh.hash_ = other.hash_;
  fresh.destroy_ = other.destroy_;
  if (other.copy_ != nullptr) other.copy_(fresh.payload_, other.payload_);
  Exchange(fresh);
}

void TypedValue::MoveFrom(TypedValue& other) {
  Exchange(other);
  TypedValue old;
  old.Exchange(other);  // the other is empty now; `old` destroys what this held
}

void TypedValue::Init(KindedValue& holder, String& text) {
  holder.kind = &GetTextValueKind();
  holder.value.TakeString(text);
}

void TypedValue::FromCString(KindedValue& holder, const char* text) {
  holder.kind = &GetTextValueKind();
  holder.value.SetString(String(text));
}

void TypedValue::FromString(KindedValue& holder, const StringBase& text) {
  holder.kind = &GetTextValueKind();
  holder.value.SetString(text);
}

}  // namespace hlx
