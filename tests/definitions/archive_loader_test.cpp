// The archive loaders on a warm cache: the store's read of the whole archive
// may hand its groups over all at once, in parts while it reads on, in any
// order, or without a group it found damaged; the loaded table is the same
// every time, the groups handed over early are taken before the read ends,
// and only the group the read left out is fetched again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cache/CacheManager.h"
#include "definitions/loaders/ArchiveLoader.h"
#include "tests/support/CacheGen.h"
#include "tests/support/CacheManagerPeers.h"

namespace hlx {
namespace {

using test::LocalUpdatePeer;
using test::MemoryCacheStore;
using test::MemoryStoreRows;

constexpr int32_t kArchive = 3;

// Archive 3: six groups of three files each.
const std::string& LoaderCacheFolder() {
  static const std::string folder = test::FixtureFolder(
      "loadercache", {{"cache", "--out", "{out}/c", "--archives", "3", "--seed", "11", "--set-archive",
                       "3:groups=6-6,files=3-3,file-gap=0"}});
  return folder;
}

class ArchiveLoaderRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(LoaderCacheFolder().empty()) << "the fixture generator failed";
    // A first session downloads every group, which fills the disk rows.
    Start();
    cold_ = Load(nullptr);
    ASSERT_EQ(Groups().size(), 6u);
    ASSERT_GT(disk->rows.size(), 6u);  // the index and the six groups
  }

  void Start() {
    manager.reset();
    manager = MakeLocalCacheManager(LoaderCacheFolder() + "/c", disk, peer, store);
    manager->Tick();
    manager->OnMasterIndex(peer->MasterEntries());
  }

  std::vector<int32_t> Groups() {
    std::vector<int32_t> ids;
    for (const Json::Value& group : (*peer->ArchiveEntry(kArchive))["groups"]) ids.push_back(group["id"].asInt());
    return ids;
  }

  // Steps a loader over a new session until it finishes. `scan`, once the
  // loader has asked for the store's read of the archive, plays the store's
  // worker for one round; null answers every read at once.
  FilePreloader::FileTable Load(const std::function<void(int round)>& scan) {
    FilePreloader::FileTable table;
    LoaderProgress progress;
    progress.waiting = 1;
    FilePreloader loader(*manager, manager->Archive(kArchive), progress, table);
    for (int round = 0; round < 40; ++round) {
      if (loader.Step()) {
        EXPECT_EQ(loader.Loaded(), loader.Listed());
        EXPECT_EQ(loader.Malformed(), 0u);
        EXPECT_EQ(progress.stepsDone, progress.stepsTotal);
        return table;
      }
      if (scan && store->ScanStatus(kArchive) == kStoreScanDeliver) {
        loadedWhileReading_ = loader.Loaded();
        scan(round);
      } else if (store != nullptr) {
        store->FinishScans();
      }
      if (store != nullptr) store->Answer();
      manager->Tick();
      peer->Serve(*manager);
    }
    ADD_FAILURE() << "the loader did not finish";
    return table;
  }

  std::shared_ptr<MemoryStoreRows> disk = std::make_shared<MemoryStoreRows>();
  LocalUpdatePeer* peer = nullptr;
  MemoryCacheStore* store = nullptr;
  std::unique_ptr<CacheManager> manager;
  FilePreloader::FileTable cold_;
  size_t next_ = 0;  // the next part a case hands over
  uint32_t loadedWhileReading_ = 0;  // groups loaded before the store's read of the archive ended
};

TEST_F(ArchiveLoaderRun, WarmLoadIsCompleteHoweverTheStoreHandsTheGroupsOver) {
  const std::vector<int32_t> ids = Groups();
  std::vector<int32_t> reversed(ids.rbegin(), ids.rend());
  struct Case {
    const char* name;
    std::vector<std::vector<int32_t>> parts;  // handed over one per round, then the scan ends
    int32_t damaged;                          // a group the read leaves out; -1: none
  };
  const Case cases[] = {
      {"all at the scan's end", {}, -1},
      {"one batch before the end", {ids}, -1},
      {"one group a round", {{ids[0]}, {ids[1]}, {ids[2]}, {ids[3]}, {ids[4]}, {ids[5]}}, -1},
      {"backwards, in two parts", {{reversed.begin(), reversed.begin() + 3}, {reversed.begin() + 3, reversed.end()}}, -1},
      {"a part, then the rest at the end", {{ids[4], ids[1]}}, -1},
      {"a damaged group left out", {{ids[0], ids[1]}, {ids[3], ids[4], ids[5]}}, ids[2]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    const size_t fetchedBefore = peer->groupRequests.size();
    if (c.damaged >= 0) disk->rows.erase({kArchive, c.damaged});
    const FilePreloader::FileTable warm = Load([&](int round) {
      static_cast<void>(round);
      if (next_ < c.parts.size()) {
        store->DeliverScanPart(kArchive, c.parts[next_++]);
      } else {
        // The last part: whatever the scan has not handed over yet.
        std::vector<int32_t> rest;
        for (int32_t id : ids) {
          bool handed = false;
          for (const auto& part : c.parts) {
            for (int32_t g : part) handed = handed || g == id;
          }
          if (!handed) rest.push_back(id);
        }
        store->DeliverScanPart(kArchive, rest);
        store->EndScan(kArchive);
      }
    });
    next_ = 0;
    EXPECT_EQ(warm, cold_);
    // Groups handed over in parts are taken while the store reads on.
    if (!c.parts.empty()) { EXPECT_GE(loadedWhileReading_, c.parts.front().size()); }
    // The read's groups are used as they are: the store is asked for the
    // index and the left-out group only, and only that group is downloaded.
    EXPECT_EQ(store->readsQueued, c.damaged >= 0 ? 2 : 1);
    std::vector<int32_t> fetched;
    for (size_t i = fetchedBefore; i < peer->groupRequests.size(); ++i) fetched.push_back(peer->groupRequests[i].group);
    EXPECT_EQ(fetched, c.damaged >= 0 ? std::vector<int32_t>{c.damaged} : std::vector<int32_t>{});
  }
}

}  // namespace
}  // namespace hlx
