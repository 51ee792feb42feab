// The value popups above entities read their definitions from the overhead
// marks of the configuration archive: a mark decoded from its opcodes
// becomes the popup definition the overlays lay out and draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/init/world/EntityOverlayWiring.h"
#include "definitions/bulk/DefinitionPool.h"
#include "definitions/types/OverheadDefinitions.h"
#include "interface/menu/EntityOverlay.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

TEST(OverlayPopupDefinition, AnOverheadMarkBecomesThePopupDefinition) {
  const std::vector<uint8_t> bytes = {
      1,    0x00, 0x07,                  // font 7
      2,    0x12, 0x34, 0x56,            // text colour
      3,    0x00, 0x0B,                  // sprite3 (icon) 11
      4,    0x00, 0x0C,                  // sprite4 (left) 12
      5,    0x00, 0x0D,                  // sprite5 (middle) 13
      6,    0x00, 0x0E,                  // sprite6 (right) 14
      7,    0xFF, 0xEC,                  // movement x -20
      10,   0x00, 0x1E,                  // movement y 30
      14,   0x00, 0x19,                  // fade start 25
      13,   0x00, 0x05,                  // text y offset 5
      16,   0x00, 0x03, 0xFF, 0xFC,      // offsets 3, -4
      8,    0x00, '%',  '1',  'x',  0,   // template "%1x"
      19,   0x00, 0x0A,                  // multiplier 10
      20,   0x00, 0x03,                  // divisor 3
      17,   0x00, 0x07, 0xFF, 0xFF, 1,   // selectors: bit 7, no variable; two ids
      0x00, 0x64, 0x00, 0x65,            // 100, 101 (the default -1 follows)
      0};
  DefinitionRef<OverheadMarkDefinition> mark = MakePooledDefinition<OverheadMarkDefinition>(nullptr, 1);
  ASSERT_TRUE(mark);
  ByteBuffer buffer = test::ToBuffer(bytes);
  ASSERT_TRUE(IsDone(mark->Decode(buffer)));

  const PopupDefinition p = PopupDefinitionOf(*mark);
  EXPECT_EQ(p.sprites[0], 11);  // icon
  EXPECT_EQ(p.sprites[1], 13);  // middle
  EXPECT_EQ(p.sprites[2], 12);  // left
  EXPECT_EQ(p.sprites[3], 14);  // right
  EXPECT_EQ(p.fontId, 7);
  EXPECT_EQ(p.textColour, 0x123456);
  EXPECT_EQ(p.movementX, -20);
  EXPECT_EQ(p.movementY, 30);
  EXPECT_EQ(p.fadeStart, 25);
  EXPECT_EQ(p.textYOffset, 5);
  EXPECT_EQ(p.xOffset, 3);
  EXPECT_EQ(p.yOffset, -4);
  EXPECT_EQ(p.variableBit, 7);
  EXPECT_EQ(p.variable, -1);
  EXPECT_EQ(p.variants, (std::vector<int32_t>{100, 101, -1}));
  // Multiplied and divided as the popup's text shows it: 37 * 10 / 3.
  EXPECT_EQ(EntityOverlay::PopupText(p, 37), "123x");
}

TEST(OverlayPopupDefinition, AnEmptyMarkShowsTheValueAsItIs) {
  DefinitionRef<OverheadMarkDefinition> mark = MakePooledDefinition<OverheadMarkDefinition>(nullptr, 2);
  ASSERT_TRUE(mark);
  const PopupDefinition p = PopupDefinitionOf(*mark);
  EXPECT_EQ(p.fadeStart, -1);
  EXPECT_EQ(p.fontId, -1);
  EXPECT_TRUE(p.variants.empty());
  EXPECT_EQ(p.multiplier, 1);
  EXPECT_EQ(p.divisor, 1);
  for (int32_t sprite : p.sprites) EXPECT_EQ(sprite, -1);
}

}  // namespace
}  // namespace hlx
