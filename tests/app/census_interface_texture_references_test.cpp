// The scripts' component texture references in the running client: a
// reference asks the client's interface sprites for the sprite (bits 0-15
// of the key), and a reference made while the sprite is loaded counts one
// more use of it, once per component and key.
#include <cstdint>
#include <string>
#include <vector>

#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/tick/Interface2D.h"
#include "app/tick/InterfaceSprites.h"
#include "cache/CacheManager.h"
#include "interface/Component.h"
#include "interface/InterfaceManager.h"
#include "interface/InterfaceSet.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

std::string ReferenceScript(int32_t uid, int32_t value, int32_t flag) {
  return "script 1 \"texture\"\n  int " + std::to_string(uid) + "\n  int " + std::to_string(value) + "\n  int " +
         std::to_string(flag) + "\n  op @AddComponentTextureReference\n  op @ReturnFromScript\nend\n";
}

TEST_F(HostCensus, AComponentTextureReferenceLoadsAndCountsTheClientsSprite) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  ASSERT_TRUE(Inside(App()).rendering.interface2D);
  InterfaceSprites& sprites = Inside(App()).rendering.interface2D->Sprites();
  ASSERT_NE(sprites.Objects(), nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return static_cast<bool>(runtime->Manager().TopLevel()); }, 60));
  int32_t uid = -1;
  for (const ChildEntry& entry : runtime->Manager().TopLevel()->RootList()) {
    if (entry.component) {
      uid = entry.component->Uid();
      break;
    }
  }
  ASSERT_NE(uid, -1) << "the top-level interface has a root component";
  // A sprite of the archive the client has not loaded.
  std::vector<uint32_t> ids;
  uint64_t size = 0;
  ASSERT_TRUE(Inside(App()).cacheUpdate.cacheManager->CurrentGroupIds(Interface2D::kSpriteArchive, ids, size));
  int32_t sprite = -1;
  for (uint32_t id : ids) {
    if (id < 0x10000 && !sprites.Objects()->Contains(KeyedGpuObjectCache::Key(static_cast<int32_t>(id), nullptr))) {
      sprite = static_cast<int32_t>(id);
      break;
    }
  }
  ASSERT_NE(sprite, -1) << "every sprite of the archive is loaded already";

  test::ClientScriptRun run = test::RunClientScript(App(), ReferenceScript(uid, sprite, 0));
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(sprites.UseCount(sprite), 0) << "nothing was loaded under the key to count";
  ASSERT_TRUE(Client().RunUntil(
      [&] { return sprites.Objects()->Contains(KeyedGpuObjectCache::Key(sprite, nullptr)); }, 20))
      << "the reference never asked for sprite " << sprite;

  // The flagged key is another key of the component, of the same sprite.
  for (int repeat = 0; repeat < 2; ++repeat) {
    run = test::RunClientScript(App(), ReferenceScript(uid, sprite, 1));
    ASSERT_EQ(run.status, ScriptStatus::Continue);
    EXPECT_EQ(sprites.UseCount(sprite), 1) << "repeat " << repeat;
  }
  // Counted uses keep the sprite while no frame draws it.
  Client().RunFor(500);
  const SpriteImage* image = nullptr;
  EXPECT_NE(sprites.Find(sprite, image), SpriteImageStatus::Pending);
}

}  // namespace
}  // namespace hlx
