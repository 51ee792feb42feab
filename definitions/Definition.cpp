/*
 * Decodes definition records from opcode streams and answers lookups in their parameters. Decode
 * hands each opcode to the kind's DecodeOpcode and repeats until the end byte, a pending status or
 * a failure. Operand reads are mostly not checked one by one: the buffer remembers a failure, and
 * the loops test it before they go on. DecodeParams fills a ParamMap, whose entries stay sorted so
 * that Insert and Find can use a binary search.
 */
#include "definitions/Definition.h"

#include <algorithm>
#include <cstring>

#include "definitions/stores/DefinitionProvider.h"

namespace hlx {

namespace {
constexpr uint8_t kParamsOpcode = 249;
}  // namespace

void CopyBuffer(ByteBuffer& target, const ByteBuffer& source) {
  target.Reset();
  target.Resize(source.Capacity());
  if (source.Capacity() != 0) std::memcpy(target.Data(), source.Data(), source.Capacity());
  target.SetPosition(0);
}

void ReadIdSelection(ByteBuffer& buffer, bool withLast, int32_t& first, int32_t& second, std::vector<int32_t>& list) {
  first = ReadNullableId16(buffer);
  second = ReadNullableId16(buffer);
  const int32_t last = withLast ? ReadNullableId16(buffer) : -1;
  const uint32_t n = buffer.ReadUInt8();
  // Room for n + 1 ids and the last one: n = 2 gives four slots, 0 to 2 for the ids and 3 for the
  // last. Id slots not reached after a failed read stay -1.
  list.assign(n + 2, -1);
  for (uint32_t i = 0; i <= n && !buffer.Failed(); ++i) list[i] = ReadNullableId16(buffer);
  list[n + 1] = last;
}

void ReadTextOrInt(ByteBuffer& buffer, bool text, TypedValue& value) {
  if (text) {
    String read;
    buffer.ReadGameString(read);
    value.TakeString(read);
  } else {
    value.SetInt(static_cast<int32_t>(buffer.ReadUInt32()));
  }
}

bool ParamMap::Insert(int32_t key, TypedValue&& value) {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, int32_t k) { return e.key < k; });
  if (at != entries_.end() && at->key == key) return false;
  entries_.insert(at, Entry{key, std::move(value)});
  return true;
}

const ParamMap::Entry* ParamMap::Find(int32_t key) const {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, int32_t k) { return e.key < k; });
  // The pointer leads into the vector, so a later Insert or Reserve may invalidate it.
  return at != entries_.end() && at->key == key ? &*at : nullptr;
}

Definition::Definition(DefinitionProvider* provider, int32_t id)
    : provider_(provider), providerUse_(provider != nullptr ? provider->Use() : SharedRef<ProviderUse>()), id_(id) {}

const AssetStatus& Definition::Decode(ByteBuffer& buffer) {
  for (;;) {
    const uint8_t opcode = buffer.ReadUInt8();
    // Tested before the 0 check, so whatever a failed read returns is not taken for the end of the
    // stream.
    if (buffer.Failed()) return kAssetFailed;  // the stream ended without its 0 byte
    if (opcode == 0) return kAssetDone;
    const AssetStatus& status = DecodeOpcode(buffer, opcode);
    // Failure is tested before pending: an opcode that read past the end and also asked to wait is
    // answered Failed.
    if (buffer.Failed() || IsFailed(status)) return kAssetFailed;
    if (IsPending(status)) return kAssetPending;
  }
}

void Definition::DecodeParams(ByteBuffer& buffer) {
  const uint8_t count = buffer.ReadUInt8();
  if (buffer.Failed()) return;
  // A repeated opcode adds to the map already there, and a count of 0 still leaves an empty map
  // behind.
  if (!params_) params_ = MakeShared<ParamMap>();
  if (!params_) {
    buffer.MarkFailed();
    return;
  }
  // Each entry takes at least 5 bytes: a count the file cannot hold reserves nothing.
  if (params_->Capacity() < count && buffer.Remaining() >= uint64_t{count} * 5) params_->Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t flag = buffer.ReadUInt8();
    const int32_t key = ReadUInt24(buffer);
    TypedValue value;
    ReadTextOrInt(buffer, flag == 1, value);
    // An entry cut short is not inserted. Those before it stay in the map, and Decode turns the
    // failed buffer into Failed.
    if (buffer.Failed()) return;
    params_->Insert(key, std::move(value));
  }
}

int32_t Definition::IntParam(int32_t key, int32_t fallback) const {
  if (!params_) return fallback;
  const ParamMap::Entry* entry = params_->Find(key);
  if (entry == nullptr) return fallback;
  const int32_t* value = entry->value.Get<int32_t>();
  return value != nullptr ? *value : fallback;
}

const String* Definition::StringParam(int32_t key) const {
  if (!params_) return nullptr;
  const ParamMap::Entry* entry = params_->Find(key);
  return entry != nullptr ? entry->value.GetString() : nullptr;
}

const AssetStatus& ParamOnlyDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  // Other opcodes read nothing and still answer Done, so Decode takes the very next byte as an
  // opcode.
  if (opcode == kParamsOpcode) DecodeParams(buffer);
  return kAssetDone;
}

}  // namespace hlx
