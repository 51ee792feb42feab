// Sprite and model components are device resources: a device reset drops
// the sprite's item icon and the model component's model, its request and
// model set, and the model is built again, its animation from the start, at
// the next draw.
#include <gtest/gtest.h>

#include <memory>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/InterfaceSet.h"
#include "model/RenderModel.h"
#include "model/sprite/ObjectSpriteRenderer.h"
#include "render/device/DeviceReset.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

class ComponentDeviceResetTest : public test::GlTest {};

TEST_F(ComponentDeviceResetTest, ADeviceResetDropsTheComponentsIconsAndModels) {
  RenderContext& context = ReadyMainContext();
  InterfaceSet set(nullptr, &CreateComponent);
  SpriteComponent sprite(&set, 0);
  ModelComponent model(&set, 0);
  EXPECT_TRUE(sprite.Registered());
  EXPECT_TRUE(model.Registered());
  sprite.itemIcon = std::make_shared<ObjectSpriteState>();
  sprite.textureKey = 77;
  model.drawnModel = MakeShared<RenderModel>();
  model.requestModel = MakeShared<RenderModel>();
  model.drawnSource = model.requestModel;
  model.modelDirty = false;
  model.animationDirty = false;

  ASSERT_TRUE(DeviceReset(context, context.Desc()));
  EXPECT_FALSE(sprite.itemIcon);
  EXPECT_EQ(sprite.textureKey, -1);
  EXPECT_FALSE(model.drawnModel);
  EXPECT_FALSE(model.requestModel);
  EXPECT_FALSE(model.drawnSource);
  EXPECT_FALSE(model.modelSet);
  EXPECT_TRUE(model.modelDirty) << "built again at the next draw";
  EXPECT_TRUE(model.animationDirty);
}

}  // namespace
}  // namespace hlx
