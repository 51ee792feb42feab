// The process-wide value types the definition decoders look up: the start-up
// set answers by id and by code; a second registration keeps the first.
#include <gtest/gtest.h>

#include "definitions/ValueTypeTable.h"

namespace hlx {
namespace {

TEST(ValueTypeRegistry, StartUpSetAnswersByIdAndCode) {
  ValueTypeTable& table = RegisterValueTypes();
  EXPECT_EQ(table.Count(), ValueTypeTable::kEntryCount);
  ASSERT_NE(ValueTypeByCode(105), nullptr);
  EXPECT_EQ(ValueTypeByCode(105)->Id, 0u);
  EXPECT_EQ(ValueTypeById(2), nullptr);  // id 2 is not registered
  ASSERT_NE(ValueTypeByCode(63), nullptr);
  EXPECT_EQ(ValueTypeByCode(63)->Id, 126u);  // ids 126 and 127 share code 63
  ASSERT_NE(ValueTypeById(127), nullptr);
  EXPECT_EQ(ValueTypeById(131)->Code, 152);
}

TEST(ValueTypeRegistry, SecondRegistrationKeepsTheFirst) {
  ValueTypeTable table;
  auto first = std::make_unique<ValueType>();
  first->Id = 0;
  first->Code = 105;
  const ValueType* kept = first.get();
  table.RegisterValueType(std::move(first));
  auto second = std::make_unique<ValueType>();
  second->Id = 0;
  second->Code = 105;
  table.RegisterValueType(std::move(second));
  EXPECT_EQ(table.FindById(0), kept);
  EXPECT_EQ(table.FindByCode(105), kept);
}

// The seven attribute kinds and their flags; a second registration of a
// code keeps the first kind.
TEST(ValueTypeRegistry, AttributeKindsByCode) {
  struct Case {
    uint8_t code;
    bool present;
    uint8_t flag1, flag2;
  };
  const Case cases[] = {{0, true, 1, 1}, {1, true, 0, 1}, {2, true, 1, 1}, {3, false, 0, 0}, {5, true, 1, 1},
                        {6, true, 1, 1}, {7, true, 1, 0}, {8, false, 0, 0},  {9, true, 1, 1}};
  EXPECT_EQ(RegisterAttributeKinds().Count(), 7u);
  for (const Case& c : cases) {
    const AttributeKind* kind = AttributeKindByCode(c.code);
    ASSERT_EQ(kind != nullptr, c.present) << int(c.code);
    if (kind == nullptr) continue;
    EXPECT_EQ(kind->flag1, c.flag1) << int(c.code);
    EXPECT_EQ(kind->flag2, c.flag2) << int(c.code);
  }
  AttributeKindTable table;
  const AttributeKind& first = table.Register(4, 1, 0);
  EXPECT_EQ(&table.Register(4, 0, 1), &first);
  EXPECT_EQ(table.Find(4)->flag1, 1);
}

}  // namespace
}  // namespace hlx
