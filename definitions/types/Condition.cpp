/*
 * Reads, evaluates and writes three kinds of condition: on a subject, on a list of entries and on
 * flags alone. ReadCondition takes a type byte and builds the matching object, or returns null for
 * an unknown type or a failed buffer. The Write methods emit only the operands, so the type byte
 * has to be written by their caller. Flag lists share one reader, one writer and one test.
 */
#include "definitions/types/Condition.h"

#include <algorithm>

namespace hlx {

namespace {
constexpr uint8_t kModeRemapKinds = 8;

// An empty list counts as satisfied, so a condition without flags places no demand on the context.
bool AllFlagsSet(const std::vector<uint32_t>& flags, const ConditionContext& context) {
  for (uint32_t flag : flags) {
    if (!context.FlagSet(flag)) return false;
  }
  return true;
}

void ReadFlags(ByteBuffer& buffer, std::vector<uint32_t>& flags) {
  const uint8_t n = buffer.ReadUInt8();
  // Each flag is one byte, so the count can be compared directly with the bytes left before the
  // list is resized.
  if (buffer.Failed() || buffer.Remaining() < n) {
    buffer.MarkFailed();
    return;
  }
  flags.resize(n);
  for (uint32_t& flag : flags) flag = buffer.ReadUInt8();
}

void WriteFlags(ByteBuffer& buffer, const std::vector<uint32_t>& flags) {
  buffer.WriteUInt8(static_cast<uint32_t>(flags.size()));
  for (uint32_t flag : flags) buffer.WriteUInt8(flag);
}
}  // namespace

bool SubjectCondition::Evaluate(const ConditionSubject* subject, const std::vector<ConditionEntry>&, uint32_t,
                                const ConditionContext& context) const {
  // Without a subject only kind -1 holds, and neither the level nor the flags are looked at.
  if (subject == nullptr) return kind == -1;
  uint32_t k = subject->kind;
  // In this mode a subject of kind 0 is tested as 2 and one of kind 3 as 5. A condition for kind 2
  // then accepts both 0 and 2, while one for kind 0 accepts no subject.
  if (context.mode & kModeRemapKinds) {
    if (k == 0) {
      k = 2;
    } else if (k == 3) {
      k = 5;
    }
  }
  if (static_cast<int32_t>(k) != kind) return false;
  if (minimumLevel > subject->level) return false;
  return AllFlagsSet(flags, context);
}

void SubjectCondition::Write(ByteBuffer& buffer) const {
  buffer.WriteUInt8(static_cast<uint32_t>(kind));
  buffer.WriteUInt8(minimumLevel);
  WriteFlags(buffer, flags);
}

bool EntryCondition::Evaluate(const ConditionSubject*, const std::vector<ConditionEntry>& entries,
                              uint32_t entryCount, const ConditionContext&) const {
  // The smaller of the two counts limits the search, so a count above the list's size cannot read
  // past its end; with no entries the answer is false.
  const size_t n = std::min<size_t>(entryCount, entries.size());
  for (size_t i = 0; i < n; ++i) {
    if (entries[i].kind == entryKind && entries[i].value == entryValue) return true;
  }
  return false;
}

void EntryCondition::Write(ByteBuffer& buffer) const {
  buffer.WriteUInt8(entryKind);
  buffer.WriteUInt8(entryValue);
}

std::unique_ptr<FlagCondition> FlagCondition::Read(ByteBuffer& buffer) {
  auto condition = std::make_unique<FlagCondition>();
  ReadFlags(buffer, condition->flags);
  if (buffer.Failed()) return nullptr;
  return condition;
}

bool FlagCondition::Evaluate(const ConditionSubject*, const std::vector<ConditionEntry>&, uint32_t,
                             const ConditionContext& context) const {
  return AllFlagsSet(flags, context);
}

void FlagCondition::Write(ByteBuffer& buffer) const { WriteFlags(buffer, flags); }

std::unique_ptr<Condition> ReadCondition(ByteBuffer& buffer) {
  const uint8_t type = buffer.ReadUInt8();
  if (buffer.Failed()) return nullptr;
  switch (type) {
    case 0: {
      auto condition = std::make_unique<SubjectCondition>();
      // The byte is read as signed, so 255 becomes -1, the kind that matches a missing subject.
      condition->kind = static_cast<int8_t>(buffer.ReadUInt8());
      condition->minimumLevel = buffer.ReadUInt8();
      ReadFlags(buffer, condition->flags);
      if (buffer.Failed()) return nullptr;
      return condition;
    }
    case 1: {
      auto condition = std::make_unique<EntryCondition>();
      condition->entryKind = buffer.ReadUInt8();
      condition->entryValue = buffer.ReadUInt8();
      if (buffer.Failed()) return nullptr;
      return condition;
    }
    case 2:
      return FlagCondition::Read(buffer);
    default:
      return nullptr;
  }
}

}  // namespace hlx
