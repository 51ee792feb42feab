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

// The plain domain's store: a set replaces the value and its type (an
// integer becomes a text), each id keeps its own entry past the map's
// inline nodes, a copy holds copies that later sets on either side leave
// alone, and a cleared domain answers the defaults again.
TEST(VariableDomainStore, SetsReplaceValueAndTypeAndACopyKeepsItsOwnValues) {
  auto variable = [](int32_t id) {
    auto v = std::make_shared<ScriptVariable>();
    v->id = id;
    v->defaultValue.SetInt(-7);
    return v;
  };
  VariableDomain domain;
  const auto first = variable(5);
  EXPECT_EQ(TypedValueAsInt(domain.GetValue(*first)), -7);
  EXPECT_EQ(domain.Find(5), nullptr);
  TypedValue number;
  number.SetInt(41);
  domain.SetValue(*first, number);
  TypedValue text;
  text.SetString(String("forty-two"));
  domain.SetValue(*first, text);
  ASSERT_NE(domain.Find(5), nullptr);
  ASSERT_NE(domain.Find(5)->GetString(), nullptr);
  EXPECT_EQ(domain.Find(5)->GetString()->View(), "forty-two");
  EXPECT_EQ(domain.Find(5)->Get<int32_t>(), nullptr);
  EXPECT_EQ(domain.Size(), 1u);
  // More ids than the map keeps inline, negative ones too.
  for (int32_t id = -20; id < 20; ++id) {
    if (id == 5) continue;
    TypedValue v;
    v.SetInt(id * 3);
    domain.SetValue(*variable(id), v);
  }
  EXPECT_EQ(domain.Size(), 40u);
  int32_t visited = 0;
  domain.ForEachValue([&](int32_t id, const TypedValue& v) {
    ++visited;
    if (id != 5) {
      EXPECT_EQ(TypedValueAsInt(v), id * 3) << id;
    }
  });
  EXPECT_EQ(visited, 40);

  VariableDomain copy = domain;
  TypedValue changed;
  changed.SetInt(1000);
  domain.SetValue(*variable(-20), changed);
  copy.SetValue(*variable(19), changed);
  EXPECT_EQ(TypedValueAsInt(*copy.Find(-20)), -60);
  EXPECT_EQ(TypedValueAsInt(*domain.Find(19)), 57);
  EXPECT_EQ(copy.Find(5)->GetString()->View(), "forty-two");
  copy = domain;
  EXPECT_EQ(TypedValueAsInt(*copy.Find(-20)), 1000);
  EXPECT_EQ(TypedValueAsInt(*copy.Find(19)), 57);
  EXPECT_EQ(copy.Size(), 40u);

  domain.Clear();
  EXPECT_EQ(domain.Size(), 0u);
  EXPECT_EQ(TypedValueAsInt(domain.GetValue(*first)), -7);
  EXPECT_EQ(copy.Size(), 40u);
}

}  // namespace
}  // namespace hlx
