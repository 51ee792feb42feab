// The component instructions, run as assembled scripts on the script machine
// against the components of a decoded interface: each case through its
// active form (after SelectComponent) and its uid form.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <map>

#include "interface/HookScripts.h"
#include "tests/interface/ComponentOperationsTestSupport.h"
#include "tests/support/DiagnosticCapture.h"

namespace hlx::test {
namespace {

// Runs table rows and longer scripts against a ComponentWorld, then compares the values they push,
// the component state and the registry records they end. A row goes through RunCases, which builds
// an active-form script and a uid-form script from the same operands and gives each its own world.
// Tests that need several steps or a particular order build their scripts from Push, Select and Op
// and run them on a world directly. Expected numbers rest on the world's starting layout, such as
// component 1 at 10, 20 with size 50 x 40 in a parent of 300 x 200, so a change to that layout
// moves many of them.
struct Case {
  const char* op;  // the active form; the uid form is the same name + "ByUid" unless given
  // Index within the world's interface; Uid turns it into the operand of both forms.
  int32_t index;
  // Pushed in the order listed, so the last value is nearest the top of the stack. The uid form
  // pushes the uid after these.
  std::vector<int32_t> ints;
  std::vector<std::string> strings;
  // The complete integer result, not a subset: an empty list asserts that the instruction pushes
  // nothing, which is how setters are held to leaving the stack clean.
  std::vector<int32_t> pushedInts;
  std::vector<std::string> pushedStrings;
  // Runs after the pushed values have been compared. With nullptr the row still asserts the status
  // and both result lists.
  std::function<void(ComponentWorld&)> check;
  // Changes the fresh world before the script runs. Setups often store a value that differs from
  // the expected one, so that a check cannot pass on the starting state.
  std::function<void(ComponentWorld&)> setup = nullptr;
  // Full name of the uid form, for a pair whose names do not follow the suffix rule, as with
  // GetTextFontAt1464 and GetTextFontAt1422.
  const char* uidOp = nullptr;
};

// Runs every case through both forms, each on a fresh world. The scripts
// of all cases are assembled in one go.
void RunCases(const std::vector<Case>& cases) {
  // One source text holds two scripts a case, numbered upwards from 2000: case 0 gets 2000 and
  // 2001, case 1 gets 2002 and 2003.
  std::string source;
  uint32_t id = 2000;
  for (const Case& c : cases) {
    // The active form takes its component from the selection, so Select comes first and the
    // operands follow with no uid among them.
    source += ComponentWorld::ScriptSource(id++, Select(Uid(c.index)) + Push(c.ints, c.strings) + Op(c.op));
    source += ComponentWorld::ScriptSource(
        id++, Push(c.ints, c.strings) + Push({Uid(c.index)}) + Op(c.uidOp != nullptr ? c.uidOp : std::string(c.op) + "ByUid"));
  }
  const std::map<uint32_t, std::vector<uint8_t>> files = Assemble(source);
  // Checks that no script was lost or merged before the loop below looks files up by number with
  // at(), which throws on an absent key.
  ASSERT_EQ(files.size(), 2 * cases.size());
  // The second pass must count exactly as the first did, active form before uid form, or a case
  // would run another case's script.
  id = 2000;
  for (const Case& c : cases) {
    for (bool byUid : {false, true}) {
      // A new world for each form keeps the first form's effects from satisfying the second form's
      // checks.
      ComponentWorld w;
      // Must come before RunFile, since several setups supply state that the instruction itself
      // reads.
      if (c.setup) c.setup(w);
      // Names the instruction and the form in any failure below, including those raised inside the
      // row's check.
      SCOPED_TRACE(std::string(c.op) + (byUid ? " by uid" : " on the active component"));
      // A failed ASSERT returns from RunCases, so the later rows of that table are not run.
      ASSERT_EQ(w.RunFile(files.at(id++)), ScriptStatus::Continue) << w.machine.LastReport();
      EXPECT_EQ(w.Ints(), c.pushedInts);
      EXPECT_EQ(w.Strings(), c.pushedStrings);
      if (c.check) c.check(w);
    }
  }
}

TEST(ComponentOperations, PositionSizeAndScrolling) {
  // Some rows aim at a component of another type, such as scrolling component 2, a text. They
  // expect the script to continue and a getter to push its neutral value, 0 for a scroll position.
  // The container of component 0, which has none, reads -1.
  RunCases({
      {"SetComponentPosition", 1, {5, 6, 9, -3}, {}, {}, {}, [](ComponentWorld& w) {
         Component& c = w.At(1);
         // The operands are x, y, x mode and y mode. Modes are held to 0..5, so 9 becomes 5 and -3
         // becomes 0.
         EXPECT_EQ(c.xMode, 5);
         EXPECT_EQ(c.yMode, 0);
         // Mode 5 measures a fraction of the parent in 16384ths from the far edge: 300 * 5 >> 14
         // is 0, which leaves 300 - 50 = 250.
         EXPECT_EQ(c.x, 300 - 50 - ((300 * 5) >> 14)) << "laid out at once";
         EXPECT_EQ(c.y, 6);
         EXPECT_TRUE(w.Ended(11, Uid(1)));
       }},
      {"SetComponentPosition", 1, {0, 0, 1, 0}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).x, (300 - 50) / 2); }},
      {"SetComponentSize", 1, {8192, 10, 2, 0}, {}, {}, {}, [](ComponentWorld& w) {
         // Width mode 2 reads the operand as 16384ths of the parent's width: 300 * 8192 >> 14 =
         // 150. The height is in mode 0, so its 10 is taken as it stands.
         EXPECT_EQ(w.At(1).width, 150);
         EXPECT_EQ(w.At(1).height, 10);
         EXPECT_EQ(w.registry->Size(), 0u) << "sizes end no record";
       }},
      {"SetComponentSize", 1, {10, 10, 9, -1}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_EQ(w.At(1).widthMode, 4) << "clamped to 0..4";
         EXPECT_EQ(w.At(1).heightMode, 0);
       }},
      {"SetComponentAspectRatio", 1, {3, 2}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_EQ(w.At(1).aspectWidth, 3);
         EXPECT_EQ(w.At(1).aspectHeight, 2);
       }},
      // Any 32-bit size, position or aspect a script sets lays out to the
      // nearest 32-bit length: the sums and products are not wrapped.
      {"SetComponentSize", 1, {0, INT_MAX, 4, 0}, {}, {}, {}, [](ComponentWorld& w) {
         // Mode 0 keeps the height as given, and width mode 4 derives the width from it through
         // the aspect. The product here is far beyond 32 bits and must stop at INT_MAX.
         EXPECT_EQ(w.At(1).height, INT_MAX);
         EXPECT_EQ(w.At(1).width, INT_MAX) << "the height times an aspect of the largest width to 1";
       },
       [](ComponentWorld& w) {
         // This aspect multiplies the height by INT_MAX, which forces the product past the 32-bit
         // range.
         w.At(1).aspectWidth = INT_MAX;
         w.At(1).aspectHeight = 1;
       }},
      {"SetComponentSize", 1, {INT_MIN, 10, 1, 0}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).width, INT_MAX) << "the parent's width less the least base"; }},
      {"SetComponentPosition", 1, {INT_MIN, INT_MAX, 2, 4}, {}, {}, {}, [](ComponentWorld& w) {
         // Mode 2 measures from the far edge: 300 - 50 - INT_MIN exceeds the 32-bit range and is
         // held at INT_MAX.
         EXPECT_EQ(w.At(1).x, INT_MAX);
         // Mode 4 adds a fraction to the centred position: 80 + (200 * 2147483647 >> 14) = 80 +
         // 26214399 = 26214479. The product needs 64 bits although the result fits in 32.
         EXPECT_EQ(w.At(1).y, (200 - 40) / 2 + static_cast<int32_t>((int64_t{200} * INT_MAX) >> 14));
       }},
      {"SetComponentExtendToWindowEdges", 1, {1}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_EQ(w.At(1).extendToWindowEdges, 1);
         EXPECT_EQ(w.At(1).x, 10) << "no re-layout until the next one";
         // The setter stores only the flag, so the new geometry has to be asked for before the
         // margins show up in it.
         w.manager->UpdateComponentGeometry(w.At(1), false);
         EXPECT_EQ(w.At(1).x, 10 + 3);
         EXPECT_EQ(w.At(1).y, 20 + 4);
         // The width gives up the margins at both sides, 50 - 3 - 5 = 42, and the height those
         // above and below, 40 - 4 - 6 = 30.
         EXPECT_EQ(w.At(1).width, 50 - 3 - 5);
         EXPECT_EQ(w.At(1).height, 40 - 4 - 6);
       },
       [](ComponentWorld& w) {
         // In the order left, top, right, bottom. Four different values let the assertions show
         // which margin went to which side.
         const int32_t margins[4] = {3, 4, 5, 6};
         std::copy(margins, margins + 4, w.host.margins);
       }},
      {"SetLayerScrollSize", 6, {0, 500}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.As<LayerComponent>(6).scrollHeight, 500); }},
      {"SetLayerScrollPosition", 6, {-10, 500}, {}, {}, {}, [](ComponentWorld& w) {
         // Both operands are held to the scrollable range: -10 rises to 0, and 500 drops to 200,
         // the furthest position that a scroll height of 300 allows here.
         EXPECT_EQ(w.As<LayerComponent>(6).scrollX, 0);
         EXPECT_EQ(w.As<LayerComponent>(6).scrollY, 200);
         EXPECT_TRUE(w.Ended(12, Uid(6)));
       }},
      {"SetLayerScrollPosition", 2, {5, 5}, {}, {}, {}, nullptr},
      {"SetLayerScrollPosition", 6, {INT_MAX, 7}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_EQ(w.As<LayerComponent>(6).scrollX, INT_MAX) << "content of the largest width over a least width";
         EXPECT_EQ(w.As<LayerComponent>(6).scrollY, 7);
       },
       [](ComponentWorld& w) {
         // The largest scroll width less the least width overflows 32 bits. If that limit wrapped
         // round, the requested INT_MAX would be cut down instead of kept.
         w.As<LayerComponent>(6).scrollWidth = INT_MAX;
         w.At(6).width = INT_MIN;
       }},
      {"GetComponentX", 1, {}, {}, {10}, {}, nullptr},
      {"GetComponentY", 1, {}, {}, {20}, {}, nullptr},
      {"GetComponentWidth", 1, {}, {}, {50}, {}, nullptr},
      {"GetComponentHeight", 1, {}, {}, {40}, {}, nullptr},
      {"GetLayerScrollHeight", 6, {}, {}, {300}, {}, nullptr},
      {"GetLayerScrollWidth", 6, {}, {}, {0}, {}, nullptr},
      {"GetLayerScrollY", 2, {}, {}, {0}, {}, nullptr},
      {"GetLayerScrollX", 2, {}, {}, {0}, {}, nullptr},
      {"GetComponentContainer", 7, {}, {}, {Uid(6)}, {}, nullptr},
      {"GetComponentContainer", 0, {}, {}, {-1}, {}, nullptr},
  });
}

// Reads the child's width within the same script, so a layout put off until after the script would
// be caught.
TEST(ComponentOperations, ASizeSetterOnALayerLaysOutItsChildrenAtOnce) {
  ComponentWorld w;
  // Child 7 gets mode 1 with a base of 0 on both axes, so it fills its parent. Its width reads
  // 100, and once layer 6 is resized to 150 x 100 it reads 150 without any instruction on the
  // child in between.
  const std::string script = Push({0, 0, 1, 1, Uid(7)}) + Op("SetComponentSizeByUid") + Push({Uid(7)}) +
                             Op("GetComponentWidthByUid") + Push({150, 100, 0, 0, Uid(6)}) +
                             Op("SetComponentSizeByUid") + Push({Uid(7)}) + Op("GetComponentWidthByUid");
  ASSERT_EQ(w.Run(script), ScriptStatus::Continue) << w.machine.LastReport();
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{100, 150}));
  EXPECT_EQ(w.At(7).height, 300) << "against the layer's scroll height";
}

TEST(ComponentOperations, ColourTransparencyRectanglesAndLines) {
  // Transparency is the inverse of the low byte: 300 & 255 = 44 gives alpha 255 - 44 = 211, -1
  // gives 255 and so alpha 0, and the getter turns 211 back into 44. A filled operand of 2 reads
  // as false, so a nonzero value is not enough to set that flag.
  RunCases({
      {"SetComponentColour", 0, {0xABCDEF}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_EQ(w.At(0).colour, 0xABCDEF);
         EXPECT_TRUE(w.Ended(6, Uid(0))) << "a layer keeps the colour and ends the record";
       }},
      {"GetComponentColour", 1, {}, {}, {0x112233}, {}, nullptr},
      {"SetComponentTransparency", 1, {300}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).alpha, 211); }},
      {"SetComponentTransparency", 1, {-1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).alpha, 0); }},
      {"GetComponentTransparency", 1, {}, {}, {44}, {}, nullptr, [](ComponentWorld& w) { w.At(1).alpha = 211; }},
      {"SetRectangleFilled", 1, {2}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_FALSE(w.As<RectangleComponent>(1).filled); }},
      {"SetLineWidth", 2, {5}, {}, {}, {}, nullptr},
      {"SetLineWidth", 5, {4}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.As<LineComponent>(5).thickness, 4); }},
      {"SetLineMirrored", 5, {1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_TRUE(w.As<LineComponent>(5).rising); }},
  });
}

TEST(ComponentOperations, Texts) {
  // Getters on components of another type push neutral values: an empty text for sprite 3 and font
  // -1 for model 4. The character position pushes two values even on a component that is no text,
  // so that scripts find the stack at the same height in either case.
  RunCases({
      {"SetComponentText", 2, {}, {"bye"}, {}, {}, [](ComponentWorld& w) {
         // On a text the setter also ends the record of kind 3. The same instruction on sprite 3
         // must leave that record alone, as the next row checks.
         EXPECT_EQ(w.As<TextComponent>(2).text, "bye");
         EXPECT_TRUE(w.Ended(3, Uid(2)));
       }},
      {"SetComponentText", 3, {}, {"bye"}, {}, {}, [](ComponentWorld& w) { EXPECT_FALSE(w.Ended(3, Uid(3))); }},
      {"GetComponentText", 2, {}, {}, {}, {"hello"}, nullptr},
      {"GetComponentText", 3, {}, {}, {}, {""}, nullptr},
      {"SetTextFont", 2, {9}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_EQ(w.As<TextComponent>(2).fontId, 9);
         EXPECT_TRUE(w.Ended(15, Uid(2)));
       }},
      {"GetTextFont", 2, {}, {}, {3}, {}, nullptr},
      {"GetTextFontAt1464", 2, {}, {}, {3}, {}, nullptr, nullptr, "GetTextFontAt1422"},
      {"GetTextFont", 4, {}, {}, {-1}, {}, nullptr},
      {"SetTextLayout", 2, {257, 1, 12}, {}, {}, {}, [](ComponentWorld& w) {
         auto& t = w.As<TextComponent>(2);
         // The operands are horizontal alignment, vertical alignment and line height. Only the low
         // byte of an alignment is stored: 257 & 255 = 1.
         EXPECT_EQ(t.horizontalAlign, 1);
         EXPECT_EQ(t.verticalAlign, 1);
         EXPECT_EQ(t.lineHeight, 12);
       }},
      {"SetTextShadow", 2, {1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_TRUE(w.As<TextComponent>(2).shadow); }},
      {"SetTextMaxLines", 2, {0}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.As<TextComponent>(2).maxLines, 0); }},
      {"SetTextOptionFlag", 2, {0}, {}, {}, {}, [](ComponentWorld& w) {
         // Clearing the flag ends its record just as setting one does, so the record does not
         // depend on the new value.
         EXPECT_FALSE(w.As<TextComponent>(2).versionFlag);
         EXPECT_TRUE(w.Ended(19, Uid(2)));
       }},
      {"SetTextExtraFlag", 2, {1}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_TRUE(w.As<TextComponent>(2).extraFlag);
         EXPECT_TRUE(w.Ended(21, Uid(2)));
       }},
      {"GetTextCharacterPosition", 1, {3}, {}, {0, 0}, {}, nullptr},
      {"GetTextCharacterPosition", 2, {0}, {}, {0, 0}, {}, nullptr},
      {"GetTextCharacterAt", 2, {5, -3}, {}, {0}, {}, nullptr},
  });
}

TEST(ComponentOperations, Sprites) {
  // Narrow fields keep the low bits of their operand: rotation is 16 bits wide, 70000 - 65536 =
  // 4464, and outline 8 bits, 258 - 256 = 2. The size getter pushes 0, 0 at once for sprite -1 and
  // for a component that is no sprite, without waiting for an image.
  RunCases({
      {"SetComponentSprite", 3, {99}, {}, {}, {}, [](ComponentWorld& w) {
         auto& s = w.As<SpriteComponent>(3);
         EXPECT_EQ(s.spriteId, 99);
         // Setting a sprite id has to drop the other picture sources, or an item shown earlier
         // would still be attached to the component.
         EXPECT_EQ(s.objectId, -1) << "the shown item is cleared";
         EXPECT_EQ(s.textureKey, -1);
         EXPECT_TRUE(w.Ended(13, Uid(3)));
       },
       [](ComponentWorld& w) {
         // Both values differ from -1, so the check proves that the instruction resets them.
         w.As<SpriteComponent>(3).objectId = 995;
         w.As<SpriteComponent>(3).textureKey = 5;
       }},
      {"GetComponentSprite", 3, {}, {}, {42}, {}, nullptr},
      {"GetComponentSprite", 2, {}, {}, {-1}, {}, nullptr},
      {"SetSpriteRotation", 3, {70000}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.As<SpriteComponent>(3).rotation, 4464); }},
      {"GetSpriteRotation", 3, {}, {}, {4464}, {}, nullptr,
       [](ComponentWorld& w) { w.As<SpriteComponent>(3).rotation = 4464; }},
      {"GetSpriteRotation", 2, {}, {}, {0}, {}, nullptr},
      {"SetSpriteOutline", 3, {258}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.As<SpriteComponent>(3).outline, 2); }},
      {"SetSpriteShadowColour", 3, {0x101010}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.As<SpriteComponent>(3).shadowColour, 0x101010); }},
      {"SetSpriteTiled", 3, {1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_TRUE(w.As<SpriteComponent>(3).tiled); }},
      {"SetSpriteFlipVertical", 3, {1}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_TRUE(w.As<SpriteComponent>(3).flipVertical); }},
      {"SetSpriteFlipHorizontal", 3, {1}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_TRUE(w.As<SpriteComponent>(3).flipHorizontal); }},
      {"SetSpriteVariantFlag", 3, {1}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_TRUE(w.As<SpriteComponent>(3).textureVariant); }},
      {"SetSpriteStoredFlag", 3, {1}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_TRUE(w.As<SpriteComponent>(3).deferredObject);
         EXPECT_TRUE(w.Ended(20, Uid(3)));
       }},
      {"GetSpriteSize", 3, {}, {}, {24, 16}, {}, nullptr, [](ComponentWorld& w) { w.lookups.spriteReady = true; }},
      {"GetSpriteSize", 3, {}, {}, {0, 0}, {}, nullptr, [](ComponentWorld& w) { w.As<SpriteComponent>(3).spriteId = -1; }},
      {"GetSpriteSize", 1, {}, {}, {0, 0}, {}, nullptr},
  });
}

// An instruction that suspends is run again from its start, so it must put back the operands it
// popped.
TEST(ComponentOperations, ASpriteStillLoadingSuspendsWithTheUidKept) {
  ComponentWorld w;
  // The fresh world reports its sprite image as not ready, so the instruction can neither answer
  // nor fail.
  ASSERT_EQ(w.Run(Push({Uid(3)}) + Op("GetSpriteSizeByUid")), ScriptStatus::Suspend);
  // Without the uid on the stack, the retry would pop some other value, or nothing, as its
  // component.
  EXPECT_EQ(w.Ints(), std::vector<int32_t>{Uid(3)}) << "the uid is back for the retry";
  w.lookups.spriteReady = true;
  // Runs the suspended script again. The same instruction now pops the kept uid, finds the image
  // ready and pushes 24 and 16 in its place.
  w.machine.runner.Update();
  EXPECT_EQ(w.machine.runner.LastStatus(), ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{24, 16}));
  // A client without sprite images answers the neutral size at once, and
  // says once why.
  ComponentWorld bare;
  // Has to be in place before the first run, because the count at the end covers both runs.
  test::DiagnosticCapture reports;
  // Empty services are bound after the world is built, so they are the ones in force when its
  // scripts run.
  BindComponentOperationServices({});
  ASSERT_EQ(bare.Run(Push({Uid(3)}) + Op("GetSpriteSizeByUid")), ScriptStatus::Continue);
  EXPECT_EQ(bare.Ints(), (std::vector<int32_t>{0, 0}));
  ASSERT_EQ(bare.Run(Push({Uid(3)}) + Op("GetSpriteSizeByUid")), ScriptStatus::Continue);
  // Two runs and a single report: the notice is not repeated for each instruction.
  EXPECT_EQ(reports.Count("component lookups are not bound"), 1u);
}

TEST(ComponentOperations, Models) {
  // A reference into the world, so setups and checks act on the component itself and not on a
  // copy.
  auto model = [](ComponentWorld& w) -> ModelComponent& { return w.As<ModelComponent>(4); };
  RunCases({
      {"SetModelComponentModel", 4, {77}, {}, {}, {}, [model](ComponentWorld& w) {
         // Component 4 already shows model 77. The dirty flag stays clear because nothing has to
         // be loaded again, yet record 4 ends as it does for a new id.
         EXPECT_FALSE(model(w).modelDirty) << "the same id releases nothing";
         EXPECT_TRUE(w.Ended(4, Uid(4)));
       },
       [model](ComponentWorld& w) { model(w).modelDirty = false; }},
      {"SetModelComponentModel", 4, {78}, {}, {}, {}, [model](ComponentWorld& w) {
         EXPECT_EQ(model(w).modelId, 78);
         EXPECT_TRUE(model(w).modelDirty);
       },
       [model](ComponentWorld& w) { model(w).modelDirty = false; }},
      {"SetModelComponentEntityModel", 4, {5}, {}, {}, {}, [model](ComponentWorld& w) {
         // The entity form stores its own model kind besides the id, so the number 5 here cannot
         // be taken for a plain model 5.
         EXPECT_EQ(model(w).modelKind, 2);
         EXPECT_EQ(model(w).modelId, 5);
         // A customisation belongs to the model shown before and has to go when a new entity is
         // set.
         EXPECT_EQ(model(w).customisation, nullptr);
       },
       [model](ComponentWorld& w) { model(w).customisation = std::make_unique<ModelCustomisation>(false); }},
      {"SetModelComponentEntityModelFirstList", 4, {5}, {}, {}, {},
       [model](ComponentWorld& w) { EXPECT_EQ(model(w).modelKind, 6); }},
      {"SetModelComponentLocalPlayer", 4, {}, {}, {}, {}, [model](ComponentWorld& w) {
         EXPECT_EQ(model(w).modelKind, 3);
         // No operand supplies this id: the instruction takes 12 from the world's services. The
         // form that names a player, further down, stores its operand 4 instead.
         EXPECT_EQ(model(w).modelId, 12);
         // Set to 9 beforehand: a leftover parameter of the earlier model must not carry over.
         EXPECT_EQ(model(w).sourceParameter, 0);
       },
       [model](ComponentWorld& w) { model(w).sourceParameter = 9; }},
      {"SetModelComponentLocalPlayerForm2", 4, {}, {}, {}, {}, [model](ComponentWorld& w) {
         EXPECT_EQ(model(w).modelKind, 5);
         EXPECT_EQ(model(w).modelId, 12);
       }},
      {"SetModelComponentPlayerForm2", 4, {4}, {}, {}, {}, [model](ComponentWorld& w) {
         EXPECT_EQ(model(w).modelKind, 5);
         EXPECT_EQ(model(w).modelId, 4);
       }},
      {"GetModelComponentModel", 4, {}, {}, {77}, {}, nullptr},
      {"GetModelComponentModel", 4, {}, {}, {-1}, {}, nullptr, [model](ComponentWorld& w) { model(w).modelKind = 3; }},
      {"SetModelAnimation", 4, {9}, {}, {}, {}, [model](ComponentWorld& w) {
         EXPECT_EQ(model(w).animationId, 9);
         EXPECT_FALSE(model(w).animationDirty) << "a new animation starts from its beginning";
         EXPECT_TRUE(w.Ended(5, Uid(4)));
       }},
      {"SetModelView", 4, {1, 2, 3, 4, 5, 6}, {}, {}, {}, [model](ComponentWorld& w) {
         ModelComponent& m = model(w);
         // Six operands fill offset x and y, the three rotations and the zoom, in that order. The
         // z offset is not among them and stays 0.
         EXPECT_EQ(std::vector<int32_t>({m.offsetX, m.offsetY, m.offsetZ, m.rotationX, m.rotationY, m.rotationZ, m.zoom}),
                   (std::vector<int32_t>{1, 2, 0, 3, 4, 5, 6}));
         // One instruction changes two groups of values that the registry records separately, so
         // both kinds, 8 and 10, must end.
         EXPECT_TRUE(w.Ended(8, Uid(4)));
         EXPECT_TRUE(w.Ended(10, Uid(4)));
       }},
      {"SetModelZoom", 4, {600}, {}, {}, {}, [model](ComponentWorld& w) { EXPECT_EQ(model(w).zoom, 600); }},
      {"GetModelZoom", 4, {}, {}, {100}, {}, nullptr},
      {"GetModelAngleX", 4, {}, {}, {1}, {}, nullptr, [model](ComponentWorld& w) { model(w).rotationX = 1; }},
      {"GetModelAngleY", 4, {}, {}, {2}, {}, nullptr, [model](ComponentWorld& w) { model(w).rotationY = 2; }},
      {"GetModelAngleZ", 4, {}, {}, {3}, {}, nullptr, [model](ComponentWorld& w) { model(w).rotationZ = 3; }},
      {"GetModelViewOffsetX", 4, {}, {}, {4}, {}, nullptr, [model](ComponentWorld& w) { model(w).offsetX = 4; }},
      {"GetModelViewOffsetY", 4, {}, {}, {5}, {}, nullptr, [model](ComponentWorld& w) { model(w).offsetY = 5; }},
      {"SetModelPositionOffset", 4, {3, 4}, {}, {}, {}, [model](ComponentWorld& w) {
         EXPECT_EQ(model(w).positionOffsetX, 3);
         EXPECT_EQ(model(w).positionOffsetY, 4);
       }},
      {"SetModelProjectionFlag", 4, {1}, {}, {}, {}, [model](ComponentWorld& w) { EXPECT_TRUE(model(w).orthographic); }},
      {"SetModelExtraValues", 4, {1, 2, 3, 4}, {}, {}, {}, [model](ComponentWorld& w) {
         EXPECT_EQ(std::vector<int32_t>(model(w).extraValues, model(w).extraValues + 4),
                   (std::vector<int32_t>{1, 2, 3, 4}));
       }},
      {"SetModelLighting", 4, {512, 128, 0, 510, 0, -5, 1, 0, 0, 7}, {}, {}, {}, [model](ComponentWorld& w) {
         ModelComponent& m = model(w);
         // Intensities are given in 256ths: 512 / 256 = 2.0 and 128 / 256 = 0.5.
         EXPECT_FLOAT_EQ(m.lightIntensity, 2.0f);
         EXPECT_FLOAT_EQ(m.ambientIntensity, 0.5f);
         // From the operands 510, 0 and -5: channels are scaled by 255 and then held to 0..1, so
         // 510 / 255 = 2 becomes 1 and -5 becomes 0.
         EXPECT_EQ(std::vector<float>(m.lightColour, m.lightColour + 3), (std::vector<float>{1.0f, 0.0f, 0.0f}));
         // From the operands 1, 0, 0, which already have length 1. The last operand, 7, is the
         // extra value.
         EXPECT_EQ(std::vector<float>(m.lightDirection, m.lightDirection + 3), (std::vector<float>{1.0f, 0.0f, 0.0f}));
         EXPECT_EQ(m.lightExtra, 7);
       }},
      {"ResetModelLighting", 4, {}, {}, {}, {}, [model](ComponentWorld& w) {
         ModelComponent& m = model(w);
         EXPECT_FLOAT_EQ(m.lightIntensity, 1.35f);
         EXPECT_FLOAT_EQ(m.lightColour[1], 1.0f);
         // Compared with a tolerance because the expected figures are rounded to six decimals.
         EXPECT_NEAR(m.lightDirection[0], -0.700140f, 1e-6);
         EXPECT_NEAR(m.lightDirection[1], 0.140028f, 1e-6);
         EXPECT_EQ(m.lightExtra, -1);
       },
       [model](ComponentWorld& w) {
         // Moves each value checked above off its default, so that a reset which skips one of them
         // fails.
         model(w).lightIntensity = 3;
         model(w).lightColour[1] = 0;
         model(w).lightDirection[0] = 1;
         model(w).lightExtra = 4;
       }},
      {"SetModelRecolour", 4, {3, 100, 200}, {}, {}, {}, [model](ComponentWorld& w) {
         EXPECT_EQ(model(w).recolourFind.at(3), 100);
         EXPECT_EQ(model(w).recolourReplace.at(3), 200);
         // The record's key is not the plain uid: the low part is 4 | 15 = 15. The retexture
         // records below use 4 | 10 = 14, so changing one key does not change the other.
         EXPECT_TRUE(w.Ended(17, Uid(4) | 15));
       }},
      {"SetModelRecolour", 4, {16, 100, 200}, {}, {}, {}, [model](ComponentWorld& w) {
         // Index 16 is one past the last slot, 15. The write is dropped without an error, and
         // since nothing changed no record may end.
         EXPECT_TRUE(model(w).recolourFind.empty());
         EXPECT_EQ(w.registry->Size(), 0u) << "no record ended";
       }},
      {"SetModelRetexture", 4, {2, 65535, 5}, {}, {}, {}, [model](ComponentWorld& w) {
         // A find value of 65535 is stored as source 0. The entry for index 2 still exists and its
         // record still ends.
         EXPECT_EQ(model(w).retextureSources.at(2), 0) << "find 65535 changes nothing";
         EXPECT_TRUE(w.Ended(18, Uid(4) | 10));
       }},
      {"SetModelRetexture", 4, {2, 300, 5}, {}, {}, {}, [model](ComponentWorld& w) {
         EXPECT_EQ(model(w).retextureSources.at(2), 300);
         EXPECT_EQ(model(w).retextureDestinations.at(2), 5);
       }},
  });
}

TEST(ComponentOperations, ModelCustomisation) {
  auto entity = [](ComponentWorld& w) {
    // The two model lists differ in length, three against two, so a part written against the wrong
    // list shows in the size as well as in the ids. The entry is filed under 77, the model that
    // component 4 shows.
    EntityModelValues e;
    e.firstModels = {20, 21, 22};
    e.secondModels = {10, 11};
    e.recolourReplacements = {0, 0};
    e.retextureReplacements = {0};
    e.retextureIndexMap = {0};
    w.lookups.entities[77] = e;
  };
  // For use in checks only. A fresh model component has no customisation, and this dereferences
  // the pointer without a test, so an instruction must have made one first.
  auto record = [](ComponentWorld& w) -> ModelCustomisation& { return *w.As<ModelComponent>(4).customisation; };
  RunCases({
      {"SetModelPartModel", 4, {1, 900}, {}, {}, {}, [record](ComponentWorld& w) {
         EXPECT_FALSE(record(w).parts.full);
         // Parts count from 1: part 1 replaces the first of the entity's second list, {10, 11},
         // and the other part keeps its own model.
         EXPECT_EQ(record(w).parts.modelIds, (std::vector<int32_t>{900, 11}));
         EXPECT_TRUE(record(w).parts.scales.empty()) << "the short form keeps no transforms";
         EXPECT_TRUE(w.As<ModelComponent>(4).modelDirty);
       },
       entity},
      {"SetModelPartModelFirstList", 4, {4, 901}, {}, {}, {}, [record](ComponentWorld& w) {
         EXPECT_TRUE(record(w).parts.full);
         // Part 4 is one past the entity's first list of three, so the list grows to hold it after
         // the entity's own models.
         EXPECT_EQ(record(w).parts.modelIds, (std::vector<int32_t>{20, 21, 22, 901}));
         // The full form keeps a scale and two vectors for each part. Parts that have not been
         // transformed get scale 1, and the lists grow in step with the model ids.
         EXPECT_EQ(record(w).parts.scales, (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
         EXPECT_EQ(record(w).parts.firstVectors.size(), 4u);
       },
       entity},
      {"SetModelPartTransformed", 4, {2, 901, 3, 2, 1, 2, 3, 4, 5, 6}, {}, {}, {}, [record](ComponentWorld& w) {
         // Operands 3 and 2 are a fraction, 3 / 2 = 1.5. The next three values form the first
         // vector and the last three the second. Part 2 lands at index 1.
         EXPECT_FLOAT_EQ(record(w).parts.scales.at(1), 1.5f);
         EXPECT_FLOAT_EQ(record(w).parts.firstVectors.at(1)[0], 1.0f);
         EXPECT_FLOAT_EQ(record(w).parts.secondVectors.at(1)[2], 6.0f);
         EXPECT_EQ(record(w).parts.modelIds.at(1), 901);
       },
       entity},
      {"SetModelPartRecolourPair", 4, {1, 3, 5, 6}, {}, {}, {}, [record](ComponentWorld& w) {
         // Pair 3 of part 1 occupies positions 4 and 5, since (3 - 1) * 2 = 4. The two pairs
         // before it are filled with -1 to mark them unused.
         EXPECT_EQ(record(w).partRecolourPairs.at(0), (std::vector<int32_t>{-1, -1, -1, -1, 5, 6}));
       }},
      {"SetModelPartRetexturePair", 4, {2, 1, 5, 6}, {}, {}, {}, [record](ComponentWorld& w) {
         // Part 2 is index 1 of the outer list, and pair 1 starts at position 0.
         EXPECT_EQ(record(w).partRetexturePairs.at(1), (std::vector<int32_t>{5, 6}));
       }},
      {"SetModelPartRecolourPairFirstList", 4, {1, 1, 5, 6}, {}, {}, {},
       [record](ComponentWorld& w) { EXPECT_TRUE(record(w).parts.full); }},
      {"SetModelPartRetexturePairFirstList", 4, {1, 1, 5, 6}, {}, {}, {},
       [record](ComponentWorld& w) { EXPECT_TRUE(record(w).parts.full); }},
      {"SetModelRecolourReplacement", 4, {2, 500}, {}, {}, {},
       [record](ComponentWorld& w) { EXPECT_EQ(record(w).recolourReplacements, (std::vector<uint16_t>{0, 500})); },
       entity},
      {"SetModelRecolourReplacement", 4, {9, 500}, {}, {}, {},
       [record](ComponentWorld& w) { EXPECT_EQ(record(w).recolourReplacements, (std::vector<uint16_t>{0, 0})); },
       entity},
      {"SetModelRetextureReplacement", 4, {1, 7}, {}, {}, {},
       [record](ComponentWorld& w) { EXPECT_EQ(record(w).retextureReplacements, (std::vector<uint16_t>{7})); },
       entity},
  });
}

// The composition id has to change with the content. If it stayed the same, two different
// compositions could not be told apart by it.
TEST(ComponentOperations, EveryCustomisationChangeRenewsTheStamp) {
  ComponentWorld w;
  ASSERT_EQ(w.Run(Push({1, 900, Uid(4)}) + Op("SetModelPartModelByUid")), ScriptStatus::Continue);
  // Copied by value, because the second script changes the customisation in place or replaces it.
  const uint64_t first = w.As<ModelComponent>(4).customisation->parts.compositionId;
  ASSERT_EQ(w.Run(Push({1, 901, Uid(4)}) + Op("SetModelPartModelByUid")), ScriptStatus::Continue);
  EXPECT_NE(w.As<ModelComponent>(4).customisation->parts.compositionId, first);
  // The low 32 bits are ones, so a new stamp has to differ in the high half or leave this pattern.
  EXPECT_EQ(first & 0xFFFFFFFFu, 0xFFFFFFFFu);
}

TEST(ComponentOperations, ShownItems) {
  auto view = [](ComponentWorld& w) {
    // Sets one angle and one offset to values of their own, so the checks can tell which index
    // feeds which field.
    ItemViewValues v;
    v.zoom = 1000;
    v.angles[0] = 5;
    v.offsets[1] = 6;
    w.lookups.items[995] = v;
  };
  // Showing an item replaces the item, the view angles and the view offsets together, so all three
  // kinds of record must end.
  auto ended = [](ComponentWorld& w, int32_t index) {
    return w.Ended(9, Uid(index)) && w.Ended(8, Uid(index)) && w.Ended(10, Uid(index));
  };
  // The six forms differ in two fields. Count mode is 0 without a count, 1 with a count and 2 for
  // a stack count, and the player forms also set playerItemFlag. The amount getter answers 0 while
  // no item is shown, even when a count of 5 is stored.
  RunCases({
      {"ShowItemWithCount", 3, {995, 10}, {}, {}, {}, [ended](ComponentWorld& w) {
         auto& s = w.As<SpriteComponent>(3);
         EXPECT_EQ(s.countMode, 1);
         EXPECT_EQ(s.playerItemFlag, 0);
         EXPECT_EQ(s.itemShown, 1);
         EXPECT_EQ(s.objectId, 995);
         EXPECT_EQ(s.objectCount, 10);
         EXPECT_TRUE(ended(w, 3));
       }},
      {"ShowItemWithStackCount", 3, {995, 10}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.As<SpriteComponent>(3).countMode, 2); }},
      {"ShowItemWithoutCount", 3, {995, 10}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.As<SpriteComponent>(3).countMode, 0); }},
      {"ShowPlayerItemWithCount", 3, {995, 10}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_EQ(w.As<SpriteComponent>(3).playerItemFlag, 1);
         EXPECT_EQ(w.As<SpriteComponent>(3).countMode, 1);
       }},
      {"ShowPlayerItemWithoutCount", 3, {995, 10}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.As<SpriteComponent>(3).countMode, 0); }},
      {"ShowPlayerItemWithStackCount", 3, {995, 10}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.As<SpriteComponent>(3).countMode, 2); }},
      {"ShowItemWithoutCount", 4, {-1, 0}, {}, {}, {}, [](ComponentWorld& w) {
         // On a model component an item takes over as model kind 1. With item -1 there is nothing
         // to show, so both ids become -1 and the model is marked for renewal.
         auto& m = w.As<ModelComponent>(4);
         EXPECT_EQ(m.modelKind, 1);
         EXPECT_EQ(m.modelId, -1);
         EXPECT_EQ(m.objectId, -1);
         EXPECT_TRUE(m.modelDirty);
       },
       [](ComponentWorld& w) {
         // Starts from another kind and a clear flag, so the check sees the change itself.
         w.As<ModelComponent>(4).modelKind = 4;
         w.As<ModelComponent>(4).modelDirty = false;
       }},
      {"ShowItemWithCount", 4, {995, 1}, {}, {}, {}, [](ComponentWorld& w) {
         auto& m = w.As<ModelComponent>(4);
         // The item's zoom is scaled by 32 over the component's width. At a width of 32 it arrives
         // unchanged.
         EXPECT_EQ(m.zoom, 1000) << "1000 x 32 / a width of 32";
         EXPECT_EQ(m.rotationX, 5);
         EXPECT_EQ(m.offsetY, 6);
       },
       view},
      {"GetComponentItem", 1, {}, {}, {-1}, {}, nullptr},
      {"GetComponentItem", 3, {}, {}, {995}, {}, nullptr, [](ComponentWorld& w) { w.At(3).SetObject(995); }},
      {"GetComponentItemAmount", 3, {}, {}, {0}, {}, nullptr, [](ComponentWorld& w) { w.At(3).SetObjectCount(5); }},
      {"GetComponentItemAmount", 3, {}, {}, {5}, {}, nullptr, [](ComponentWorld& w) {
         // The amount is read through the item: with 995 set the stored 5 comes back, while the
         // row above leaves the item out and reads 0.
         w.At(3).SetObject(995);
         w.At(3).SetObjectCount(5);
       }},
  });
}

TEST(ComponentOperations, ARunTimeChildLeavesTheRegistryAlone) {
  ComponentWorld w;
  // The operands are parent uid, child type and child index. The new child becomes the active
  // component, so the instructions that follow act on it and not on the parent.
  const std::string body = Push({Uid(6), 3, 0}) + Op("CreateChildComponent") + Push({0x123456}) +
                           Op("SetComponentColour") + Push({995, 1}) + Op("ShowItemWithCount");
  ASSERT_EQ(w.Run(body), ScriptStatus::Continue) << w.machine.LastReport();
  EXPECT_EQ(w.As<LayerComponent>(6).listC.at(0).component->colour, 0x123456);
  // The same colour and item instructions end records on a component of the interface itself. A
  // run-time child has to leave the registry as it was.
  EXPECT_EQ(w.registry->Size(), 0u);
}

TEST(ComponentOperations, OptionsFocusAndKeys) {
  // Key timing needs an existing binding record, since without one the instruction ends the script
  // in an error. The timing and stop rows therefore make one first.
  auto bindings = [](ComponentWorld& w) { w.At(1).keyBindings = std::make_unique<KeyBindingRecord>(); };
  // Options count from 1 to 10. Setting option 3 on {"a"} fills the gap and gives {"a", "",
  // "Use"}, and cursor gaps are filled with -1. Option 11 is ignored by the setter, and the getter
  // answers an empty text for 0 and -5.
  RunCases({
      {"SetComponentOption", 1, {3}, {"Use"}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).ops, (std::vector<std::string>{"a", "", "Use"})); },
       [](ComponentWorld& w) { w.At(1).ops = {"a"}; }},
      {"SetComponentOption", 1, {11}, {"x"}, {}, {}, [](ComponentWorld& w) { EXPECT_TRUE(w.At(1).ops.empty()); }},
      {"GetComponentOption", 1, {0}, {}, {}, {""}, nullptr, [](ComponentWorld& w) { w.At(1).ops = {"a"}; }},
      {"GetComponentOption", 1, {-5}, {}, {}, {""}, nullptr},
      {"GetComponentOption", 1, {1}, {}, {}, {"a"}, nullptr, [](ComponentWorld& w) { w.At(1).ops = {"a"}; }},
      {"ClearComponentOptions", 1, {}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_TRUE(w.At(1).ops.empty()); },
       [](ComponentWorld& w) { w.At(1).ops = {"a"}; }},
      {"SetComponentOptionCursor", 1, {4, 9}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).opCursors, (std::vector<int32_t>{-1, -1, -1, 9})); }},
      {"SetComponentOptionBase", 1, {}, {"Base"}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).opBase, "Base"); }},
      {"GetComponentOptionBase", 1, {}, {}, {}, {"B"}, nullptr, [](ComponentWorld& w) { w.At(1).opBase = "B"; }},
      {"SetComponentContinueText", 1, {}, {"Go"}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).eventOpText, "Go"); }},
      {"SetComponentFocusText", 1, {}, {"Cast"}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).targetVerb, "Cast"); }},
      {"SetComponentFocusOptionCursor", 1, {70000}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).targetCursor, 4464); }},
      {"SetComponentFocusValues", 1, {1, -1}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_EQ(w.At(1).focusValueFirst, 1);
         // Stored as an unsigned 16-bit number, so -1 reads back as 65535.
         EXPECT_EQ(w.At(1).targetValue, 65535);
       }},
      {"SetComponentCursor", 1, {5}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).mouseOverCursor, 5); }},
      {"SetComponentOptionKeyTiming", 1, {1, 5, 10}, {}, {}, {}, [](ComponentWorld& w) {
         // Option 1 uses slot 0. The first timing operand is the repeat interval and the second
         // the initial delay. Slot 10 belongs to the focus action, after the ten option slots, and
         // a stopped repeat holds INT32_MAX as its next tick.
         EXPECT_EQ(w.At(1).keyBindings->slots[0].repeatInterval, 5);
         EXPECT_EQ(w.At(1).keyBindings->slots[0].initialDelay, 10);
       },
       bindings},
      {"SetComponentFocusKeyTiming", 1, {5, 10}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).keyBindings->slots[10].repeatInterval, 5); }, bindings},
      {"StopComponentOptionKeyRepeat", 1, {2}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).keyBindings->slots[1].nextFireTick, INT32_MAX); }, bindings},
      {"StopComponentFocusKeyRepeat", 1, {}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).keyBindings->slots[10].nextFireTick, INT32_MAX); }, bindings},
      {"SetComponentOptionKeyCode", 1, {1, -1}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).keyBindings, nullptr); }},
      {"SetComponentOptionKeyCode", 1, {1, 65}, {}, {}, {}, [](ComponentWorld& w) {
         // Setting a real key code makes the binding record when there is none. The row above sets
         // code -1 and must not make one.
         ASSERT_NE(w.At(1).keyBindings, nullptr);
         EXPECT_EQ(w.At(1).keyBindings->slots[0].eventCode, 65);
         EXPECT_TRUE(w.At(1).keyBindings->hasDirectKeys);
       }},
      {"SetComponentFocusKeyCode", 1, {66}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).keyBindings->slots[10].eventCode, 66); }},
      {"SetComponentFocusKeys", 1, {65, 2}, {}, {}, {}, [](ComponentWorld& w) {
         // The operands are a key and its modifier, kept in two lists where equal positions belong
         // together.
         EXPECT_EQ(w.At(1).keyBindings->slots[10].keys, std::vector<int32_t>{65});
         EXPECT_EQ(w.At(1).keyBindings->slots[10].modifiers, std::vector<int32_t>{2});
         EXPECT_TRUE(w.At(1).keyBindings->hasKeyLists);
       }},
  });
}

TEST(ComponentOperations, VisibilityPointerDragAndTarget) {
  // Byte-sized settings keep the low 8 bits: 300 becomes 44, 260 becomes 4 and 0x10F becomes 0x0F.
  // A drag mode outside 0..3 falls back to 0. The add forms set bits and the clear forms remove
  // them, 5 without bit 1 being 4, while the set forms replace the value. The target mask is read
  // from the event mask shifted down by 11.
  RunCases({
      {"SetComponentHidden", 1, {1}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_EQ(w.owner->components[1].hidden, 1);
         // Visibility is stored twice, in the interface's component table and in the list of the
         // parent layer, and the two must change together. Only an operand of 1 hides: 2 shows the
         // component.
         EXPECT_EQ(w.As<LayerComponent>(0).listA.at(0).hidden, 1) << "in the layer's list too";
         EXPECT_TRUE(w.Ended(7, Uid(1)));
       }},
      {"SetComponentHidden", 1, {2}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.owner->components[1].hidden, 0); },
       [](ComponentWorld& w) { w.owner->SetComponentHidden(1, -1, 1); }},
      {"GetComponentHidden", 1, {}, {}, {1}, {}, nullptr, [](ComponentWorld& w) { w.owner->SetComponentHidden(1, -1, 1); }},
      {"GetComponentHidden", 2, {}, {}, {0}, {}, nullptr},
      {"SetComponentPointerReleaseFlag", 1, {1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).mouseOpaque, 1); }},
      {"SetComponentMouseOverState", 1, {1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).hovered, 1); }},
      {"SetComponentDragDeadZone", 1, {300}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).dragDeadZone, 44); }},
      {"SetComponentDragDeadTime", 1, {7}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).dragDeadTime, 7); }},
      {"SetComponentDragRenderMode", 1, {4}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).dragMode, 0); }},
      {"SetComponentDragRenderMode", 1, {-1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).dragMode, 0); }},
      {"SetComponentDragRenderMode", 1, {3}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).dragMode, 3); }},
      {"SetComponentDragParent", 1, {Uid(6), -1}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).dragParent.Lock().get(), &w.At(6)); }},
      {"SetComponentDragParent", 1, {-1, -1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_FALSE(w.At(1).dragParent.Lock()); },
       [](ComponentWorld& w) { w.At(1).dragParent = WeakRef<Component>(w.owner->components[6].component); }},
      {"BeginComponentDrag", 1, {3, 4}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_TRUE(w.manager->DragActive()); },
       [](ComponentWorld& w) { w.At(1).eventMask = 1 << 18; }},
      {"GetComponentTargetMask", 1, {}, {}, {0x55}, {}, nullptr, [](ComponentWorld& w) { w.At(1).eventMask = 0x55 << 11; }},
      {"AddComponentPointerDirections", 1, {5}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).pressDirections, 5); }},
      {"ClearComponentPointerDirections", 1, {1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).pressDirections, 4); },
       [](ComponentWorld& w) { w.At(1).pressDirections = 5; }},
      {"SetComponentPointerDirections", 1, {0x10F}, {}, {}, {},
       [](ComponentWorld& w) { EXPECT_EQ(w.At(1).pressDirections, 0x0F); }},
      {"AddComponentGestureBits", 1, {2}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).twoPointerDirections, 3); },
       [](ComponentWorld& w) { w.At(1).twoPointerDirections = 1; }},
      {"ClearComponentGestureBits", 1, {1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).twoPointerDirections, 2); },
       [](ComponentWorld& w) { w.At(1).twoPointerDirections = 3; }},
      {"SetComponentGestureBits", 1, {3}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).twoPointerDirections, 3); }},
      {"SetComponentGestureStep", 1, {260}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).twoPointerThreshold, 4); }},
      {"SetComponentInputSettingA", 1, {1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).inputSettings[0], 1); }},
      {"SetComponentInputSettingB", 1, {2}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).inputSettings[1], 2); }},
      {"SetComponentInputSettingC", 1, {3}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).inputSettings[2], 3); }},
      {"SetComponentInputSettingD", 1, {260}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).inputSettings[3], 4); }},
      {"SetComponentTargetFromFriends", 1, {0}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_EQ(w.At(1).runtimeText, "abc");
         // A found friend gives kind 0. An index beyond the list, or a list not yet loaded, leaves
         // 255, which is also the value that ClearComponentTarget restores.
         EXPECT_EQ(w.At(1).targetKind, 0);
       },
       [](ComponentWorld& w) {
         // The names count only once the list is marked as loaded. A later row fills the same name
         // without this flag and gets no target.
         w.lookups.friendsLoaded = true;
         w.lookups.friends = {"abc"};
       }},
      {"SetComponentTargetFromFriends", 1, {1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).targetKind, 255); },
       [](ComponentWorld& w) {
         w.lookups.friendsLoaded = true;
         w.lookups.friends = {"abc"};
       }},
      {"SetComponentTargetFromFriends", 1, {0}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).targetKind, 255); },
       [](ComponentWorld& w) { w.lookups.friends = {"abc"}; }},
      {"SetComponentTargetFromChatChannel", 1, {0}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).targetKind, 255); }},
      {"SetComponentTargetFromMemberGroup", 1, {0, 1}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).targetKind, 255); }},
      {"SetComponentTargetFromBoundChannel", 1, {0}, {}, {}, {}, [](ComponentWorld& w) { EXPECT_EQ(w.At(1).targetKind, 255); }},
      {"ClearComponentTarget", 1, {}, {}, {}, {}, [](ComponentWorld& w) {
         EXPECT_EQ(w.At(1).runtimeText, "");
         EXPECT_EQ(w.At(1).targetKind, 255);
       },
       [](ComponentWorld& w) {
         w.At(1).runtimeText = "abc";
         w.At(1).targetKind = 5;
       }},
  });
}

// Keys stay in ascending order whatever the order of writing, and a parameter equal to its default
// takes no entry.
TEST(ComponentOperations, ParametersStaySortedAndDefaultsAreRemoved) {
  ComponentWorld w;
  ASSERT_EQ(w.Run(Push({7, 6, Uid(1)}) + Op("SetComponentParamByUid") + Select(Uid(1)) + Push({3, 9}) +
                  Op("SetComponentParam") + Push({4, 1}) + Op("SetComponentParamAt904") + Push({8, Uid(1)}, {"x"}) +
                  Op("SetComponentStringParamByUid")),
            ScriptStatus::Continue)
      << w.machine.LastReport();
  std::vector<int32_t> keys;
  for (const ComponentParam& p : w.At(1).params) keys.push_back(p.key);
  // Written in the order 7, 3, 4, 8, so a list that merely appended would fail here.
  EXPECT_EQ(keys, (std::vector<int32_t>{3, 4, 7, 8}));
  EXPECT_EQ(w.At(1).params.capacity() >= 4, true);
  // Back to the defaults: 5 for param 7, "dflt" for param 8.
  ASSERT_EQ(w.Run(Push({7, 5, Uid(1)}) + Op("SetComponentParamByUid") + Push({8, Uid(1)}, {"dflt"}) +
                  Op("SetComponentStringParamByUid") + Push({7, 5, Uid(1)}) + Op("SetComponentParamByUid")),
            ScriptStatus::Continue);
  keys.clear();
  for (const ComponentParam& p : w.At(1).params) keys.push_back(p.key);
  // Parameter 7 is set to its default twice. The second write finds no entry and must not add one.
  EXPECT_EQ(keys, (std::vector<int32_t>{3, 4}));
}

TEST(ComponentOperations, StackingOrderOfSiblings) {
  ComponentWorld w;
  // Reads the siblings of layer 0 afresh at each call, from back to front.
  auto order = [&w] {
    std::vector<int32_t> out;
    for (const ChildEntry& e : w.As<LayerComponent>(0).listB) out.push_back(e.component->componentIndex);
    return out;
  };
  ASSERT_EQ(w.Run(Push({Uid(1)}) + Op("BringComponentToFrontByUid")), ScriptStatus::Continue);
  EXPECT_EQ(order(), (std::vector<int32_t>{2, 3, 4, 5, 6, 1}));
  ASSERT_EQ(w.Run(Select(Uid(6)) + Op("SendComponentToBack")), ScriptStatus::Continue);
  // Moves one entry only: 6 goes to the first place and the others keep their order.
  EXPECT_EQ(order(), (std::vector<int32_t>{6, 2, 3, 4, 5, 1}));
  ASSERT_EQ(w.Run(Push({Uid(1)}) + Op("BringComponentToFrontByUid")), ScriptStatus::Continue);
  EXPECT_EQ(order(), (std::vector<int32_t>{6, 2, 3, 4, 5, 1})) << "already the last";
  // A run-time child whose slot no longer holds it is not moved.
  ASSERT_EQ(w.Run(Push({Uid(6), 3, 0}) + Op("CreateChildComponent") + Push({Uid(6), 3, 0}) +
                  Op("CreateChildComponent", 1) + Op("BringComponentToFront")),
            ScriptStatus::Continue);
  // Both children were made at index 0 of layer 6, the second through the secondary selection. The
  // active selection therefore still holds the first child, whose slot now belongs to the second.
  EXPECT_TRUE(w.As<LayerComponent>(6).listD.empty());
}

TEST(ComponentOperations, SizeHookQueuesAtTheNextDepthAndStopsAtTen) {
  // Depth 9 is the last that may queue another hook, as the new event gets 9 + 1 = 10. At 10 the
  // instruction must fail, which bounds hooks that keep queueing one another.
  for (int32_t depth : {9, 10}) {
    ComponentWorld w;
    ComponentHook hook;
    hook.kind = 43;
    hook.scriptId = 5;
    w.At(1).hooks = std::make_unique<ComponentHooks>();
    w.At(1).hooks->Set(hook);
    // The script is loaded here and not through ComponentWorld::Run, because the test has to set
    // the hook depth on the script state before the first instruction.
    w.machine.Load("script 901 \"q\"\n" + Push({Uid(1)}) + Op("QueueComponentSizeHookByUid") + Op("ReturnFromScript") +
                   "end\n");
    std::shared_ptr<const Script> script;
    ASSERT_EQ(w.machine.cache.GetScript(901, script), ScriptLoad::Ready);
    ScriptState* state = w.machine.runner.AcquireState(script);
    // Must be set between acquiring the state and running it, since the instruction takes the
    // depth of the new event from here.
    state->hookDepth = depth;
    w.machine.runner.RunScript(script, 1000, *state);
    if (depth == 9) {
      EXPECT_EQ(w.machine.runner.LastStatus(), ScriptStatus::Continue);
      ASSERT_EQ(w.manager->QueueA().Size(), 1u);
      EXPECT_EQ(w.manager->QueueA().events[0].depth, 10);
    } else {
      EXPECT_EQ(w.machine.runner.LastStatus(), ScriptStatus::Error);
      // The refusal must happen before the event is added, so the queue stays empty.
      EXPECT_EQ(w.manager->QueueA().Size(), 0u);
    }
  }
  ComponentWorld w;
  ASSERT_EQ(w.Run(Push({Uid(2)}) + Op("QueueComponentSizeHookByUid")), ScriptStatus::Continue);
  EXPECT_EQ(w.manager->QueueA().Size(), 0u) << "no slot 43: nothing";
}

TEST(ComponentOperations, HooksTakeTheirScriptArgumentsAndTriggers) {
  ComponentWorld w;
  // Slot 4: script 5 with an int, a string and a long.
  const std::string body = "  int 5\n  int -2147483645\n  string \"a\"\n  long 2\n  string \"isl\"\n" +
                           Push({Uid(1)}) + Op("SetComponentHook4ByUid") +
                           // Slot 21: one int argument and the triggers 7, 8, 9.
                           Select(Uid(1)) + Push({6, 1, 7, 8, 9, 3}, {"iY"}) + Op("SetComponentHook21") +
                           // Slot 38 set, then emptied with script -1.
                           Push({8}, {""}) + Op("SetComponentHook38") + Push({-1}, {""}) + Op("SetComponentHook38");
  ASSERT_EQ(w.Run(body), ScriptStatus::Continue) << w.machine.LastReport();
  EXPECT_EQ(w.Ints(), std::vector<int32_t>{});
  // Refers to the record that component 1 owns. ClearComponentHooks further down releases that
  // record, so this reference and the pointers found through it may be used only before then.
  const ComponentHooks& hooks = *w.At(1).hooks;
  const ComponentHook* four = hooks.Find(4);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->scriptId, 5);
  ASSERT_EQ(four->arguments.size(), 3u);
  // The integer reaches the hook unchanged: -2147483645 has the bit pattern 0x80000003.
  EXPECT_EQ(four->arguments[0].intValue, static_cast<int32_t>(0x80000003));
  EXPECT_EQ(four->arguments[1].text, "a");
  EXPECT_EQ(four->arguments[2].type, HookArgument::Type::Long);
  EXPECT_EQ(four->arguments[2].longValue, 2);
  // Trigger lists start at slot 18, so slot 21 has index 3. The Y in the signature announces the
  // list, whose length is pushed last: the top value 3 takes 7, 8 and 9.
  EXPECT_EQ(hooks.triggerLists[21 - 18], (std::vector<int32_t>{7, 8, 9}));
  ASSERT_NE(hooks.Find(21), nullptr);
  // The triggers are kept apart from the arguments, so only the i of "iY" counts here.
  EXPECT_EQ(hooks.Find(21)->arguments.size(), 1u);
  EXPECT_EQ(hooks.Find(21)->arguments[0].intValue, 1);
  EXPECT_FALSE(hooks.Has(38)) << "emptied with script -1";
  // Setting slot 38 twice keeps a single entry. The emptied entry stays in the list, which is why
  // Has must answer by more than the presence of its kind.
  EXPECT_EQ(std::count_if(hooks.entries.begin(), hooks.entries.end(), [](const ComponentHook& h) { return h.kind == 38; }),
            1);

  // The same slot with a count of 2: exactly two triggers.
  ASSERT_EQ(w.Run(Push({6, 1, 10, 11, 2, Uid(1)}, {"iY"}) + Op("SetComponentHook21ByUid")), ScriptStatus::Continue);
  // The new list replaces the old one. If the triggers were added to it, 7, 8 and 9 would still be
  // there.
  EXPECT_EQ(w.At(1).hooks->triggerLists[3], (std::vector<int32_t>{10, 11}));
  // Component 2 has no hooks, so the second call also covers clearing a component with nothing to
  // clear.
  ASSERT_EQ(w.Run(Push({Uid(1)}) + Op("ClearComponentHooksByUid") + Push({Uid(2)}) + Op("ClearComponentHooksByUid")),
            ScriptStatus::Continue);
  EXPECT_EQ(w.At(1).hooks, nullptr);
  EXPECT_EQ(w.At(2).hooks, nullptr);
}

TEST(ComponentOperations, LongHookArgumentsReachTheLongLocals) {
  ComponentWorld w;
  // Declares one integer local, no string local and two long locals.
  w.machine.Load("script 950 \"longs\"\n  locals 1 0 2\n  op @ReturnFromScript\nend\n");
  std::shared_ptr<const Script> script;
  ASSERT_EQ(w.machine.cache.GetScript(950, script), ScriptLoad::Ready);
  ScriptState* state = w.machine.runner.AcquireState(script);
  ASSERT_NE(state, nullptr);
  HookEvent event;
  // Longs and integers alternate on purpose: each type fills its own locals from 0, so the second
  // long goes to long local 1 although it is the third argument. The value 2^40 would not survive
  // a pass through 32 bits.
  event.arguments = {HookArgument::Long(int64_t{1} << 40), HookArgument::Int(3), HookArgument::Long(-2)};
  HookScripts::PlaceArguments(event, *state);
  EXPECT_EQ(state->longLocals, (std::vector<int64_t>{int64_t{1} << 40, -2}));
  EXPECT_EQ(std::vector<int32_t>(state->intLocals.begin(), state->intLocals.end()), std::vector<int32_t>{3});
}

TEST(ComponentOperations, EveryHookSlotHasBothForms) {
  // Slots 17, 29, 35 and 36 are not in the list, so this test makes no statement about them.
  const int32_t slots[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23,
                           24, 25, 26, 27, 28, 30, 31, 32, 33, 34, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49};
  ComponentWorld w;
  std::string body;
  // The forms write to different components with different script numbers, 100 + slot and 200 +
  // slot. A name bound to the wrong slot or form then shows as a wrong number, and not only as an
  // absent hook.
  for (int32_t slot : slots) {
    body += Select(Uid(2)) + Push({100 + slot, slot}, {"i"}) + Op("SetComponentHook" + std::to_string(slot));
    body += Push({200 + slot, slot, Uid(3)}, {"i"}) + Op("SetComponentHook" + std::to_string(slot) + "ByUid");
  }
  ASSERT_EQ(w.Run(body), ScriptStatus::Continue) << w.machine.LastReport();
  for (int32_t slot : slots) {
    // Asserted, not just expected, because the next line dereferences what Find returns for this
    // slot.
    ASSERT_TRUE(w.At(2).hooks->Has(slot)) << slot;
    EXPECT_EQ(w.At(2).hooks->Find(slot)->scriptId, 100 + slot);
    EXPECT_EQ(w.At(3).hooks->Find(slot)->scriptId, 200 + slot);
    EXPECT_EQ(w.At(3).hooks->Find(slot)->arguments.at(0).intValue, slot);
  }
}

TEST(ComponentOperations, SelectionCreationAndTreeQueries) {
  ComponentWorld w;
  // Each step depends on the selection and children left by the steps before it, so inserting or
  // moving one shifts the results after it. Child type 259 is accepted as 259 & 255 = 3. Index 5
  // leaves a gap after 0, 1 and 2, so that child is active but does not add to the count.
  const std::string body =
      Push({Uid(6), 3, 0}) + Op("CreateChildComponent") + Push({Uid(6), 3, 1}) + Op("CreateChildComponent") +
      Push({Uid(6), 259, 2}) + Op("CreateChildComponent") + Push({Uid(6), 3, 5}) + Op("CreateChildComponent") +
      Op("GetComponentChildIndex") +                                    // 5: the unattached child is active
      Push({Uid(6)}) + Op("GetComponentChildCount") +                   // 3
      Push({Uid(6), 3, 1}) + Op("CreateChildComponent") +               // replaces child 1
      Push({Uid(6)}) + Op("GetComponentChildCount") +                   // 3
      Push({Uid(6), 1}) + Op("SelectComponentChild") +                  // 1
      Op("DeleteActiveChildComponent") + Push({Uid(6)}) + Op("GetComponentChildCount") +  // 1
      Push({Uid(6), -1}) + Op("SelectComponentChild") +                 // 0
      Op("GetComponentLayer") +                                         // the child's layer: 6
      Push({Uid(1)}) + Op("GetComponentLayerByUid") +                   // 0
      Push({Uid(0)}) + Op("GetComponentLayerByUid") +                   // -1
      Push({kInterface}) + Op("GetInterfaceComponentCount") +           // 8
      Push({Uid(2), 3, 0}) + Op("CreateChildComponent") +               // a text parent: nothing
      Push({Uid(2)}) + Op("GetComponentChildCount") +                   // 0
      Push({Uid(0)}) + Op("GetComponentName") + Push({-1}) + Op("GetComponentName") +
      Push({kInterface}) + Op("GetInterfaceName") + Push({Uid(1)}) + Op("GetComponentServerValue") +
      Push({(99 << 16)}) + Op("SelectComponent") +                      // 0, the pair emptied
      Push({Uid(6)}) + Op("DeleteAllComponentChildren") + Push({Uid(6)}) + Op("GetComponentChildCount");
  ASSERT_EQ(w.Run(body), ScriptStatus::Continue) << w.machine.LastReport();
  // Deleting child 1 takes the count from 3 to 1, since child 2 beyond the gap is not counted.
  // Selecting child -1 then pushes 0 and leaves the selection alone, so the layer query still
  // answers 6 from the deleted child. The four zeros at the end are the text's child count, the
  // server value, the failed selection and the count after all children are deleted.
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{5, 3, 3, 1, 1, 0, Uid(6), Uid(0), -1, 8, 0, 0, 0, 0}));
  EXPECT_EQ(w.Strings(), (std::vector<std::string>{"panel:root", "", "panel"}));
  EXPECT_TRUE(w.As<LayerComponent>(6).listC.empty());
}

TEST(ComponentOperations, TheSecondarySelectionLeavesTheActiveOneAlone) {
  ComponentWorld w;
  // The argument 1 picks the secondary selection. Creating a child through it makes the child the
  // secondary component, and the final GetComponentY must still answer 20, from component 1.
  const std::string body = Select(Uid(1)) + Select(Uid(2), 1) + Op("GetComponentX") + Op("GetComponentX", 1) +
                           Push({Uid(6), 3, 0}) + Op("CreateChildComponent", 1) + Op("GetComponentChildIndex", 1) +
                           Op("GetComponentY");
  ASSERT_EQ(w.Run(body), ScriptStatus::Continue) << w.machine.LastReport();
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{10, 0, 0, 20}));
}

TEST(ComponentOperations, OptionsFocusContinueAndOpenInterfaces) {
  ComponentWorld w;
  w.host.clientState = 30;
  w.At(3).SetObject(995);
  // Bit n of the event mask permits option n, so bit 3 is what lets option 3 send.
  w.At(3).eventMask = 1 << 3;
  ASSERT_EQ(w.Run(Push({Uid(3), -1}) + Op("InvokeComponentOption3")), ScriptStatus::Continue);
  ASSERT_EQ(w.host.packets.size(), 1u);
  EXPECT_EQ(w.host.packets[0].first, 75);
  // Item 995 is 0x03E3 with 0x80 added to its low byte, giving 03 63. The child index -1 follows
  // low byte first with the same change, 7F FF, and then the uid of component 3 in interface 7,
  // low half before high half.
  EXPECT_EQ(w.host.packets[0].second, (std::vector<uint8_t>{0x03, 0x63, 0x7F, 0xFF, 0x00, 0x03, 0x00, 0x07}));
  // Bit 3 clear, or the wrong client state: no packet.
  w.At(3).eventMask = 0;
  ASSERT_EQ(w.Run(Push({Uid(3), -1}) + Op("InvokeComponentOption3")), ScriptStatus::Continue);
  w.At(3).eventMask = 1 << 1;
  w.At(3).runtimeText = "abc";
  w.At(3).targetKind = 5;
  // Bit 1 now permits option 1, so the client state alone is what keeps this packet back.
  w.host.clientState = 10;
  ASSERT_EQ(w.Run(Select(Uid(3)) + Push({1}) + Op("InvokeComponentOption")), ScriptStatus::Continue);
  EXPECT_EQ(w.host.packets.size(), 1u);
  w.host.clientState = 20;
  ASSERT_EQ(w.Run(Push({Uid(3), -1, 1}) + Op("InvokeComponentOptionByUid")), ScriptStatus::Continue);
  ASSERT_EQ(w.host.packets.size(), 2u);
  EXPECT_EQ(w.host.packets[1].first, 17);
  // The target kind 5 is sent as 128 - 5 = 0x7B, followed by the target text and its closing zero.
  // Then come the uid with its high byte first, the child index -1 as FF FF, and option 1 as 128 -
  // 1 = 0x7F.
  EXPECT_EQ(w.host.packets[1].second,
            (std::vector<uint8_t>{0x7B, 'a', 'b', 'c', 0x00, 0x00, 0x07, 0x00, 0x03, 0xFF, 0xFF, 0x7F}));
  // The values just outside 1..10. Unlike a barred option, they end the script in an error.
  for (int32_t option : {0, 11}) {
    EXPECT_EQ(w.Run(Select(Uid(3)) + Push({option}) + Op("InvokeComponentOption")), ScriptStatus::Error) << option;
  }
  // Continue: one packet while one is held.
  ASSERT_EQ(w.Run(Select(Uid(2)) + Op("SendComponentContinue") + Push({Uid(2)}) + Op("SendComponentContinueByUid")),
            ScriptStatus::Continue);
  ASSERT_EQ(w.host.packets.size(), 3u);
  EXPECT_EQ(w.host.packets[2].first, 110);
  // The uid goes out low byte first, 02 00 07 00, and the child index -1 follows as FF FF.
  EXPECT_EQ(w.host.packets[2].second, (std::vector<uint8_t>{2, 0, 7, 0, 0xFF, 0xFF}));
  ASSERT_EQ(w.Run(Op("CloseModalSubInterfaces") + Push({Uid(2)}) + Op("SendComponentContinueByUid")),
            ScriptStatus::Continue);
  // Closing the sub-interfaces also releases the held continue. Without that release the count
  // would stop at 4.
  EXPECT_EQ(w.host.packets.size(), 5u) << "the close packet, then a continue again";
  // Focus.
  ASSERT_EQ(w.Run(Push({Uid(1), -1}) + Op("SetFocusedComponent")), ScriptStatus::Continue);
  EXPECT_TRUE(w.manager->SelectionActive());
  // Open interfaces: none yet, then a top-level one.
  ASSERT_EQ(w.Run(Op("GetTopLevelInterface") + Op("GetOpenInterfaceCount") + Push({0}) + Op("GetOpenInterface") +
                  Push({3, 4}) + Op("SetInterfaceValuePair") + Push({5, 6}) + Op("SetOptionDefaultPair")),
            ScriptStatus::Continue);
  // With no top-level interface, its id is -1, the count is 0 and a query at index 0 answers -1
  // and not an error.
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{-1, 0, -1}));
  EXPECT_EQ(w.manager->interfaceValuePair[1], 4);
  EXPECT_EQ(w.manager->optionDefaultPair[0], 5);
  w.manager->SetTopLevelInterface(kInterface);
  ASSERT_EQ(w.Run(Op("GetTopLevelInterface") + Op("GetOpenInterfaceCount") + Push({0}) + Op("GetOpenInterface") +
                  Push({1}) + Op("GetOpenInterface")),
            ScriptStatus::Continue);
  // The top-level interface itself counts as open and is entry 0. Index 1 is past the end and
  // gives -1.
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{kInterface, 1, kInterface, -1}));
}

// Bad operands end the script with a report and touch nothing out of range.
TEST(ComponentOperations, BadOperandsEndTheScriptWithAReport) {
  struct Bad {
    const char* what;
    std::string body;
  };
  // Operand order matters here: uid forms take the uid last, so a misplaced value could end the
  // script for another reason than the one named. Child type 256 is refused because its low byte
  // is 0.
  const std::vector<Bad> cases = {
      {"uid -1", Push({0xFF, -1}) + Op("SetComponentColourByUid")},
      {"an interface that does not exist", Push({0xFF, 99 << 16}) + Op("SetComponentColourByUid")},
      {"an index beyond the interface", Push({0xFF, Uid(200)}) + Op("SetComponentColourByUid")},
      {"an empty selection", Push({0xFF}) + Op("SetComponentColour")},
      {"a hook on a missing component", Push({5, -1}, {""}) + Op("SetComponentHook4ByUid")},
      {"a negative child index", Push({Uid(6), 3, -1}) + Op("CreateChildComponent")},
      {"a child type of 0", Push({Uid(6), 256, 0}) + Op("CreateChildComponent")},
      {"a child of an interface that does not exist", Push({99 << 16, 3, 0}) + Op("CreateChildComponent")},
      {"a zero scale divisor", Push({1, 900, 3, 0, 1, 2, 3, 4, 5, 6, Uid(4)}) + Op("SetModelPartTransformedByUid")},
      {"a trigger count beyond the stack", Push({5, 900, Uid(1)}, {"Y"}) + Op("SetComponentHook18ByUid")},
      {"key timing without bindings", Push({1, 5, 10, Uid(1)}) + Op("SetComponentOptionKeyTimingByUid")},
      {"key timing of option 0", Push({0, 5, 10, Uid(1)}) + Op("SetComponentOptionKeyTimingByUid")},
      {"a key code for option 11", Push({11, 65, Uid(1)}) + Op("SetComponentOptionKeyCodeByUid")},
      {"a drag parent that does not exist", Push({Uid(90), -1, Uid(1)}) + Op("SetComponentDragParentByUid")},
      {"the layer of a missing uid", Push({Uid(90)}) + Op("GetComponentLayerByUid")},
      {"the count of a missing interface", Push({99}) + Op("GetInterfaceComponentCount")},
      {"deleting a component that is no child", Select(Uid(1)) + Op("DeleteActiveChildComponent")},
  };
  for (const Bad& c : cases) {
    ComponentWorld w;
    EXPECT_EQ(w.Run(c.body), ScriptStatus::Error) << c.what;
    // A status alone would not tell a maintainer which operand was refused, so the report must not
    // be empty.
    EXPECT_FALSE(w.machine.LastReport().empty()) << c.what;
    // Component 1 keeps its starting colour. Four of the cases try to write a colour through an
    // unusable target, and none may land here.
    EXPECT_EQ(w.At(1).colour, 0x112233) << c.what;
  }
}

TEST(ComponentOperations, OutOfRangeIndexesChangeNothing) {
  ComponentWorld w;
  // The values lie just outside each range, 0 and 11 for options or 16 and -1 for recolours, plus
  // part 1000000, which must not make the lists grow to that size. One script runs them in a row,
  // so an error in any of them would show in the status.
  const std::string body = Push({16, 1, 2, Uid(4)}) + Op("SetModelRecolourByUid") +
                           Push({-1, 1, 2, Uid(4)}) + Op("SetModelRecolourByUid") +
                           Push({0, 900, Uid(4)}) + Op("SetModelPartModelByUid") +
                           Push({1, 0, 5, 6, Uid(4)}) + Op("SetModelPartRecolourPairByUid") +
                           Push({1000000, 900, Uid(4)}) + Op("SetModelPartModelByUid") +
                           Push({0, Uid(1)}) + Op("GetComponentOptionByUid") + Push({0, 9, Uid(1)}) +
                           Op("SetComponentOptionCursorByUid") + Push({11, 9, Uid(1)}) +
                           Op("SetComponentOptionCursorByUid");
  ASSERT_EQ(w.Run(body), ScriptStatus::Continue) << w.machine.LastReport();
  EXPECT_TRUE(w.As<ModelComponent>(4).recolourFind.empty());
  // The range is tested before the customisation is made, so a refused part leaves no empty record
  // behind.
  EXPECT_EQ(w.As<ModelComponent>(4).customisation, nullptr);
  EXPECT_TRUE(w.At(1).opCursors.empty());
  // The option getter still pushes its one text, so the stack keeps the height the script expects.
  EXPECT_EQ(w.Strings(), std::vector<std::string>{""});
}

TEST(ComponentOperations, AnInterfaceDecodedByAUidLookupKeepsItsRecords) {
  ComponentWorld w;
  // Interface 8 holds a single layer and has not been decoded when the script first names it.
  RecordSpec layer;
  layer.extra = LayerExtra(0, 0);
  w.data.Add(8, {layer});
  ASSERT_EQ(w.Run(Push({0x10, 8 << 16}) + Op("SetComponentColourByUid")), ScriptStatus::Continue)
      << w.machine.LastReport();
  EXPECT_EQ(w.registry->Size(), 0u) << "decoded by this lookup: the server's record stays";
  ASSERT_EQ(w.Run(Push({0x10, Uid(1)}) + Op("SetComponentColourByUid")), ScriptStatus::Continue);
  // The same instruction on a component of the interface that was already decoded, to show that
  // the empty registry above came from the timing of the decoding and not from the instruction.
  EXPECT_TRUE(w.Ended(6, Uid(1))) << "decoded before: the record ends";
}

TEST(ComponentOperations, HiddenRunTimeChildren) {
  ComponentWorld w;
  const std::string body = Push({Uid(6), 3, 0}) + Op("CreateChildComponent") + Push({1}) + Op("SetComponentHidden") +
                           Op("GetComponentHidden") + Op("DeleteActiveChildComponent") + Op("GetComponentHidden");
  ASSERT_EQ(w.Run(body), ScriptStatus::Continue) << w.machine.LastReport();
  // The second 1 proves little by itself, because this child was hidden before it was deleted. The
  // second world repeats the steps with a visible child.
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(w.registry->Size(), 0u);
  ComponentWorld v;
  ASSERT_EQ(v.Run(Push({Uid(6), 3, 0}) + Op("CreateChildComponent") + Op("GetComponentHidden") +
                  Op("DeleteActiveChildComponent") + Op("GetComponentHidden")),
            ScriptStatus::Continue);
  EXPECT_EQ(v.Ints(), (std::vector<int32_t>{0, 1})) << "a child its layer no longer lists reads hidden";
}

TEST(ComponentOperations, EveryOperationIsInTheOpcodeTable) {
  ScriptOpcodeTable table;
  RegisterComponentScriptOperations(table);
  // 135 paired operations and a second active opcode, 47 hook instructions
  // in two forms, and the selection, tree, option and interface ones.
  EXPECT_EQ(table.RegisteredCount(), 271 + 2 * 47 + 34);
  for (const char* name : {"SetComponentPosition", "SetComponentPositionByUid", "GetTextFontAt1422", "SetComponentParamAt904",
                           "ShowItemWithStackCountByUid", "SetComponentHook49ByUid", "InvokeComponentOptionByUid",
                           "SendComponentContinue", "GetComponentLayer", "CreateChildComponent"}) {
    const int32_t opcode = ScriptOpcodeTable::FindByName(name);
    // Stops before the cast, which would turn a negative result into some other valid-looking
    // opcode number.
    ASSERT_GE(opcode, 0) << name;
    EXPECT_NE(table.Get(static_cast<uint16_t>(opcode)), nullptr) << name;
  }
}

// A hook that gives layer 6 thousands of children, then repeats one walk of
// them until its budget ends: the rounds it finishes (counted in client
// variable 300) are as many as each walk's charge allows.
TEST(ComponentOperations, WalksOfALargeLayerAreChargedByItsChildren) {
  constexpr int32_t kChildren = 3000;
  const struct {
    const char* what;
    std::string walk;
    uint64_t charge;  // per round, beyond the round's own instructions
  } cases[] = {
      // The layer, its child 7 and the children made: all laid out again.
      {"size of the layer", Push({150, 100, 0, 0, Uid(6)}) + Op("SetComponentSizeByUid"), (kChildren + 1) * 4},
      {"count of its children", Push({Uid(6)}) + Op("GetComponentChildCount") + Op("DiscardInt"),
       kChildren / ScriptState::kElementsPerCharge},
  };
  for (const auto& c : cases) {
    ComponentWorld w;
    // The walk never ends by itself and the script is cut off, so its round count is kept in a
    // client variable, where it can be read after the run.
    const auto rounds = w.machine.source.DefineVariable(2, 300, ScriptValueType::Int);
    // The first loop makes children 0 to 2999 with int local 0 as the index. The local is then set
    // back to 0 and counts rounds, and it is copied to the variable after each walk, so a round
    // cut short is not counted.
    const std::string body = R"(
make:
  int )" + std::to_string(Uid(6)) + R"(
  int 3
  op @PushIntLocal 0
  op @CreateChildComponent
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  int )" + std::to_string(kChildren) +
                             R"(
  jump @BranchIfLess make
  int 0
  op @PopIntLocal 0
walk:
)" + c.walk + R"(
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  var @SetVariable 2 300 0
  jump @Jump walk
)";
    // Reaching the limit is the expected end. Any other status would mean that the script failed
    // while making the children or during a walk.
    ASSERT_EQ(w.Run(body), ScriptStatus::LimitExceeded) << c.what << " " << w.machine.LastReport();
    const auto finished = static_cast<uint64_t>(TypedValueAsInt(w.machine.client.GetValue(*rounds)));
    // The making takes about 11 instructions a child; a round about 12 more.
    const uint64_t left = ScriptRunner::kHookLimit - 11 * kChildren;
    // Too many finished rounds would mean that a walk is charged less than its children call for.
    // Resizing the layer costs 3001 * 4 = 12004 a round.
    EXPECT_LE(finished, left / c.charge) << c.what;
    // The other side of the bound, against charging too much. The 20 covers the round's own
    // instructions with some room, and the 1 allows for the round that was cut off.
    EXPECT_GE(finished, left / (c.charge + 20) - 1) << c.what;
  }
}

}  // namespace
}  // namespace hlx::test
