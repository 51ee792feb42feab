// Definition: the base of every decoded game definition, the opcode-stream
// decoding loop, and ParamMap, the parameters that opcode 249 carries.
//
// A definition is one record of one kind, decoded from one cache file: a
// stream of one-byte opcodes, each followed by its big-endian operands, ended
// by the opcode 0. A kind's class supplies DecodeOpcode for its own opcodes
// (an opcode it does not know reads nothing) and PostDecode for what it
// derives after the stream; Decode is the one loop shared by all.
//
// Ownership: a definition is made by MakePooledDefinition (bulk/DefinitionPool.h)
// and handed out only as DefinitionRef (a SharedRef). It keeps a weak
// reference to itself, set before it is handed out, a plain pointer to the
// provider that made it (never owned: providers outlive their definitions,
// see DefinitionManager) with a share of that provider's ProviderUse, its id
// and a shared ParamMap (none until opcode 249).
//
// Bounds: the file is read through the bounded ByteBuffer; a read past the end
// fails the buffer, and Decode then answers Failed (also for a stream that
// ends without its 0 byte), so a truncated or corrupt file is never
// published. Array opcodes replace their arrays when repeated.
//
// Threads: decoding and PostDecode run on the thread that loads the
// definition, before anyone else sees it. Once published a definition is
// read-only and may be read on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "cache/CacheTokens.h"
#include "core/buffer/ByteBuffer.h"
#include "core/containers/SharedRef.h"
#include "core/containers/TypedValue.h"

namespace hlx {

class DefinitionProvider;

template <typename T>
using DefinitionRef = SharedRef<T>;

// The empty reference of a type: never written, answered where there is nothing.
template <typename T>
const DefinitionRef<T>& EmptyDefinitionRef() {
  static const DefinitionRef<T> empty;
  return empty;
}

// A reference to the same object seen as a derived type (the caller knows the type).
template <typename T, typename U>
DefinitionRef<T> StaticRefCast(const DefinitionRef<U>& ref) {
  if (!ref) return DefinitionRef<T>();
  ref.block()->AddRef();
  return DefinitionRef<T>::Adopt(ref.block(), static_cast<T*>(ref.get()));
}

// Replaces the target's bytes with a copy of the source's whole storage,
// position 0 and no failure: decoders read their own copy, since fetched
// buffers may be shared with the cache and other readers.
void CopyBuffer(ByteBuffer& target, const ByteBuffer& source);

// Operand readers shared by the decoders.
// Three bytes, high first.
inline int32_t ReadUInt24(ByteBuffer& buffer) {
  const int32_t b0 = buffer.ReadUInt8();
  const int32_t b1 = buffer.ReadUInt8();
  const int32_t b2 = buffer.ReadUInt8();
  return (b0 << 16) | (b1 << 8) | b2;
}
// A 16-bit id of which 65535 means none (-1).
inline int32_t ReadNullableId16(ByteBuffer& buffer) {
  const int32_t value = buffer.ReadUInt16();
  return value == 0xFFFF ? -1 : value;
}
// A 16-bit value sign-extended.
inline int32_t ReadInt16(ByteBuffer& buffer) { return static_cast<int16_t>(buffer.ReadUInt16()); }
// Two 16-bit ids (first, second), with `withLast` a third that ends the list
// (else -1), a count byte n and n + 1 ids: list = those ids, then the last.
void ReadIdSelection(ByteBuffer& buffer, bool withLast, int32_t& first, int32_t& second, std::vector<int32_t>& list);
// A game-charset string (text) or a 32-bit integer into the value.
void ReadTextOrInt(ByteBuffer& buffer, bool text, TypedValue& value);
// A 32-bit colour 0xAARRGGBB turned into 0xRRGGBBAA.
inline uint32_t RotateLeft8(uint32_t value) { return (value << 8) | (value >> 24); }

// Parameters by 24-bit key, sorted, each key once (the first value read wins).
class ParamMap {
 public:
  struct Entry {
    int32_t key;
    TypedValue value;
  };

  // False when the key was present (the new value is dropped).
  bool Insert(int32_t key, TypedValue&& value);
  void Reserve(uint64_t n) { entries_.reserve(n); }
  // The entry of the key, or null.
  const Entry* Find(int32_t key) const;
  const std::vector<Entry>& Entries() const { return entries_; }
  uint64_t Size() const { return entries_.size(); }
  uint64_t Capacity() const { return entries_.capacity(); }

 private:
  std::vector<Entry> entries_;
};

// What a definition holds of its provider's life: the provider keeps one
// share and every definition it made another, so a provider with a single
// share left has no definition anywhere (DefinitionManager frees retired
// providers by it). The share outlives the provider itself, so a definition
// released after its provider went (the pools' teardown at exit) still
// releases something that is there.
struct ProviderUse {};

class Definition {
 public:
  Definition(DefinitionProvider* provider, int32_t id);
  virtual ~Definition() = default;
  Definition(const Definition&) = delete;
  Definition& operator=(const Definition&) = delete;

  // One opcode's operands (the opcode byte already read).
  virtual const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) = 0;
  // Runs once after Decode answered Done, before the definition is published.
  virtual void PostDecode() {}
  // The whole stream: Done at its 0 byte, Pending when an opcode asked to stop
  // (its data waits on something else), Failed when the stream is malformed
  // (a read past the end, no 0 byte, an operand the kind refuses).
  const AssetStatus& Decode(ByteBuffer& buffer);
  // Opcode 249: a count byte, then per entry a type flag byte, a 24-bit key
  // and a string (flag 1) or a 32-bit integer (any other flag).
  void DecodeParams(ByteBuffer& buffer);

  int32_t Id() const { return id_; }
  DefinitionProvider* Provider() const { return provider_; }
  const SharedRef<ParamMap>& Params() const { return params_; }
  // Parameter lookups with the caller's default for an absent key or map.
  int32_t IntParam(int32_t key, int32_t fallback) const;
  const String* StringParam(int32_t key) const;
  DefinitionRef<Definition> SharedThis() const { return self_.Lock(); }
  void SetSelf(const DefinitionRef<Definition>& self) { self_ = WeakRef<Definition>(self); }

 protected:
  // Replaces the parameter map (shared with another definition, or a new one).
  void SetParams(const SharedRef<ParamMap>& params) { params_ = params; }

 private:
  WeakRef<Definition> self_;
  DefinitionProvider* provider_;
  SharedRef<ProviderUse> providerUse_;  // empty without a provider
  int32_t id_;
  SharedRef<ParamMap> params_;
};

// A kind whose files carry nothing but parameters.
class ParamOnlyDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = -1;  // block allocator
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
};

}  // namespace hlx
