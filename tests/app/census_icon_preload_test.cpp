// The icon preload list of the running client: the icons the game shows are
// listed for the next run once the preload pass is through, pinned in the
// icon store and saved to the object cache; listed icons of an earlier run
// are rendered again off-screen, and listed items the definitions do not
// have leave the list.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "assets/preload/AssetPreloadList.h"
#include "cache/FileSystemStore.h"
#include "model/sprite/ObjectSpriteMath.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

constexpr int32_t kIconItem = 8;  // the item of the inventory's first slot

bool ListsItem(const AssetPreloadList& list, int32_t item) {
  return std::any_of(list.entries.begin(), list.entries.end(), [item](uint64_t key) {
    return static_cast<int32_t>(key & 0x1FFFFu) == item && (key & (uint64_t{1} << 20)) == 0;
  });
}

ModelSpriteRuntime* Sprites(ClientApplication& app) {
  auto* interfaces = Inside(app).subsystems.interfaces.get();
  return interfaces != nullptr ? interfaces->ModelSpriteRuntimeOrNull() : nullptr;
}

TEST_F(HostCensus, ShownIconsAreListedPinnedAndSavedForTheNextRun) {
  ASSERT_TRUE(Inside(App()).clientMembers && Inside(App()).clientMembers->preloadList);
  AssetPreloadList& list = *Inside(App()).clientMembers->preloadList;
  ASSERT_TRUE(Client().RunUntil([&] { return list.Finished() && ListsItem(list, kIconItem); }, 60))
      << "the inventory's icon is rendered after the pass and recorded";
  ASSERT_NE(Sprites(App()), nullptr);
  EXPECT_GE(Sprites(App())->IconStore().PinnedCount(), 1) << "a recorded icon is pinned";

  std::shared_ptr<FileSystemSqlStore> store = Inside(App()).clientMembers->objectCacheStore;
  ASSERT_TRUE(store) << "the client has its object cache";
  // The game can record another icon while the record is written and read
  // back: save and read again until the record holds the list as it stands.
  std::vector<uint64_t> recorded;
  for (int round = 0; round < 10; ++round) {
    SavePreloadList(*Inside(App()).clientMembers);
    std::vector<uint8_t> saved;
    bool answered = false;
    store->SubmitRead(
        AssetPreloadList::kRecordKey,
        [&](const std::string&, const FileSystemBytes& data) {
          saved = data;
          answered = true;
        },
        [&](const std::string&, int, const std::string&) { answered = true; });
    ASSERT_TRUE(Client().RunUntil([&] { return answered; }, 20));
    AssetPreloadList reread;
    ASSERT_TRUE(reread.OnRecordLoaded(saved.data(), saved.size()));
    recorded = reread.entries;
    if (recorded == list.entries) break;
  }
  EXPECT_EQ(recorded, list.entries) << "the record holds the list, oldest first";
}

TEST_F(HostCensus, ListedIconsOfAnEarlierRunAreRenderedAgainAndUnknownItemsLeave) {
  ASSERT_TRUE(Inside(App()).clientMembers && Inside(App()).clientMembers->preloadList);
  AssetPreloadList& list = *Inside(App()).clientMembers->preloadList;
  ASSERT_TRUE(Client().RunUntil([&] { return list.Finished() && Sprites(App()) != nullptr; }, 60));
  // An outline and shadow no component of the test world asks for, and an
  // item id past every definition.
  const uint64_t listed = ObjectSpriteKey(kIconItem, 2, false, 0x123456);
  const uint64_t unknown = ObjectSpriteKey(0x1FFFE, 0, false, 0);
  ASSERT_EQ(Sprites(App())->IconStore().Find(listed), nullptr);
  list.entries.push_back(unknown);
  list.entries.push_back(listed);
  list.Restart();
  ApplicationLoadingSources loading(Inside(App()).subsystems, Inside(App()).clientMembers, Inside(App()).clientState);
  uint32_t percent = 100;
  EXPECT_TRUE(loading.IconPreloading(percent)) << "the loading message shows the pass while it runs";
  EXPECT_LT(percent, 100u);
  ASSERT_TRUE(Client().RunUntil([&] { return list.Finished(); }, 60)) << list.Percent();
  EXPECT_FALSE(loading.IconPreloading(percent)) << "and nothing once it is through";
  EXPECT_NE(Sprites(App())->IconStore().Find(listed), nullptr) << "rendered off-screen into the icon store";
  EXPECT_EQ(std::count(list.entries.begin(), list.entries.end(), unknown), 0) << "an unknown item leaves the list";
  EXPECT_EQ(std::count(list.entries.begin(), list.entries.end(), listed), 1);
  EXPECT_EQ(list.Percent(), 100);
}

}  // namespace
}  // namespace hlx
