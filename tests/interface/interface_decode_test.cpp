// The interface file decoder against the record format as written.
#include <gtest/gtest.h>

#include "core/buffer/ByteBuffer.h"
#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/InterfaceSet.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace hlx {
namespace {

using test::Bytes;
using test::Hook;
using test::MemoryInterfaces;
using test::RecordSpec;

// Builds interface records from RecordSpec fields or raw bytes, decodes them through an
// InterfaceSet and checks the components, parent links and hooks that result. Decoded joins an
// in-memory source with the set that reads it; the set takes the source's address, so source is
// declared first. A test adds its files and then asks for the interface, and a second request for
// the same id gives the same object, so a changed record needs a new Decoded or another id. Hook
// records are also read straight from a ByteBuffer, and the last test changes components after
// decoding.
struct Decoded {
  MemoryInterfaces source;
  InterfaceSet set{&source, &CreateComponent};
  // A fatal ASSERT needs a function that returns void, so a failure is recorded here and the call
  // still returns, possibly with an empty reference.
  SharedRef<Interface> Get(int32_t id) {
    SharedRef<Interface> out;
    EXPECT_EQ(set.Get(id, out), InterfaceStatus::Ready);
    return out;
  }
};

// Parent 0xFFFF means no parent, which makes the record a root; another value is the index of the
// parent's record in the same file.
RecordSpec Layer(uint16_t parent = 0xFFFF) {
  RecordSpec r;
  r.type = 0;
  r.parent = parent;
  r.extra = test::LayerExtra(0, 0);
  return r;
}

TEST(InterfaceDecode, CommonFieldsOfAVersionedRecord) {
  Decoded d;
  RecordSpec r = Layer();
  r.named = true;
  r.name = "frame";
  r.kind = 77;
  r.x = -5;
  r.y = 7;
  // 40000 does not fit a signed 16-bit number, so it shows that widths are read unsigned, while x
  // = -5 must keep its sign.
  r.width = 40000;
  r.height = 30;
  r.modes[0] = 4;
  r.aspect[0] = 16;
  r.aspect[1] = 9;
  // Two bits at once: 1 hides the component and 2 makes it opaque to the mouse.
  r.flags = 3;
  r.opBase = "Door";
  // The low half is the number of option texts, here 1; the high half, here 2, announces the
  // cursor records.
  r.optionCounts = 0x21;
  r.options = {"  Open\t"};
  // A cursor record is an index byte and a 16-bit cursor. Index 2 gets 40 and index 0 gets 41;
  // index 1 is not named and is filled with -1, giving 41, -1, 40.
  r.cursorBytes = Bytes().u8(2).u16(40).u8(0).u16(41).b;
  r.eventMask = 0x800;
  // The 16-bit 0xFFFF is read as "none" and comes back as -1 in eventParam.
  r.target[0] = 0xFFFF;
  r.target[1] = 5;
  r.target[2] = 6;
  r.mouseOverCursor = 9;
  r.intParams = {{0x010203, -4}};
  // A text made of the single byte 1 decodes to an empty text, but the entry itself stays and is
  // still marked as a string.
  r.stringParams = {{0x000001, "\x01"}, {0x000002, "two"}};
  d.source.Add(3, {r});
  const SharedRef<Interface> i = d.Get(3);
  const Component& c = *i->components[0].component;
  EXPECT_EQ(c.name, "frame");
  EXPECT_EQ(c.kind, 77);
  EXPECT_EQ(c.Uid(), 3 << 16);
  EXPECT_EQ(c.baseX, -5);
  EXPECT_EQ(c.baseWidth, 40000);
  EXPECT_EQ(c.aspectWidth, 16);
  EXPECT_EQ(c.aspectHeight, 9);
  EXPECT_EQ(c.hidden, 1);
  EXPECT_EQ(c.mouseOpaque, 1);
  ASSERT_EQ(c.ops.size(), 1u);
  EXPECT_EQ(c.ops[0], "Open");
  EXPECT_EQ(c.opCursors, (std::vector<int32_t>{41, -1, 40}));
  EXPECT_EQ(c.eventMask, 0x800);
  EXPECT_EQ(c.eventParam, -1);
  EXPECT_EQ(c.targetValue, 5);
  EXPECT_EQ(c.mouseOverCursor, 9);
  // Int and string params share one list: one int and two strings.
  ASSERT_EQ(c.params.size(), 3u);
  EXPECT_EQ(c.FindParam(0x010203)->intValue, -4);
  EXPECT_TRUE(c.FindParam(1)->isString);
  EXPECT_EQ(c.FindParam(1)->text, "");
  EXPECT_EQ(c.FindParam(2)->text, "two");
  // The hook set is made on demand, so code that uses hooks has to test the pointer first.
  EXPECT_EQ(c.hooks, nullptr);
  EXPECT_EQ(i->roots.size(), 1u);
}

TEST(InterfaceDecode, VersionNoneSkipsCursorParamsAndHook39) {
  Decoded d;
  RecordSpec r = Layer();
  // 255 marks a record without a version; such a record lacks the fields this test expects at
  // their defaults.
  r.version = 255;
  r.flags = 2;  // the opaque bit counts only in versioned records
  r.extra = test::LayerExtra(10, 20, 0);
  r.hooks = {Hook(5, 900, {1, 2})};
  d.source.Add(1, {r});
  // The reference returned by Get is a temporary and ends with this line; the component stays
  // valid because the set in d keeps the interface.
  const Component& c = *d.Get(1)->components[0].component;
  EXPECT_EQ(c.mouseOpaque, 0);
  // Not read from the record: this is the default for no cursor, where the versioned test got its
  // 9.
  EXPECT_EQ(c.mouseOverCursor, 0xFFFF);
  EXPECT_TRUE(c.params.empty());
  ASSERT_NE(c.hooks, nullptr);
  const ComponentHook* hook = c.hooks->Find(5);
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook->scriptId, 900);
  ASSERT_EQ(hook->arguments.size(), 2u);
  EXPECT_EQ(hook->arguments[1].intValue, 2);
  EXPECT_EQ(static_cast<const LayerComponent&>(c).scrollHeight, 20);
}

TEST(InterfaceDecode, OldLayerByteSetsOpaque) {
  Decoded d;
  RecordSpec r = Layer();
  r.version = 255;
  // The last argument is a byte of the layer's own data in a record without a version. It sets the
  // opaque state there, since the flag bit is ignored in such records.
  r.extra = test::LayerExtra(0, 0, 1);
  d.source.Add(1, {r});
  EXPECT_EQ(d.Get(1)->components[0].component->mouseOpaque, 1);
}

TEST(InterfaceDecode, KeyBindingRecords) {
  Decoded d;
  RecordSpec r = Layer();
  // S=0x1F T=0xFF: slot index 0, interval -1; then slot 3 twice, the last interval wins.
  r.keyRecords = {0x1F, 0xFF, 65, 0xFE, 0x30, 0x05, 66, 0, 0x30, 0x07, 67, 8};
  // Slot 2 with interval 1, but key code and modifier are both 0.
  RecordSpec zeroKeys = Layer();
  zeroKeys.keyRecords = {0x20, 0x01, 0, 0};
  d.source.Add(1, {r, zeroKeys});
  const auto i = d.Get(1);
  const KeyBindingRecord* k = i->components[0].component->keyBindings.get();
  ASSERT_NE(k, nullptr);
  // The bytes 0x1F 0xFF split into slot 1, stored at index 0, and the twelve bits 0xFFF, which
  // read as a signed number are -1. The key 65 follows, and the modifier byte 0xFE is signed too,
  // so it becomes -2.
  EXPECT_EQ(k->slots[0].repeatInterval, -1);
  EXPECT_EQ(k->slots[0].keys, std::vector<int32_t>{65});
  EXPECT_EQ(k->slots[0].modifiers, std::vector<int32_t>{-2});
  // A repeated slot adds its key to the list, but its interval replaces the older one: 5 from the
  // first record gives way to 7.
  EXPECT_EQ(k->slots[2].keys, (std::vector<int32_t>{66, 67}));
  EXPECT_EQ(k->slots[2].repeatInterval, 7);
  EXPECT_EQ(i->components[1].component->keyBindings, nullptr) << "all key codes 0 install nothing";
}

TEST(InterfaceDecode, OptionCountsAndCursors) {
  struct Case {
    uint8_t counts;
    std::vector<std::string> options;
    std::vector<uint8_t> cursors;
    std::vector<std::string> wantOps;
    std::vector<int32_t> wantCursors;
  };
  // In the first row index 1 gets cursor 7 and index 0 gets cursor 8, so the list reads 8, 7: the
  // index decides the place, not the order in the file. The second row has cursors without
  // options. In the third an option of blanks alone becomes an empty text but keeps its place, so
  // "b" remains the second option.
  const Case cases[] = {
      {0x21, {"a"}, {1, 0, 7, 0, 0, 8}, {"a"}, {8, 7}},
      {0x30, {}, {0, 0, 3, 1, 0, 4}, {}, {3, 4}},
      {0x02, {" \t ", "\tb "}, {}, {"", "b"}, {}},
  };
  for (const Case& c : cases) {
    // A new set for every row, because the rows reuse interface id 1 and a set would hand back the
    // first decoded one.
    Decoded d;
    RecordSpec r = Layer();
    r.optionCounts = c.counts;
    r.options = c.options;
    r.cursorBytes = c.cursors;
    // Stands behind the options and cursors, so it comes out right only if the decoder consumed
    // exactly their bytes.
    r.opText = "after";
    d.source.Add(1, {r});
    const Component& got = *d.Get(1)->components[0].component;
    EXPECT_EQ(got.ops, c.wantOps) << int(c.counts);
    EXPECT_EQ(got.opCursors, c.wantCursors) << int(c.counts);
    EXPECT_EQ(got.eventOpText, "after") << int(c.counts);
  }
}

TEST(InterfaceDecode, EventMaskWithoutTargetBlock) {
  Decoded d;
  RecordSpec r = Layer();
  r.eventMask = 0;
  d.source.Add(1, {r});
  const Component& c = *d.Get(1)->components[0].component;
  EXPECT_EQ(c.eventMask, 0);
  // With a zero mask the default -1 stays, the same value that an explicit 0xFFFF gives in a
  // record with a target.
  EXPECT_EQ(c.eventParam, -1);
}

TEST(InterfaceDecode, ChildrenInFileOrderAfterTheWholeGroup) {
  Decoded d;
  // Record 0 names record 2 as its parent, which has not been decoded at that point. Links can
  // therefore be made only once the whole group is read, and they follow record order: 0, 1, 3.
  RecordSpec child = Layer(2);
  RecordSpec rect;
  rect.type = 3;
  rect.parent = 2;
  rect.extra = test::RectangleExtra(0xFF0000, true, 0);
  d.source.Add(4, {child, rect, Layer(), Layer(2)});
  const auto i = d.Get(4);
  const auto& parent = static_cast<const LayerComponent&>(*i->components[2].component);
  ASSERT_EQ(parent.listA.size(), 3u);
  EXPECT_EQ(parent.listA[0].component->componentIndex, 0);
  EXPECT_EQ(parent.listA[1].component->componentIndex, 1);
  EXPECT_EQ(parent.listA[2].component->componentIndex, 3);
  // Record 2 alone has no parent, so it is the single root; a linked child must not appear among
  // the roots as well.
  ASSERT_EQ(i->roots.size(), 1u);
  EXPECT_EQ(i->roots[0].component->componentIndex, 2);
}

TEST(InterfaceDecode, HooksArgumentsAndTriggerLists) {
  Decoded d;
  RecordSpec r = Layer();
  test::HookSpec h = Hook(38, 1234, {static_cast<int32_t>(0x80000003)});
  // The text argument is written by hand: type byte 1, the characters, then a closing 0.
  h.arguments.push_back(1);
  for (char ch : std::string("event_opbase")) h.arguments.push_back(static_cast<uint8_t>(ch));
  h.arguments.push_back(0);
  h.arguments.push_back(9);  // an unknown type: an empty argument
  // Two arguments were added to the one from Hook, the text and the unknown type, so the count
  // becomes 3. The closing 0 belongs to the text and is not an argument.
  h.argumentCount += 2;
  r.hooks = {h, Hook(18, 5)};
  // The lists are told apart by position, so the empty ones in between must be written for {1} to
  // land at index 4.
  r.triggerLists = {{7, 8}, {}, {}, {}, {1}};
  RecordSpec noHook = Layer();
  noHook.triggerLists = {{1, 2, 3}, {}, {}, {}, {}};
  d.source.Add(1, {r, noHook});
  const auto i = d.Get(1);
  const ComponentHooks& hooks = *i->components[0].component->hooks;
  const ComponentHook* hook = hooks.Find(38);
  ASSERT_NE(hook, nullptr);
  ASSERT_EQ(hook->arguments.size(), 3u);
  EXPECT_EQ(hook->arguments[1].text, "event_opbase");
  EXPECT_EQ(hook->arguments[2].type, HookArgument::Type::Empty);
  EXPECT_EQ(hooks.triggerLists[0], (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(hooks.triggerLists[4], std::vector<int32_t>{1});
  EXPECT_EQ(i->components[1].component->hooks, nullptr) << "trigger lists alone make no hook set";
}

// One hook record read on its own: what it stores, what it consumes, and
// the records that store nothing.
TEST(ComponentHooks, ReadHookRecords) {
  // Answer and whether a hook was stored; bytes consumed (0: not checked).
  struct Case {
    const char* name;
    Bytes record;
    int32_t kind;
    bool answer, stored;
    uint64_t consumed;
  };
  // The count byte includes the script. A count of 0 ends the record after one byte and leaves the
  // 7 unread. Count 1 is 1 + 1 + 4 = 6 bytes, and the type byte 3 before the script does not
  // matter. The cut record promises an argument of four bytes but has two, so nothing is stored.
  // Kind 64 has no bit in the 64-bit mask: its bytes are consumed and the answer is true, so
  // reading can go on, yet nothing is kept.
  const Case cases[] = {
      {"no hook", Bytes().u8(0).u8(7), 4, false, false, 1},
      {"script only", Bytes().u8(1).u8(3).u32(0x1234), 4, true, true, 6},
      {"cut record", Bytes().u8(2).u8(0).u32(1).u8(0).u16(0), 4, false, false, 0},
      {"kind outside the mask", Bytes().u8(1).u8(0).u32(9), 64, true, false, 6},
  };
  for (const Case& c : cases) {
    ByteBuffer buffer;
    buffer.Resize(c.record.b.size());
    buffer.WriteBytes(c.record.b.data(), c.record.b.size());
    // Back to the start, since ReadHook reads from the buffer's current position.
    buffer.SetPosition(0);
    ComponentHooks hooks;
    EXPECT_EQ(ComponentHooks::ReadHook(c.kind, hooks, buffer), c.answer) << c.name;
    if (c.consumed != 0) { EXPECT_EQ(buffer.Position(), c.consumed) << c.name; }
    EXPECT_EQ(!hooks.entries.empty(), c.stored) << c.name;
  }

  // Arguments in order (an unknown type consumes its byte only), a removed
  // script (-2) kept with its bit clear, and a second record of a kind
  // replacing the first; entries stay in kind order.
  ComponentHooks hooks;
  // The first count, 4, is the script 0x1234 plus three arguments: the int 5, the text "hi" and
  // the unknown type 2. The second record's script 0xFFFFFFFE is -2 as a signed number. The third
  // is script 7 with argument 8, and the last holds script 9 alone.
  const std::vector<uint8_t> file = Bytes()
                                        .u8(4).u8(0).u32(0x1234).u8(0).u32(5).u8(1).str("hi").u8(2)
                                        .u8(1).u8(0).u32(0xFFFFFFFEu)
                                        .u8(2).u8(0).u32(7).u8(0).u32(8)
                                        .u8(1).u8(0).u32(9)
                                        .b;
  ByteBuffer buffer;
  buffer.Resize(file.size());
  buffer.WriteBytes(file.data(), file.size());
  buffer.SetPosition(0);
  // A record does not name its kind; the caller supplies it, so the calls must follow the order of
  // the bytes. 36 comes before 4 and 6 here to show that entries are sorted on insertion.
  for (int32_t kind : {36, 4, 6}) ASSERT_TRUE(ComponentHooks::ReadHook(kind, hooks, buffer)) << kind;
  const ComponentHook* first = hooks.Find(36);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->scriptId, 0x1234);
  ASSERT_EQ(first->arguments.size(), 3u);
  EXPECT_EQ(first->arguments[0].intValue, 5);
  EXPECT_EQ(first->arguments[1].text, "hi");
  EXPECT_EQ(first->arguments[2].type, HookArgument::Type::Empty);
  // Replaces the entry that first points to, so first is not used after this line and the hook is
  // looked up again.
  ASSERT_TRUE(ComponentHooks::ReadHook(36, hooks, buffer));
  EXPECT_EQ(buffer.Position(), file.size());
  // The mask and the entries differ on purpose: kind 4 was removed, so its bit is clear, but its
  // entry is still in the list below. Whether a hook exists must be asked through Find or the
  // mask, not by the presence of an entry.
  EXPECT_EQ(hooks.kindMask, uint64_t{1} << 36 | uint64_t{1} << 6);
  std::vector<int32_t> order;
  for (const ComponentHook& h : hooks.entries) order.push_back(h.kind);
  EXPECT_EQ(order, (std::vector<int32_t>{4, 6, 36}));
  EXPECT_EQ(hooks.Find(4), nullptr) << "a removed hook is not found";
  const ComponentHook* six = hooks.Find(6);
  ASSERT_NE(six, nullptr);
  ASSERT_EQ(six->arguments.size(), 1u);
  EXPECT_EQ(six->arguments[0].intValue, 8);
  const ComponentHook* replaced = hooks.Find(36);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->scriptId, 9);
  EXPECT_TRUE(replaced->arguments.empty());
}

TEST(InterfaceDecode, TypeSpecificFields) {
  Decoded d;
  RecordSpec rect;
  rect.type = 3;
  // The last argument is a transparency, the reverse of alpha: 0 becomes alpha 255 and 255 becomes
  // 0. The same turn gives 255 - 100 = 155 for the newer text and 255 - 55 = 200 for the sprite.
  rect.extra = test::RectangleExtra(0x123456, true, 0);
  RecordSpec clear = rect;
  clear.extra = test::RectangleExtra(0x123456, false, 255);
  RecordSpec line;
  line.type = 9;
  line.extra = test::LineExtra(3, 0x00FF00, true);
  RecordSpec oldText;
  oldText.type = 4;
  oldText.version = 255;
  // The version is given to the record and again to its extra data; the two must agree, because
  // the layout of the text fields depends on it.
  oldText.extra = test::TextExtra(255, 2, "hi", 0xFFFFFF, 0);
  RecordSpec newText;
  newText.type = 4;
  newText.version = 2;
  newText.extra = test::TextExtra(2, 2, "there", 0xFF, 100, 3);
  RecordSpec sprite;
  sprite.type = 5;
  sprite.version = 3;
  sprite.extra = Bytes().u32(77).u16(90).u8(3).u8(55).u8(1).u32(0x10).u8(1).u8(0).u32(0xABCDEF).u8(1).b;
  RecordSpec model;
  model.type = 6;
  model.modes[0] = 1;
  // The 16-bit 32767 means no animation and comes back as -1.
  model.extra = Bytes().u16(300).u8(0).u16(32767).u16(64).b;
  d.source.Add(9, {rect, clear, line, oldText, newText, sprite, model});
  const auto i = d.Get(9);
  auto at = [&](int n) { return i->components[n].component.get(); };
  // Stops the test if a record made no component, since the casts below go through these pointers
  // without a check. The casts also rely on the type number having chosen the class.
  ASSERT_TRUE(at(0) && at(1) && at(2) && at(3) && at(4) && at(5) && at(6));
  EXPECT_EQ(at(0)->alpha, 255);
  EXPECT_TRUE(static_cast<RectangleComponent*>(at(0))->filled);
  // The colour moves up by eight bits and alpha fills the low byte: 0x123456 with 255 gives
  // 0x123456FF.
  EXPECT_EQ(at(0)->Rgba(), 0x123456FFu);
  EXPECT_EQ(at(1)->alpha, 0);
  EXPECT_TRUE(static_cast<LineComponent*>(at(2))->rising);
  EXPECT_EQ(static_cast<LineComponent*>(at(2))->thickness, 3);
  EXPECT_EQ(static_cast<TextComponent*>(at(3))->text, "hi");
  EXPECT_EQ(static_cast<TextComponent*>(at(4))->text, "there");
  EXPECT_EQ(static_cast<TextComponent*>(at(4))->maxLines, 3);
  EXPECT_EQ(at(4)->alpha, 155);
  auto* s = static_cast<SpriteComponent*>(at(5));
  EXPECT_EQ(s->spriteId, 77);
  EXPECT_TRUE(s->tiled && s->textureVariant && s->flipVertical && !s->flipHorizontal && s->deferredObject);
  EXPECT_EQ(s->alpha, 200);
  auto* m = static_cast<ModelComponent*>(at(6));
  EXPECT_EQ(m->modelId, 300);
  EXPECT_EQ(m->animationId, -1);
  EXPECT_EQ(m->designWidth, 64);
}

TEST(InterfaceDecode, BadRecordsLeaveHoles) {
  Decoded d;
  RecordSpec none;
  none.type = 7;  // makes no component
  RecordSpec ok = Layer();
  std::vector<uint8_t> cut = ok.Encode();
  // Three bytes short, so decoding runs out near the end of an otherwise good record.
  cut.resize(cut.size() - 3);
  // Raw files are stored directly, since Add takes specs and could not express an empty or cut
  // file. A bad record leaves an empty entry instead of being removed, so the good one keeps index
  // 3 and uids stay true to the file.
  d.source.files[5] = {none.Encode(), {}, cut, ok.Encode()};
  const auto i = d.Get(5);
  ASSERT_EQ(i->components.size(), 4u);
  EXPECT_FALSE(i->components[0].component);
  EXPECT_FALSE(i->components[1].component);
  EXPECT_FALSE(i->components[2].component);
  EXPECT_TRUE(i->components[3].component);
  SharedRef<Component> out;
  // Ready says that the interface is loaded, not that the component exists. A caller has to test
  // the reference as well, for a hole as for an index past the end.
  EXPECT_EQ(d.set.GetComponent(5 << 16 | 1, out), InterfaceStatus::Ready);
  EXPECT_FALSE(out);
  EXPECT_EQ(d.set.GetComponent(5 << 16 | 900, out), InterfaceStatus::Ready) << "beyond the table";
  EXPECT_FALSE(out);
}

TEST(InterfaceDecode, ParentLoopsAreNotLinked) {
  Decoded d;
  d.source.Add(2, {Layer(1), Layer(0), Layer(2)});
  const auto i = d.Get(2);
  size_t links = 0;
  // The cast holds because the three records are layers and decoded without holes. Every link
  // would add an entry to some parent's listA, so a sum of 0 proves that none was made.
  for (const ChildEntry& e : i->components) links += static_cast<const LayerComponent&>(*e.component).listA.size();
  EXPECT_EQ(links, 0u) << "0 and 1 name each other and 2 names itself: no loop is linked";
}

TEST(InterfaceSetLookups, StatusesAndChildren) {
  Decoded d;
  RecordSpec rect;
  rect.type = 3;
  rect.extra = test::RectangleExtra(0, false, 0);
  d.source.Add(6, {Layer(), rect});
  SharedRef<Component> out;
  // Must come first: the next line can show that nothing was loaded only while no other lookup has
  // asked for interface 6.
  EXPECT_EQ(d.set.GetComponent(-1, out), InterfaceStatus::Failed);
  EXPECT_FALSE(d.set.IsLoaded(6)) << "uid -1 decodes nothing";
  // An interface without files is Failed, in contrast to a missing component inside a loaded one,
  // which is Ready with an empty reference.
  EXPECT_EQ(d.set.GetComponent(7 << 16, out), InterfaceStatus::Failed) << "no files";
  EXPECT_EQ(d.set.GetChild(6 << 16 | 1, 0, out), InterfaceStatus::Failed) << "a rectangle has no children";
  EXPECT_EQ(d.set.GetChild(6 << 16, 0, out), InterfaceStatus::Failed) << "no run-time children";
  SharedRef<Interface> first;
  SharedRef<Interface> again;
  d.set.Get(6, first);
  d.set.Get(6, again);
  EXPECT_EQ(first.get(), again.get()) << "decoded once";
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(ComponentTables, HiddenStateRetextureAndChildRemoval) {
  Decoded d;
  d.source.Add(2, {Layer(), Layer(0)});
  const auto i = d.Get(2);
  // Child index -1 means the component itself. The hidden state is kept in two entries, the
  // interface's own table and the parent's child list, and both must change together or the two
  // would disagree about what is shown.
  i->SetComponentHidden(1, -1, 1);
  EXPECT_EQ(i->components[1].hidden, 1);
  EXPECT_EQ(static_cast<LayerComponent&>(*i->components[0].component).listA[0].hidden, 1);

  ModelComponent model(nullptr, 0);
  // Refused inputs: slot 16 lies past the end, and 0xFFFF as the source value is the mark for an
  // unused one. Slot 3 with source 5 is accepted below.
  EXPECT_FALSE(model.SetRetexture(16, 1, 2));
  EXPECT_FALSE(model.SetRetexture(0, 0xFFFF, 2));
  EXPECT_TRUE(model.SetRetexture(3, 5, -1));
  EXPECT_EQ(model.retextureDestinations[3], 0xFFFF) << "-1 is stored as 0xFFFF";

  auto& layer = static_cast<LayerComponent&>(*i->components[0].component);
  // listC is filled by hand here, with childIndex equal to the position in the list, the way
  // DeleteChildAt addresses it.
  for (int32_t n = 0; n < 3; ++n) {
    auto child = CreateComponent(nullptr, 3, 0);
    child->childIndex = static_cast<uint16_t>(n);
    layer.listC.push_back({0, child});
  }
  layer.DeleteChildAt(3);  // beyond the three slots: nothing
  EXPECT_TRUE(layer.listC[2].component);
  // The slot is emptied and marked hidden but not erased, so the child behind it keeps index 2.
  // Code that walks listC must expect empty entries.
  layer.DeleteChildAt(1);
  EXPECT_FALSE(layer.listC[1].component);
  EXPECT_EQ(layer.listC[1].hidden, 1);
}

}  // namespace
}  // namespace hlx
