// The census of the answers the running client gives from its device and
// start-up state: the graphics settings' capability record is what the
// render device detected, planar reflections follow the water's refraction
// block, the start-up benchmark's end cleared the client object's start-up
// byte and allowed the world to load, the renderer's benchmark tests have no
// pass reaction, and the answers for data this client has no source for are
// the named ones.
#include <memory>

#include "app/boot/FrameRenderer.h"
#include "app/client/ClientObject.h"
#include "app/init/renderer/BenchmarkTestsWiring.h"
#include "app/init/StartupWorkWiring.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/tick/DefinitionTicker.h"
#include "app/tick/GpuBenchmark.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "render/gl/RenderDevice.h"
#include "renderer/core/SceneRenderer.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/InWorldClient.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, TheSettingsCapabilityRecordIsWhatTheDeviceDetected) {
  const RenderDevice* device = RenderDevice::Get();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer);
  const GpuCapabilities& gpu = device->capabilities;
  const GpuMemoryInfo& memory = device->memory;
  const DeviceCapabilities& c = Inside(App()).rendering.frameRenderer->Capabilities();
  EXPECT_EQ(c.performanceTier, memory.videoMemoryClass);
  EXPECT_EQ((c.bloomFormatFlags & kBloomFormatR11fG11fB10f) != 0, gpu.canRenderR11fG11fB10f);
  EXPECT_EQ((c.bloomFormatFlags & kBloomFormatRgba16f) != 0, gpu.canRenderRgba16f);
  EXPECT_EQ((c.bloomFormatFlags & kBloomFormatRgba32f) != 0, gpu.canRenderRgba32f);
  EXPECT_EQ(c.bloomFormatFlags & ~7u, 0u);
  EXPECT_EQ(c.lightingCapable, kLightingCapableWithoutDetectionRule);
  EXPECT_EQ(c.canopyCutoutCapable, gpu.hasOcclusionQuery);
  EXPECT_EQ(c.hasTextureBarrier, gpu.hasTextureBarrier);
  const uint64_t available =
      memory.availableVideoMemoryKb > 0 ? static_cast<uint64_t>(memory.availableVideoMemoryKb) * 1024u : 0u;
  EXPECT_EQ(c.videoMemoryBytes, available);
  // Mesa's software device renders every float format, has occlusion
  // queries and answers no memory query.
  EXPECT_NE(c.bloomFormatFlags, 0u) << "the bloom targets' probes made their targets";
  EXPECT_TRUE(c.canopyCutoutCapable);
  EXPECT_EQ(memory.availableVideoMemoryKb, GpuMemoryInfo::kVideoMemoryNotReported) << gpu.rendererName;
  EXPECT_EQ(c.videoMemoryBytes, kVideoMemoryNotAvailable);
  EXPECT_GT(c.performanceTier, 0) << "a modern device with the machine's memory";
  // The settings read the record: bloom and the canopy cutout are offered.
  ASSERT_TRUE(Inside(App()).clientSettings.graphicsSettings);
  EXPECT_GT(Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::Bloom).Maximum(), 0);
  EXPECT_EQ(Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::CanopyCutout).Maximum(), 1);
}

TEST_F(HostCensus, PlanarReflectionsAreSupportedWhereTheWatersRefractionBlockAcceptsTheDevice) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer && Inside(App()).clientSettings.graphicsSettings);
  const UniformBlock* refraction = renderer->effectDefines.Block(kRefraction);
  ASSERT_NE(refraction, nullptr);
  const bool supported = refraction->IsSupported();
  EXPECT_EQ(Inside(App()).rendering.frameRenderer->SupportsPlanarReflections(), supported);
  EXPECT_TRUE(supported) << "Mesa has depth textures, texture arrays and the depth copy shaders";
  // The reflections setting switches the refraction define to that answer
  // from its value 1 on, and off at 0.
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int32_t before = settings.Value(GraphicsSettingId::Reflections);
  for (const int32_t value : {0, 1, 2, 3}) {
    settings.Set(GraphicsSettingId::Reflections, value);
    ASSERT_EQ(settings.Value(GraphicsSettingId::Reflections), value);
    EXPECT_EQ(renderer->effectDefines.IsRequested(kRefraction), value != 0 && supported) << value;
  }
  settings.Set(GraphicsSettingId::Reflections, before);
  Client().RunFor(50);
}

TEST_F(HostCensus, TheStartupBenchmarksEndClearedTheStartupByteAndAllowedWorldLoading) {
  GpuBenchmark* benchmark = ClientGpuBenchmark(Inside(App()).clientMembers);
  ASSERT_NE(benchmark, nullptr);
  ASSERT_NE(benchmark->State(), GpuBenchmark::kRunning) << "the start-up run ends with the first frame";
  ASSERT_TRUE(Members().clientObject);
  EXPECT_EQ(Members().clientObject->startupByte, 0);
  ASSERT_TRUE(Members().world);
  EXPECT_TRUE(Members().world->loadingAllowed);
}

TEST_F(HostCensus, TheRenderersBenchmarkTestsHaveNoPassReaction) {
  auto* tests = dynamic_cast<ClientBenchmarkTests*>(Members().benchmarkTests.get());
  ASSERT_NE(tests, nullptr);
  for (const int32_t kind : GpuBenchmark::kTestKinds) {
    std::unique_ptr<GpuBenchmarkTest> test = tests->CreateTest(kind);
    ASSERT_NE(test, nullptr) << kind;
    EXPECT_EQ(test->Key(), kind);
    EXPECT_FALSE(test->HasOnPass()) << kind;
  }
}

TEST_F(HostCensus, DataWithoutASourceInThisClientAnswersItsNamedNotAvailable) {
  ASSERT_TRUE(Inside(App()).rendering.materialContext);
  const MapSquareMaterialContext* ground = Inside(App()).rendering.materialContext->GroundMaterials();
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->TextureCount(), ClientGroundMaterials::kNoTextureMaterialTable);
  TickDefinitions* definitions = Inside(App()).subsystems.definitions.get();
  ASSERT_NE(definitions, nullptr);
  ASSERT_NE(definitions->Manager(), nullptr) << "the client's own definition manager";
  EXPECT_EQ(definitions->LoginMusicTrack(), DefinitionTicker::kNoLoginMusicTrack);
}

}  // namespace
}  // namespace hlx
