#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "script/vm/Variables.h"

namespace hlx {
namespace {

// A bit write reports whether the value fitted, leaves the bits when it did
// not, and writes the base variable back as an integer either way -- so a
// variable the domain lacked exists afterwards, holding its default. A field
// of all 32 bits takes every 32-bit value, negative ones too.
TEST(VariableDomainBits, ValuesOutsideTheFieldLeaveTheBitsButStillWrite) {
  struct Case {
    int32_t low, high;
    std::optional<int32_t> start;  // none: the domain has no value yet
    int32_t value;
    bool ok;
    int32_t after;
  } cases[] = {
      {4, 5, std::nullopt, 2, true, 32},   {4, 5, std::nullopt, 4, false, 0},  {4, 5, 0x31, -1, false, 0x31},
      {4, 5, 0x0F, 3, true, 0x3F},         {3, 3, std::nullopt, 1, true, 8},   {3, 3, 0xFF, 0, true, 0xF7},
      {3, 3, 0, 2, false, 0},              {3, 3, 0, -1, false, 0},            {0, 31, 7, 0x7FFFFFFF, true, 0x7FFFFFFF},
      {0, 31, 7, -1, true, -1},            {31, 31, 0, 1, true, INT32_MIN},    {9, 8, 5, 0, false, 5},
  };
  for (const Case& c : cases) {
    auto base = std::make_shared<ScriptVariable>();
    base->id = 12;
    base->defaultValue.SetInt(0);
    ScriptVarBit bits;
    bits.base = base;
    bits.lowBit = c.low;
    bits.highBit = c.high;
    VariableDomain domain;
    if (c.start) {
      TypedValue start;
      start.SetInt(*c.start);
      domain.SetValue(*base, start);
    }
    bool ok = !c.ok;
    domain.SetBits(bits, c.value, ok);
    EXPECT_EQ(ok, c.ok) << c.low << ".." << c.high << " " << c.value;
    const TypedValue* stored = domain.Find(12);
    ASSERT_NE(stored, nullptr) << c.low << ".." << c.high << " " << c.value;
    ASSERT_NE(stored->Get<int32_t>(), nullptr);
    EXPECT_EQ(*stored->Get<int32_t>(), c.after) << c.low << ".." << c.high << " " << c.value;
    EXPECT_EQ(domain.GetBits(bits), c.ok ? c.value : ReadVarBitField(c.after, c.low, c.high));
  }
}

}  // namespace
}  // namespace hlx
