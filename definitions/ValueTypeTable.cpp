/*
 * Builds two process-wide tables, value types and attribute kinds, from constant rows and answers
 * lookups in them. Each table is a function-local static filled on the first call of its Register
 * function, and the free lookup functions go through that call, so they work whichever comes
 * first. Entries are owned through unique_ptr and the hash tables hold plain pointers to them,
 * which stay valid as the vectors grow. When a key is registered twice, the first entry keeps it.
 */
#include "definitions/ValueTypeTable.h"

namespace hlx {

// Callers compare base types by address, as IsTextValueType does, so these four functions return
// one static object each; a copy would not compare equal.
const BaseValueType& IntBaseType() {
  static const BaseValueType type(0);
  return type;
}
const BaseValueType& LongBaseType() {
  static const BaseValueType type(1);
  return type;
}
const BaseValueType& TextBaseType() {
  static const BaseValueType type(2);
  return type;
}
const BaseValueType& CoordinateBaseType() {
  static const BaseValueType type(3);
  return type;
}

void ValueTypeTable::RegisterValueType(std::unique_ptr<ValueType> entry) {
  // Taken before the move at the end, after which entry is null.
  ValueType* raw = entry.get();
  // A second registration of an id keeps the first type under that id.
  auto id = byId.FindOrInsert(raw->Id);
  if (id.inserted) id.node->value = raw;
  // Codes may repeat: ids 126 and 127 both have code 63, and as 126 is registered first, a lookup
  // of code 63 finds 126. Type 127 is still stored, counted and found by its id.
  auto code = byCode.FindOrInsert(static_cast<uint32_t>(raw->Code));
  if (code.inserted) code.node->value = raw;
  entries.push_back(std::move(entry));
}

const ValueType* ValueTypeTable::FindById(uint32_t id) {
  auto it = byId.Find(id);
  // Ids have gaps, so null is an ordinary answer, for example for id 2.
  return it == byId.end() ? nullptr : it->value;
}

const ValueType* ValueTypeTable::FindByCode(uint8_t code) {
  auto it = byCode.Find(static_cast<uint32_t>(code));
  return it == byCode.end() ? nullptr : it->value;
}

namespace {

struct IdCode {
  uint16_t id;
  uint8_t code;
};

// The array size is fixed by kEntryCount, so the two change together: surplus rows do not compile,
// and missing ones would be filled with zeros and registered as id 0, code 0.
constexpr IdCode kEntries[ValueTypeTable::kEntryCount] = {
    {0, 105},   {1, 49},    {3, 58},    {4, 59},    {5, 64},    {6, 65},    {7, 67},    {8, 72},    {9, 73},
    {10, 75},   {11, 77},   {12, 78},   {14, 80},   {16, 82},   {17, 83},   {18, 84},   {19, 86},   {20, 94},
    {21, 96},   {22, 99},   {23, 100},  {24, 101},  {25, 102},  {26, 103},  {28, 106},  {29, 107},  {30, 108},
    {31, 109},  {32, 110},  {33, 111},  {34, 112},  {36, 115},  {37, 116},  {38, 117},  {39, 118},  {40, 120},
    {41, 121},  {42, 122},  {43, 124},  {44, 128},  {46, 135},  {47, 137},  {48, 138},  {49, 140},  {50, 142},
    {51, 154},  {53, 161},  {55, 163},  {56, 167},  {57, 171},  {58, 174},  {59, 181},  {60, 182},  {61, 198},
    {62, 215},  {63, 222},  {64, 225},  {66, 233},  {67, 237},  {68, 238},  {69, 243},  {70, 250},  {71, 251},
    {72, 206},  {73, 74},   {74, 208},  {89, 242},  {94, 234},  {95, 240},  {96, 229},  {97, 97},   {98, 70},
    {99, 76},   {100, 169}, {101, 221}, {102, 172}, {103, 248}, {104, 228}, {105, 227}, {106, 226}, {107, 224},
    {108, 192}, {109, 210}, {110, 207}, {111, 204}, {112, 201}, {113, 202}, {114, 247}, {117, 149}, {118, 194},
    {119, 195}, {120, 197}, {121, 203}, {122, 205}, {123, 213}, {124, 178}, {125, 170}, {126, 63},  {127, 63},
    {129, 216}, {131, 152},
};

// The default value of an entry into value, and its base type.
const BaseValueType& DefaultFor(uint16_t id, TypedValue& value) {
  // Each case sets the value and returns the base type that matches its storage, so the two cannot
  // be changed separately. Id 126 gets int 0, while 127 falls to the default case and gets int -1.
  switch (id) {
    case 0:
    case 1:
    case 126: value.SetInt(0); return IntBaseType();
    case 36: value.SetString(String()); return TextBaseType();
    case 49:
    case 56:
    case 71:
    case 118: value.SetInt64(-1); return LongBaseType();
    case 110: value.SetInt64(0); return LongBaseType();
    case 50: value.SetPoint(ValuePoint{-1, 0.0f, 0.0f, 0.0f}); return CoordinateBaseType();
    default: value.SetInt(-1); return IntBaseType();
  }
}

}  // namespace

ValueTypeTable& RegisterValueTypes() {
  static ValueTypeTable table;
  // The language runs this initializer once, even when several threads arrive together, and the
  // table above is constructed before it.
  static const bool built = [] {
    for (const IdCode& row : kEntries) {
      auto entry = std::make_unique<ValueType>();
      entry->Id = row.id;
      entry->Code = row.code;
      TypedValue value;
      // DefaultFor also fills value, so this has to come before the copy into Default. Keeping the
      // address is fine because the base types are statics.
      entry->Base = &DefaultFor(row.id, value);
      entry->Default.CopyFrom(value);
      table.RegisterValueType(std::move(entry));
    }
    return true;
  }();
  (void)built;
  return table;
}

const ValueType* ValueTypeByCode(uint8_t code) { return RegisterValueTypes().FindByCode(code); }
const ValueType* ValueTypeById(uint32_t id) { return RegisterValueTypes().FindById(id); }

const AttributeKind& AttributeKindTable::Register(uint32_t code, uint8_t flag1, uint8_t flag2) {
  const auto found = byCode.FindOrInsert(code);
  // The flags passed with a repeated code are ignored and the kind already entered is returned.
  if (!found.inserted) return *found.node->value;
  entries.push_back(std::make_unique<AttributeKind>(AttributeKind{code, flag1, flag2}));
  // FindOrInsert has already made the node, so its pointer is filled in here, once the kind
  // exists.
  found.node->value = entries.back().get();
  return *entries.back();
}

const AttributeKind* AttributeKindTable::Find(uint32_t code) {
  auto it = byCode.Find(code);
  return it != byCode.end() ? it->value : nullptr;
}

AttributeKindTable& RegisterAttributeKinds() {
  static AttributeKindTable table;
  static const bool built = [] {
    struct Row {
      uint8_t code, flag1, flag2;
    };
    // Codes 3, 4 and 8 have no row, so Find answers null for them. Code 1 has only flag2 set and
    // code 7 only flag1.
    static constexpr Row kKinds[] = {{0, 1, 1}, {1, 0, 1}, {2, 1, 1}, {5, 1, 1}, {6, 1, 1}, {7, 1, 0}, {9, 1, 1}};
    for (const Row& row : kKinds) table.Register(row.code, row.flag1, row.flag2);
    return true;
  }();
  (void)built;
  return table;
}

const AttributeKind* AttributeKindByCode(uint8_t code) { return RegisterAttributeKinds().Find(code); }

}  // namespace hlx
