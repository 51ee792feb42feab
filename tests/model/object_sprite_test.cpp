// Object sprites: the key, zoom, angle and second-model rules and the
// sprite camera's projection. The sprites drawn on Mesa are tested where
// the scene renderer draws them (tests/renderer/object_sprite_gl_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "core/math/Aabb.h"
#include "model/sprite/ObjectSpriteRenderer.h"

namespace hlx {
namespace {

TEST(ObjectSpriteMathTest, KeyAnglesAndSecondModels) {
  EXPECT_EQ(ObjectSpriteKey(-1, 0, false, 0), ~uint64_t{0});
  const uint64_t outline1 = ObjectSpriteKey(4151, 1, false, 0);
  const uint64_t outline2 = ObjectSpriteKey(4151, 2, false, 0);
  EXPECT_EQ(outline1, uint64_t{4151} | 1u << 17 | 1u << 18);
  EXPECT_EQ(outline1 ^ outline2, uint64_t{3} << 18);
  EXPECT_EQ(ObjectSpriteKey(5, 0, true, 0x334455), uint64_t{5} | 1u << 17 | 1u << 20 | uint64_t{0x334455} << 21);
  EXPECT_EQ(ObjectSpriteZoom(1000, 2, false), 1080);
  EXPECT_EQ(ObjectSpriteZoom(1000, 1, false), 1000);
  EXPECT_EQ(ObjectSpriteZoom(1000, 2, true), 1500);

  EXPECT_NEAR(ObjectSpriteAngle(-1), -0.00307f, 1e-5f);  // t = 16376 - 16384 = -8
  EXPECT_NEAR(ObjectSpriteAngle(1024), 3.14159f, 1e-4f);  // t = 8192
  EXPECT_NEAR(ObjectSpriteAngle(1025), -3.13852f, 1e-4f);  // t = 8200 - 16384

  struct Case {
    int16_t ids[4], flags[4];
    int32_t id;
    bool overlay;
  } cases[] = {
      {{10, 20, 30, 40}, {-1, 0, -1, 0}, 40, true},   // P4 decides before P2
      {{10, 20, 30, 40}, {-1, 0, -1, -1}, 20, false},  // P2 is an underlay
      {{10, 20, 30, 40}, {-1, -1, 0, -1}, 30, false},
      {{-1, 20, 30, 40}, {0, 0, 0, 0}, -1, false},    // P1 decides: no model
      {{10, 20, 30, 40}, {-1, -1, -1, -1}, -1, false},
  };
  for (const Case& c : cases) {
    ObjectSpriteDefinition definition;
    std::copy(c.ids, c.ids + 4, definition.pairIds);
    std::copy(c.flags, c.flags + 4, definition.pairFlags);
    const ObjectSpriteSecondModel second = SelectSecondModel(definition);
    EXPECT_EQ(second.id, c.id);
    if (c.id != -1) {
      EXPECT_EQ(second.overlay, c.overlay);
    }
  }

  // The camera: a view-space point lands at (16 + 512 x / z, 16 + 512 y / z).
  Aabb placed({-10, -10, 500}, {10, 10, 900});
  float p[16];
  ObjectSpriteProjection(placed, p);
  const float x = 30.0f, y = -20.0f, z = 700.0f;
  const float clipX = p[0] * x + p[8] * z, clipY = p[5] * y, clipW = p[11] * z;
  EXPECT_NEAR((clipX / clipW + 1.0f) * 18.0f, 16.0f + 512.0f * x / z, 1e-3f);
  EXPECT_NEAR((clipY / clipW + 1.0f) * 16.0f, 16.0f + 512.0f * y / z, 1e-3f);
  const float nearZ = 499.0f, farZ = 901.0f;
  EXPECT_NEAR((p[10] * nearZ + p[14]) / nearZ, -1.0f, 1e-4f);
  EXPECT_NEAR((p[10] * farZ + p[14]) / farZ, 1.0f, 1e-4f);
}

}  // namespace
}  // namespace hlx
