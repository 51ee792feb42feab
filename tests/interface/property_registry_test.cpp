// The component property registry and the deferred-change pass.
#include <gtest/gtest.h>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/ComponentPropertyRegistry.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace hlx {
namespace {

struct Variables final : RegistryVariableHost {
  bool SetVariable(int32_t kind, int32_t id, const ComponentPropertyValue& value) override {
    if (!ready) return false;
    written.emplace_back(id, value.intValue);
    return true;
  }
  bool ready = true;
  std::vector<std::pair<int32_t, int32_t>> written;
};

struct Fixture {
  test::MemoryInterfaces source;
  InterfaceSet set{&source, &CreateComponent};
  Variables variables;
  ComponentPropertyRegistry registry{&set, &variables};
  Fixture() {
    test::RecordSpec box;
    box.type = 0;
    box.height = 100;
    box.extra = test::LayerExtra(0, 120);
    test::RecordSpec text;
    text.type = 4;
    text.parent = 0;
    text.extra = test::TextExtra(1, 0, "old", 0, 0);
    source.Add(3, {box, text});
    SharedRef<Interface> loaded;
    set.Get(3, loaded);
    loaded->components[0].component->height = 100;
  }
  Component& At(int32_t index) {
    SharedRef<Component> c;
    set.GetComponent(3 << 16 | index, c);
    return *c;
  }
};

TEST(PropertyRegistry, StartedChangesApplyAtTheNextPassInCreationOrder) {
  Fixture f;
  ComponentPropertyEntry& text = f.registry.GetOrCreate(3, 3 << 16 | 1);
  f.registry.Begin(text);
  text.values[0] = ComponentPropertyValue::Text("new");
  ComponentPropertyEntry& colour = f.registry.GetOrCreate(6, 3 << 16 | 1);
  f.registry.Begin(colour);
  colour.values[0] = ComponentPropertyValue::Int(0x00FF00);
  ComponentPropertyEntry& position = f.registry.GetOrCreate(11, 3 << 16 | 1);
  f.registry.Begin(position);
  position.values[0] = ComponentPropertyValue::Int(7);
  position.values[1] = ComponentPropertyValue::Int(9);
  f.registry.ApplyAll(1000);
  auto& c = static_cast<TextComponent&>(f.At(1));
  EXPECT_EQ(c.text, "new");
  EXPECT_EQ(c.colour, 0x00FF00);
  EXPECT_EQ(c.xMode, 0);
  EXPECT_EQ(c.baseX, 7);
  EXPECT_EQ(c.y, 9);
  EXPECT_EQ(f.registry.Size(), 0u);
}

TEST(PropertyRegistry, StoppedChangesWaitUntilDue) {
  Fixture f;
  f.registry.SetKind8(false, 3 << 16 | 1, 1, 2, 3, 1000);
  const ComponentPropertyEntry* entry = f.registry.Find(8, 3 << 16 | 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->valid, 0);
  EXPECT_EQ(entry->dueTime, 1500u);
  f.registry.SetKind8(false, 3 << 16 | 1, 1, 2, 3, 1200);  // a second stop moves the due time
  EXPECT_EQ(f.registry.TimedCount(), 1u);
  f.registry.ApplyAll(1699);
  EXPECT_EQ(f.registry.Size(), 1u) << "due a millisecond later";
  f.registry.ApplyAll(1700);
  EXPECT_EQ(f.registry.Size(), 0u) << "due now: removed, changing nothing (never started)";

  ComponentPropertyEntry& scroll = f.registry.GetOrCreate(12, 3 << 16);
  f.registry.Begin(scroll);
  scroll.values[0] = ComponentPropertyValue::Int(500);
  f.registry.End(scroll, 2000);
  f.registry.Begin(scroll);  // started again within the delay: stays timed
  EXPECT_EQ(f.registry.TimedCount(), 1u);
  f.registry.ApplyAll(2100);
  EXPECT_EQ(static_cast<LayerComponent&>(f.At(0)).scrollY, 0);
  f.registry.ApplyAll(2500);
  EXPECT_EQ(static_cast<LayerComponent&>(f.At(0)).scrollY, 20) << "limited to scroll height - height";
}

TEST(PropertyRegistry, ValueOrderAndVariableBits) {
  Fixture f;
  f.registry.SetKind4(true, 5, 1, 2, 3, 0);
  const ComponentPropertyEntry* four = f.registry.Find(4, 5);
  EXPECT_EQ(four->values[0].intValue, 2);
  EXPECT_EQ(four->values[1].intValue, 1);
  EXPECT_EQ(four->values[2].intValue, 3);
  f.registry.WriteVariableBits(9, 0, 4, 6, 8);
  EXPECT_EQ(f.registry.Find(1, 9)->values[0].intValue, 0) << "8 does not fit in three bits";
  f.registry.WriteVariableBits(9, 0, 4, 6, 7);
  EXPECT_EQ(f.registry.Find(1, 9)->values[0].intValue, 7 << 4);
  f.variables.ready = false;
  f.registry.Begin(f.registry.GetOrCreate(1, 9));
  f.registry.ApplyAll(0);
  EXPECT_NE(f.registry.Find(1, 9), nullptr) << "waits for its definition";
  f.variables.ready = true;
  f.registry.ApplyAll(0);
  EXPECT_EQ(f.variables.written, (std::vector<std::pair<int32_t, int32_t>>{{9, 7 << 4}}));
}

TEST(PropertyRegistry, TheAcknowledgementIsSentOnceAConnectionTakesIt) {
  ComponentPropertyRegistry registry(nullptr, nullptr);
  registry.acknowledgement = 0x01020304;
  registry.acknowledgementFlag = 1;
  registry.ApplyAll(0);
  EXPECT_EQ(registry.acknowledgementFlag, 1) << "no sender";
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> sent;
  bool connected = false;
  registry.sendPacket = [&](int32_t opcode, const std::vector<uint8_t>& payload) {
    if (!connected) return false;
    sent.emplace_back(opcode, payload);
    return true;
  };
  registry.ApplyAll(0);
  EXPECT_EQ(registry.acknowledgementFlag, 1) << "no connection: kept for a later tick";
  connected = true;
  registry.ApplyAll(0);
  registry.ApplyAll(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 68);
  EXPECT_EQ(sent[0].second, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(registry.acknowledgementFlag, 0);
}

TEST(PropertyRegistry, VariableBitWritesStartTheEntryAndKeepValuesThatDoNotFit) {
  Fixture f;
  struct Case {
    int32_t value;
    int32_t expected;
  };
  for (const Case& c : {Case{9, 0x0000FF9F}, Case{16, 0x0000FF0F}, Case{-1, 0x0000FF0F}}) {
    Fixture g;
    g.registry.WriteVariableBits(3, 0x0000FF0F, 4, 7, c.value);
    const ComponentPropertyEntry* entry = g.registry.Find(1, 3);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->values[0].intValue, c.expected) << c.value;
    EXPECT_EQ(entry->valid, 1) << "started";
    EXPECT_EQ(g.registry.ImmediateCount(), 1u);
  }
  // The same (kind, id) twice: one entry, the sequence counter not advanced.
  ComponentPropertyEntry& first = f.registry.GetOrCreate(4, 7);
  ComponentPropertyEntry& again = f.registry.GetOrCreate(4, 7);
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(f.registry.GetOrCreate(4, 8).sequence, first.sequence + 1);
}

}  // namespace
}  // namespace hlx
