// Conditions: small tagged tests that settings files carry and that the game
// evaluates later against a subject record, a list of entries and a table of
// flags. The stored form is a type byte (0 subject, 1 entry, 2 flags)
// followed by the class's body; Write appends the body only, so reading,
// writing with the type byte in front and reading again gives the same bytes.
//
// A condition is owned by whoever read it (std::unique_ptr). Flag indices are
// bytes, so a flag list holds at most 255 entries. Reads go through the
// bounded ByteBuffer: a truncated body fails the buffer and gives no
// condition. Plain values; the owner's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

// What a subject condition reads of its subject.
struct ConditionSubject {
  uint32_t kind = 0;
  uint32_t level = 0;
};

struct ConditionEntry {
  uint32_t kind = 0;
  uint32_t value = 0;
};

// The state the conditions read: a flag table (non-zero byte = set) and a mode byte.
struct ConditionContext {
  const uint8_t* flags = nullptr;
  uint64_t flagCount = 0;
  uint8_t mode = 0;

  bool FlagSet(uint32_t index) const { return index < flagCount && flags[index] != 0; }
};

class Condition {
 public:
  virtual ~Condition() = default;
  virtual bool Evaluate(const ConditionSubject* subject, const std::vector<ConditionEntry>& entries,
                        uint32_t entryCount, const ConditionContext& context) const = 0;
  // Appends the body (not the type byte).
  virtual void Write(ByteBuffer& buffer) const = 0;
  virtual uint32_t BodySize() const = 0;
  virtual uint8_t Type() const = 0;
};

class SubjectCondition final : public Condition {
 public:
  bool Evaluate(const ConditionSubject* subject, const std::vector<ConditionEntry>& entries, uint32_t entryCount,
                const ConditionContext& context) const override;
  void Write(ByteBuffer& buffer) const override;
  uint32_t BodySize() const override { return 3 + static_cast<uint32_t>(flags.size()); }
  uint8_t Type() const override { return 0; }

  int32_t kind = -1;  // -1: no subject
  uint32_t minimumLevel = 0;
  std::vector<uint32_t> flags;
};

class EntryCondition final : public Condition {
 public:
  bool Evaluate(const ConditionSubject* subject, const std::vector<ConditionEntry>& entries, uint32_t entryCount,
                const ConditionContext& context) const override;
  void Write(ByteBuffer& buffer) const override;
  uint32_t BodySize() const override { return 2; }
  uint8_t Type() const override { return 1; }

  uint32_t entryKind = 0;
  uint32_t entryValue = 0;
};

// Type 2: every listed flag must be set. It is also the list value of the
// definition files' parameters (type byte 2 there too): one class, read and
// written a byte per entry, so what is written reads back byte for byte.
class FlagCondition final : public Condition {
 public:
  // The untagged body: a count byte and that many flag bytes.
  static std::unique_ptr<FlagCondition> Read(ByteBuffer& buffer);

  bool Evaluate(const ConditionSubject* subject, const std::vector<ConditionEntry>& entries, uint32_t entryCount,
                const ConditionContext& context) const override;
  void Write(ByteBuffer& buffer) const override;
  // The count and the entries: one byte each (1 for an empty list, 256 for
  // the longest one a count byte can announce).
  uint32_t BodySize() const override { return 1 + static_cast<uint32_t>(flags.size()); }
  uint8_t Type() const override { return 2; }

  std::vector<uint32_t> flags;  // the entries; an empty list holds no storage
};

// One tagged condition; none for an unknown type byte (only that byte is
// read) or a truncated body.
std::unique_ptr<Condition> ReadCondition(ByteBuffer& buffer);

}  // namespace hlx
