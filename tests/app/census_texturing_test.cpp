// The "Texturing" setting in the running client: its range comes from the
// device's feature level, which is the shader level the capability
// detection read from the GL context's shading-language version; the value
// it applies is the process-wide texturing mode that the material atlases,
// the material registration and the map squares' scene requests read, from
// the settings' load at boot and on every change after it; and the change
// callback sets the material flags beside it.
#include "app/ClientApplication.h"
#include "app/boot/FrameRenderer.h"
#include "app/init/MaterialContextWiring.h"
#include "render/atlas/MaterialDefinition.h"
#include "render/gl/RenderDevice.h"
#include "scene/mapsquare/MapReadiness.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

TEST_F(HostCensus, TheDevicesShaderLevelIsTheFeatureLevelThatBoundsTexturing) {
  const RenderDevice* device = RenderDevice::Get();
  ASSERT_NE(device, nullptr);
  const GpuCapabilities& caps = device->capabilities;
  // Mesa's software device reports a shading language of 4.50: the modern
  // level, not the legacy level 2 (below 1.30).
  EXPECT_GE(caps.glslMajorVersion * 100 + caps.glslMinorVersion, 130) << caps.shadingLanguageText;
  EXPECT_EQ(caps.shaderLevel, 3) << caps.shadingLanguageText;
  ASSERT_TRUE(App().frameRenderer && App().graphicsSettings);
  EXPECT_EQ(App().frameRenderer->Capabilities().featureLevel, caps.shaderLevel);
  // A device of any level but 2 offers texturing off and on; the
  // uncompressed value 2 is never offered.
  const Setting& texturing = App().graphicsSettings->Get(GraphicsSettingId::Texturing);
  EXPECT_EQ(texturing.Minimum(), 0);
  EXPECT_EQ(texturing.Maximum(), 1);
}

TEST_F(HostCensus, TheTexturingModeIsTheSettingsValueFromTheBoot) {
  ASSERT_TRUE(App().frameRenderer && App().graphicsSettings && App().materialContext);
  const Setting& texturing = App().graphicsSettings->Get(GraphicsSettingId::Texturing);
  // The census's first start has no stored value: the load takes the maximum.
  EXPECT_EQ(texturing.GetValue(), texturing.Maximum());
  EXPECT_EQ(GetTexturingMode(), texturing.GetValue());
  EXPECT_EQ(App().materialContext->GroundMaterials()->TextureMode(), texturing.GetValue());
}

TEST_F(HostCensus, EveryTexturingChangeSetsTheModeAndTheMaterialFlags) {
  ASSERT_TRUE(App().frameRenderer && App().graphicsSettings && App().materialContext);
  Setting& texturing = App().graphicsSettings->Get(GraphicsSettingId::Texturing);
  FrameRenderer& host = *App().frameRenderer;
  const int before = texturing.GetValue();
  ASSERT_EQ(before, 1) << "the census runs with texturing on";
  // An assignment as a script makes it (no force), then back.
  for (const int value : {0, before}) {
    SCOPED_TRACE(value);
    texturing.SetValue(value, &host, &host);
    ASSERT_EQ(texturing.GetValue(), value);
    EXPECT_EQ(GetTexturingMode(), value);
    EXPECT_EQ(App().materialContext->GroundMaterials()->TextureMode(), value);
    const MaterialFlags flags = GetMaterialFlags();
    EXPECT_FALSE(flags.first);
    EXPECT_EQ(flags.second, value == 1);
    EXPECT_EQ(flags.third, value == 1);
  }
  // Values out of the device's range are clamped into it, mode and all.
  texturing.SetValue(2, &host, &host);
  EXPECT_EQ(texturing.GetValue(), 1);
  EXPECT_EQ(GetTexturingMode(), 1);
  // Turning ground blending off turns texturing off with it.
  Setting& blending = App().graphicsSettings->Get(GraphicsSettingId::GroundBlending);
  ASSERT_TRUE(Client().RunUntil([&] {
    blending.SetValue(0, &host, &host);
    return blending.GetValue() == 0;
  }, 60)) << "the ground-blending guard holds while a square near the focus is being built";
  EXPECT_EQ(texturing.GetValue(), 0);
  EXPECT_EQ(GetTexturingMode(), 0);
  // Texturing on again takes ground blending along, once the squares that
  // texturing off sent to be built again are built (until then the guard
  // holds ground blending where it is).
  auto* map = dynamic_cast<LoadedSquareMap*>(host.CurrentWorld());
  ASSERT_TRUE(Client().RunUntil([&] { return AreRequiredSquaresReady(map); }, 120));
  texturing.SetValue(1, &host, &host);
  EXPECT_EQ(blending.GetValue(), 1);
  EXPECT_EQ(GetTexturingMode(), 1);
}

}  // namespace
}  // namespace hlx
