// Conditions: tagged read, write and read again give the same bytes; the
// evaluation rules of each class; malformed bodies give no condition.
#include <gtest/gtest.h>

#include <vector>

#include "definitions/types/Condition.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

std::vector<uint8_t> Tagged(const Condition& condition) {
  ByteBuffer out;
  out.Resize(1 + condition.BodySize());
  out.WriteUInt8(condition.Type());
  condition.Write(out);
  EXPECT_FALSE(out.Failed());
  EXPECT_EQ(out.Position(), out.Capacity());
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Capacity());
}

TEST(Condition, ReadWriteReadGivesIdenticalBytes) {
  const std::vector<std::vector<uint8_t>> forms = {
      {0, 0xFF, 3, 4, 1, 2, 3, 200},  // subject: kind -1, level 3, four flags (body 7, tagged 8)
      {0, 5, 0, 0},                   // subject without flags
      {1, 7, 9},                      // entry
      {2, 0},                         // no flags
      {2, 3, 0, 17, 255},
  };
  for (const auto& form : forms) {
    ByteBuffer in = test::ToBuffer(form);
    std::unique_ptr<Condition> condition = ReadCondition(in);
    ASSERT_NE(condition, nullptr) << int(form[0]);
    EXPECT_EQ(in.Position(), form.size());
    const std::vector<uint8_t> written = Tagged(*condition);
    EXPECT_EQ(written, form);
    ByteBuffer again = test::ToBuffer(written);
    std::unique_ptr<Condition> reread = ReadCondition(again);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(Tagged(*reread), form);
  }
  ByteBuffer four = test::ToBuffer(forms[0]);
  EXPECT_EQ(ReadCondition(four)->BodySize(), 7u);
}

TEST(Condition, MalformedForms) {
  // An unknown type reads only its byte; a cut body gives nothing.
  ByteBuffer unknown = test::ToBuffer({3, 1, 2});
  EXPECT_EQ(ReadCondition(unknown), nullptr);
  EXPECT_EQ(unknown.Position(), 1u);
  const std::vector<std::vector<uint8_t>> cut = {{}, {0, 1}, {0, 1, 2, 3, 4}, {1, 7}, {2, 2, 5}};
  for (const auto& form : cut) {
    ByteBuffer in = test::ToBuffer(form);
    EXPECT_EQ(ReadCondition(in), nullptr) << form.size();
  }
  ByteBuffer body = test::ToBuffer({2, 4, 5});
  std::unique_ptr<FlagCondition> flags = FlagCondition::Read(body);
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(flags->flags, (std::vector<uint32_t>{4, 5}));
}

TEST(Condition, Evaluation) {
  std::vector<uint8_t> table(256, 0);
  table[1] = table[2] = 1;
  ConditionContext context{table.data(), table.size(), 0};
  ConditionContext remap{table.data(), table.size(), 8};
  auto subjectCondition = [](int32_t kind, uint32_t level, std::vector<uint32_t> flags) {
    SubjectCondition c;
    c.kind = kind;
    c.minimumLevel = level;
    c.flags = std::move(flags);
    return c;
  };
  const std::vector<ConditionEntry> none;
  ConditionSubject kind0{0, 10};
  ConditionSubject kind3{3, 10};
  struct Case {
    SubjectCondition condition;
    const ConditionSubject* subject;
    const ConditionContext* ctx;
    bool expected;
    const char* what;
  };
  const Case cases[] = {
      {subjectCondition(-1, 0, {}), nullptr, &context, true, "no subject, kind -1"},
      {subjectCondition(0, 0, {}), nullptr, &context, false, "no subject, kind 0"},
      {subjectCondition(0, 10, {}), &kind0, &context, true, "level equal passes"},
      {subjectCondition(0, 11, {}), &kind0, &context, false, "level above fails"},
      {subjectCondition(2, 0, {}), &kind0, &remap, true, "mode 8: 0 reads as 2"},
      {subjectCondition(5, 0, {}), &kind3, &remap, true, "mode 8: 3 reads as 5"},
      {subjectCondition(0, 0, {}), &kind0, &remap, false, "mode 8: kind 0 never met"},
      {subjectCondition(0, 0, {1, 2}), &kind0, &context, true, "flags set"},
      {subjectCondition(0, 0, {1, 3}), &kind0, &context, false, "a flag clear"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.condition.Evaluate(c.subject, none, 0, *c.ctx), c.expected) << c.what;

  EntryCondition entry;
  entry.entryKind = 4;
  entry.entryValue = 6;
  const std::vector<ConditionEntry> entries = {{1, 1}, {4, 6}};
  EXPECT_FALSE(entry.Evaluate(nullptr, entries, 1, context));  // only the first entry
  EXPECT_TRUE(entry.Evaluate(nullptr, entries, 2, context));
  EXPECT_TRUE(entry.Evaluate(nullptr, entries, 9, context));
  EXPECT_FALSE(entry.Evaluate(nullptr, entries, 0, context));
  EXPECT_FALSE(entry.Evaluate(nullptr, none, 3, context));

  FlagCondition flags;
  EXPECT_TRUE(flags.Evaluate(nullptr, none, 0, context));  // no flags: always true
  EXPECT_EQ(flags.BodySize(), 1u);
  flags.flags = {2, 1};
  EXPECT_TRUE(flags.Evaluate(nullptr, none, 0, context));
  flags.flags = {2, 300};  // beyond the table: not set
  EXPECT_FALSE(flags.Evaluate(nullptr, none, 0, context));
}

// The parameters' list value is the flag condition: a count byte and that
// many bytes, written back the same way (count + 1 bytes: 1 for an empty
// list, 256 for the longest a count byte announces), read back byte for
// byte; a list shorter than its count gives no value.
TEST(Condition, AListValueIsWrittenAsItIsRead) {
  for (uint32_t count : {0u, 3u, 255u}) {
    std::vector<uint8_t> form = {static_cast<uint8_t>(count)};
    for (uint32_t i = 0; i < count; ++i) form.push_back(static_cast<uint8_t>(i * 7));
    ByteBuffer in = test::ToBuffer(form);
    std::unique_ptr<FlagCondition> read = FlagCondition::Read(in);
    ASSERT_NE(read, nullptr) << count;
    EXPECT_EQ(read->Type(), 2u);
    EXPECT_EQ(read->BodySize(), count + 1);
    ASSERT_EQ(read->flags.size(), count);
    if (count == 0) { EXPECT_EQ(read->flags.capacity(), 0u); }  // nothing to free

    ByteBuffer out;
    out.Resize(read->BodySize());
    read->Write(out);
    EXPECT_FALSE(out.Failed());
    EXPECT_EQ(out.Position(), out.Capacity()) << count;
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + out.Capacity()), form) << count;

    // Tagged, it is the type-2 value every reader of the tagged form makes.
    std::vector<uint8_t> tagged = {2};
    tagged.insert(tagged.end(), form.begin(), form.end());
    EXPECT_EQ(Tagged(*read), tagged) << count;

    form.pop_back();
    if (count == 0) continue;
    ByteBuffer cut = test::ToBuffer(form);
    EXPECT_EQ(FlagCondition::Read(cut), nullptr) << count;
  }
}

// The parameter values' bodies as Write emits them: one byte per field,
// the low byte of each, and a writer without room fails instead of being
// written past its end.
TEST(Condition, BodiesKeepTheLowByteOfEachField) {
  SubjectCondition subject;
  subject.kind = 3;
  subject.minimumLevel = 20;
  subject.flags = {7, 300};
  EntryCondition entry;
  entry.entryKind = 6;
  entry.entryValue = 200;
  FlagCondition none;
  FlagCondition two;
  two.flags = {4, 5};
  struct Case {
    const Condition* condition;
    std::vector<uint8_t> body;
  };
  const Case cases[] = {
      {&none, {0}},
      {&two, {2, 4, 5}},
      {&subject, {3, 20, 2, 7, 44}},  // 300 keeps only its low byte
      {&entry, {6, 200}},
  };
  for (const Case& c : cases) {
    ByteBuffer out;
    out.Resize(16);
    out.SetPosition(0);
    c.condition->Write(out);
    EXPECT_FALSE(out.Failed());
    EXPECT_EQ(c.condition->BodySize(), c.body.size());
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + out.Position()), c.body);
  }
  ByteBuffer small;
  small.Resize(2);
  small.SetPosition(0);
  two.Write(small);
  EXPECT_TRUE(small.Failed());
  EXPECT_LE(small.Position(), small.Capacity());
}

}  // namespace
}  // namespace hlx
