// The application's init brings up the built-in primitive programs: the set
// exists once the init returns, is registered with the render device as a
// device resource, holds every program the GPU can run under its name, comes
// back ready after a device loss and restore, and goes at shutdown.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/Application.h"
#include "core/threads/ThreadPool.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ProgramSet.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TestApplication.h"

namespace hlx {
namespace {

class PlainApp : public test::TestApplication {
 public:
  explicit PlainApp(SteadyClock& clock) : TestApplication(clock) {}
  void Tick(bool) override {}
  void Draw(float) override {}
};

class PrimitiveProgramsInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(0), 0);
    pool = std::make_unique<ThreadPool>();
    pool->Start(1);
    app = std::make_unique<PlainApp>(clock);
    app->SetThreadPool(*pool);
  }
  void TearDown() override {
    if (app) {
      app->Shutdown();
      app->DestroyWindow();
      app.reset();
    }
    pool.reset();
  }

  void ExpectEveryProgramReady(ProgramSet& set) {
    const GpuCapabilities& caps = RenderDevice::Get()->capabilities;
    int ready = 0;
    for (int32_t slot = 0; slot < ProgramSet::kSlotCount; ++slot) {
      if (!ProgramSet::SlotSupported(slot, caps)) continue;
      ShaderProgram& program = set.Program(slot);
      EXPECT_TRUE(program.PrepareForUse()) << ProgramSet::SlotName(slot) << ": " << program.infoLog;
      EXPECT_EQ(program.State(), ShaderProgram::kLinked) << ProgramSet::SlotName(slot);
      EXPECT_EQ(program.name, ProgramSet::SlotName(slot));
      ready += 1;
    }
    // Colour, textured, blended, cube and depth views run everywhere.
    EXPECT_GE(ready, 10);
  }

  ManualClock clock;
  std::unique_ptr<ThreadPool> pool;
  std::unique_ptr<PlainApp> app;
};

TEST_F(PrimitiveProgramsInitTest, InitBuildsTheSetAndShutdownDeletesIt) {
  ASSERT_TRUE(app->Init(InitParams{}));
  ProgramSet* set = ProgramSet::Get();
  ASSERT_NE(set, nullptr);
  RenderDevice* device = RenderDevice::Get();
  const auto& resources = device->Resources(ProgramSet::kCategory);
  EXPECT_NE(std::find(resources.begin(), resources.end(), set), resources.end()) << "a device resource";
  ExpectEveryProgramReady(*set);

  // A lost device releases the programs; the restored one builds them again.
  device->WalkReset(0);
  EXPECT_EQ(set->Program(ProgramSet::kColour).State(), ShaderProgram::kEmpty);
  device->WalkReset(1);
  ASSERT_EQ(ProgramSet::Get(), set);
  ExpectEveryProgramReady(*set);

  // A second init keeps the one set.
  ASSERT_TRUE(app->Init(InitParams{}));
  EXPECT_EQ(ProgramSet::Get(), set);

  app->Shutdown();
  EXPECT_EQ(ProgramSet::Get(), nullptr);
}

}  // namespace
}  // namespace hlx
