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

}  // namespace
}  // namespace hlx
