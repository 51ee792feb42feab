// The component property registry and the deferred-change pass.
#include <gtest/gtest.h>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/ComponentPropertyRegistry.h"
#include "interface/minimap/MinimapMarkers.h"
#include "scene/markers/DestinationMarker.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace hlx {
namespace {

// Drives the property registry against small in-memory interfaces and stub hosts, and checks what
// a pass writes to components, variables, a packet sender and the minimap flag. A change is
// fetched by kind and key, started with Begin or stopped with End, and waits until ApplyAll
// applies or drops it. The time is passed in as a plain number, so delays are checked to the
// millisecond without waiting. The variable host and the packet sender can refuse, and what they
// refuse must stay for a later pass.
struct Variables final : RegistryVariableHost {
  bool SetVariable(int32_t kind, int32_t id, const ComponentPropertyValue& value) override {
    if (!ready) return false;
    written.emplace_back(id, value.intValue);
    return true;
  }
  bool ready = true;
  std::vector<std::pair<int32_t, int32_t>> written;
};

// Interface 3 holds a layer at index 0 and a text inside it at index 1. The members are declared
// in order of need: set takes the address of source, and registry the addresses of set and
// variables.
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
    // The scroll limit in the timing test is 120 - 100 = 20, so it depends on this height. The
    // component can be reached here because Get has loaded the interface.
    loaded->components[0].component->height = 100;
  }
  Component& At(int32_t index) {
    SharedRef<Component> c;
    // The interface id sits above the low 16 bits and the index in them: index 1 gives 3 << 16 | 1
    // = 196609.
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
  // Passing false means a stop. With no entry for this key one is created, left not valid and due
  // 500 ms on: 1000 + 500 = 1500.
  f.registry.SetKind8(false, 3 << 16 | 1, 1, 2, 3, 1000);
  const ComponentPropertyEntry* entry = f.registry.Find(8, 3 << 16 | 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->valid, 0);
  EXPECT_EQ(entry->dueTime, 1500u);
  f.registry.SetKind8(false, 3 << 16 | 1, 1, 2, 3, 1200);  // a second stop moves the due time
  // Both stops share one entry, whose due time is now 1200 + 500 = 1700.
  EXPECT_EQ(f.registry.TimedCount(), 1u);
  f.registry.ApplyAll(1699);
  EXPECT_EQ(f.registry.Size(), 1u) << "due a millisecond later";
  f.registry.ApplyAll(1700);
  EXPECT_EQ(f.registry.Size(), 0u) << "due now: removed, changing nothing (never started)";

  ComponentPropertyEntry& scroll = f.registry.GetOrCreate(12, 3 << 16);
  f.registry.Begin(scroll);
  scroll.values[0] = ComponentPropertyValue::Int(500);
  // The stop at 2000 makes the entry due at 2500. The Begin below makes it valid again without
  // clearing that time, so the pass at 2100 leaves scrollY at 0 and the one at 2500 applies it.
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
  // SetKind4 stores its arguments 1, 2, 3 as 2, 1, 3, so the values cannot be read in argument
  // order.
  EXPECT_EQ(four->values[0].intValue, 2);
  EXPECT_EQ(four->values[1].intValue, 1);
  EXPECT_EQ(four->values[2].intValue, 3);
  f.registry.WriteVariableBits(9, 0, 4, 6, 8);
  EXPECT_EQ(f.registry.Find(1, 9)->values[0].intValue, 0) << "8 does not fit in three bits";
  // Bits 4 to 6 inclusive hold 0 to 7, so 7 fits and becomes 7 << 4 = 112.
  f.registry.WriteVariableBits(9, 0, 4, 6, 7);
  EXPECT_EQ(f.registry.Find(1, 9)->values[0].intValue, 7 << 4);
  f.variables.ready = false;
  // Fetching and starting the existing entry again keeps its stored 112, which is the value
  // written at the end.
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
  // sendPacket is still an empty std::function here, and calling one throws, so the pass has to
  // test it first.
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
  // The acknowledgement goes out high byte first: 0x01020304 becomes 1, 2, 3, 4.
  EXPECT_EQ(sent[0].second, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(registry.acknowledgementFlag, 0);
}

TEST(PropertyRegistry, VariableBitWritesStartTheEntryAndKeepValuesThatDoNotFit) {
  Fixture f;
  struct Case {
    int32_t value;
    int32_t expected;
  };
  // Bits 4 to 7 take 0 to 15. 9 << 4 = 0x90 turns 0xFF0F into 0xFF9F; 16 needs a fifth bit and -1
  // is negative, and both end as 0xFF0F, whose field is 0.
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
  // The repeated lookup used up no sequence number, so the next new entry is one above the first.
  EXPECT_EQ(f.registry.GetOrCreate(4, 8).sequence, first.sequence + 1);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// A model, a text and a sprite component in interface 4.
struct ModelFixture {
  static constexpr int32_t kModel = 4 << 16 | 1, kText = 4 << 16 | 2;
  test::MemoryInterfaces source;
  InterfaceSet set{&source, &CreateComponent};
  ComponentPropertyRegistry registry{&set, nullptr};
  ModelFixture() {
    test::RecordSpec root;
    root.type = 0;
    root.extra = test::LayerExtra(0, 0);
    test::RecordSpec model;
    model.type = 6;
    model.parent = 0;
    model.extra = test::Bytes().u16(77).u8(0).u16(32767).b;  // model 77, no view, no animation
    test::RecordSpec text;
    text.type = 4;
    text.parent = 0;
    text.extra = test::TextExtra(1, 0, "t", 0, 0);
    // The order here fixes the uids: kModel is index 1 and kText index 2.
    source.Add(4, {root, model, text});
    SharedRef<Interface> loaded;
    set.Get(4, loaded);
  }
  // T must match the record's type, 6 for the model and 4 for the text, because the cast is
  // unchecked. held keeps the component alive after the local reference goes.
  template <typename T>
  T& At(int32_t uid) {
    SharedRef<Component> c;
    set.GetComponent(uid, c);
    held.push_back(c);
    return static_cast<T&>(*c);
  }
  // A started entry as the packets write it.
  void Start(int32_t kind, int32_t key, std::vector<int32_t> values, int32_t componentUid = -1) {
    ComponentPropertyEntry& entry = registry.GetOrCreate(kind, key);
    registry.Begin(entry);
    entry.componentUid = componentUid;
    for (size_t i = 0; i < values.size(); ++i) entry.values[i] = ComponentPropertyValue::Int(values[i]);
  }
  std::vector<SharedRef<Component>> held;
};

// Every model and text kind writes the fields the table of kinds names.
TEST(PropertyRegistry, ModelViewTablesAndTextFlagKindsReachTheirComponents) {
  ModelFixture f;
  auto& model = f.At<ModelComponent>(ModelFixture::kModel);
  auto& text = f.At<TextComponent>(ModelFixture::kText);
  // Kind 8: two angles and the zoom; kind 10: the two offsets and the third angle.
  f.registry.SetKind8(true, ModelFixture::kModel, 11, 12, 300, 0);
  f.registry.SetKind10(true, ModelFixture::kModel, -5, 6, 13, 0);
  // Kind 17 in slot 3 and kind 18 in slot 1, keyed by slot * 5 | uid.
  f.Start(17, ModelFixture::kModel | 15, {3, 0x1111, 0x2222}, ModelFixture::kModel);
  // kModel | 5 is 0x40005: the index 1 disappears into the 5, so the component cannot be read back
  // from the key and componentUid has to name it.
  f.Start(18, ModelFixture::kModel | 5, {1, 40, 41}, ModelFixture::kModel);
  f.Start(21, ModelFixture::kText, {1});
  // Cleared so that the check after the pass proves the pass set it.
  model.modelDirty = false;
  f.registry.ApplyAll(0);
  EXPECT_EQ(f.registry.Size(), 0u);
  EXPECT_EQ(model.rotationX, 11);
  EXPECT_EQ(model.rotationY, 12);
  EXPECT_EQ(model.zoom, 300) << "no object shown: the zoom as given";
  EXPECT_EQ(model.offsetX, -5);
  EXPECT_EQ(model.offsetY, 6);
  EXPECT_EQ(model.rotationZ, 13);
  ASSERT_EQ(model.recolourFind.size(), 16u);
  EXPECT_EQ(model.recolourFind[3], 0x1111);
  EXPECT_EQ(model.recolourReplace[3], 0x2222);
  ASSERT_EQ(model.retextureSources.size(), 16u);
  EXPECT_EQ(model.retextureSources[1], 40);
  EXPECT_EQ(model.retextureDestinations[1], 41);
  EXPECT_TRUE(model.modelDirty);
  EXPECT_TRUE(text.extraFlag);

  // With an object shown the zoom is for a 32-unit width: the design width,
  // else the base width; slots above 15 and refused retextures change nothing.
  model.SetObject(9);
  model.designWidth = 0;
  model.baseWidth = 64;
  f.registry.SetKind8(true, ModelFixture::kModel, 1, 2, 300, 0);
  f.Start(17, ModelFixture::kModel | 80, {16, 7, 7}, ModelFixture::kModel);
  f.Start(18, ModelFixture::kModel | 10, {2, 0xFFFF, 3}, ModelFixture::kModel);
  f.registry.ApplyAll(0);
  // The base width counts while the design width is 0: 300 * 32 / 64 = 150. Once the design width
  // is 100 it wins, and 300 * 32 / 100 = 96.
  EXPECT_EQ(model.zoom, 150);
  EXPECT_EQ(model.retextureSources[2], 0);
  model.designWidth = 100;
  f.registry.SetKind8(true, ModelFixture::kModel, 1, 2, 300, 0);
  f.registry.ApplyAll(0);
  EXPECT_EQ(model.zoom, 96);
}

struct Destinations final : RegistryDestinationHost {
  MinimapMarkers* DestinationFlag() override { return &flag; }
  DestinationMarkerList* DestinationMarkers(SharedRef<SceneOwner>& out) override {
    // map is never set in these tests, so the registry gets a null map along with a real marker
    // list.
    out = map;
    return &markers;
  }
  bool LocalPlayerLevel(int32_t& level) override {
    level = 2;
    return true;
  }
  MinimapMarkers flag;
  DestinationMarkerList markers;
  SharedRef<SceneOwner> map;
};

// Kind 14: the minimap's flag takes the destination in style 1; without a
// map the markers cannot be placed, and none (-1) clears the flag.
TEST(PropertyRegistry, TheDestinationKindSetsTheMinimapFlag) {
  ComponentPropertyRegistry registry(nullptr, nullptr);
  Destinations host;
  registry.BindDestinations(&host);
  registry.SetKind14(true, 5120, 10240, 0, 0, 0, 0, 0, 0);
  // Kind 14 is filed under key 0 instead of a component uid.
  const ComponentPropertyEntry* entry = registry.Find(14, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->values[0].isRecord);
  EXPECT_EQ(entry->values[0].record.first, -1);
  registry.ApplyAll(100);
  EXPECT_EQ(host.flag.flagX, 5120);
  EXPECT_EQ(host.flag.flagZ, 10240);
  EXPECT_EQ(host.flag.flagStyle, 1);
  EXPECT_EQ(registry.Size(), 0u);
  registry.SetKind14(true, -1, -1, 0, 0, 0, 0, 0, 0);
  registry.ApplyAll(200);
  EXPECT_EQ(host.flag.flagX, -1);
  // A stop (the walk or the reached flag) applies nothing.
  registry.SetKind14(false, 0, 0, 0, 0, 0, 0, 0, 300);
  registry.ApplyAll(900);
  // The stop carried position 0, 0, so flagX still being -1 shows that it was not applied.
  EXPECT_EQ(host.flag.flagX, -1);
}

}  // namespace
}  // namespace hlx
