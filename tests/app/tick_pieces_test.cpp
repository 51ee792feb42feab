// The self-contained pieces of the game tick: loading progress, the age
// sweep, friend notices, error page reasons and the browser opener.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tick/AgeSweptCache.h"
#include "app/tick/ErrorPages.h"
#include "app/tick/FriendNotices.h"
#include "app/tick/LoadingProgress.h"
#include "app/tick/TickSubsystems.h"
#include "tests/support/ScopedVariable.h"

namespace hlx {
namespace {

// Each row is checked as LoadingProgress plus the base of 25, which the stage 7 row shows alone.
// Stages 0 and 1 add 1, stage 3 adds 11, and stage 4 shares out a further 34 by bulk items: 200 of
// 1000 gives 25 + 11 + 6.8 = 42.8, and no bulk loaders gives the whole 34, so 70. With no initial
// jobs outstanding, stages 3 and 4 also add the decoded part of 30, so 50 of 100 makes 85.
TEST(TickLoadingProgress, SharesByLoadStage) {
  struct Case {
    // Fields a row leaves out keep their defaults. The stage 2 row adds 1 plus a quarter of 10 for
    // its 10 of 40 providers, so 25 + 3.5 = 28.5.
    DefinitionLoadStatus status;
    float expected;  // as the launcher sees it
  };
  // Outstanding initial jobs keep the +30 share out unless a case says otherwise.
  const std::vector<Case> cases = {
      {{.loadStage = 0, .outstandingInitialJobs = 1}, 26.0f},
      {{.loadStage = 1, .expectedProviders = 0, .outstandingInitialJobs = 1}, 26.0f},
      {{.loadStage = 2, .expectedProviders = 40, .filledProviders = 10, .outstandingInitialJobs = 0,
        .decodedItems = 5, .expectedItems = 10},
       28.5f},  // no +30 share while the providers are counted
      {{.loadStage = 3, .outstandingInitialJobs = 1}, 36.0f},
      {{.loadStage = 4, .bulkLoaders = 2, .bulkItemsDone = 200, .bulkItemsTotal = 1000,
        .outstandingInitialJobs = 1},
       42.8f},
      {{.loadStage = 4, .bulkLoaders = 0, .outstandingInitialJobs = 1}, 70.0f},
      {{.loadStage = 4, .bulkLoaders = 0, .outstandingInitialJobs = 0, .decodedItems = 50, .expectedItems = 100},
       85.0f},
      {{.loadStage = 3, .outstandingInitialJobs = 0, .decodedItems = 10, .expectedItems = 10}, 66.0f},
      {{.loadStage = 7, .outstandingInitialJobs = 1}, 25.0f},
      // Empty totals add nothing instead of a NaN.
      {{.loadStage = 3, .outstandingInitialJobs = 0, .decodedItems = 0, .expectedItems = 0}, 36.0f},
      {{.loadStage = 4, .bulkLoaders = 1, .bulkItemsDone = 0, .bulkItemsTotal = 0, .outstandingInitialJobs = 1},
       36.0f},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const float sent = LoadingProgress(cases[i].status) + kLauncherProgressBase;
    // Zero divided by a zero total would be NaN; this names that failure apart from a wrong share.
    EXPECT_FALSE(std::isnan(sent)) << "case " << i;
    EXPECT_FLOAT_EQ(sent, cases[i].expected) << "case " << i;
  }
}

// One Sweep call is one tick of age, so the test needs no clock. Entry 1 is skipped because the
// test's shared_ptr is a second reference, and the sweep has to look past it, or one held object
// would keep the aged entries behind it alive.
TEST(TickAgeSweep, RemovesOnlyAgedEntriesNobodyElseHolds) {
  AgeSweptCache<int64_t, int> cache(true);
  auto held = std::make_shared<int>(1);
  cache.Insert(1, held, 10);                       // oldest, still held by the test
  cache.Insert(2, std::make_shared<int>(2), 20);   // cache holds the only reference
  for (int i = 0; i < 499; ++i) cache.Sweep(500);
  EXPECT_EQ(cache.Size(), 2u);  // 499 ticks old: not yet
  // Inserted after 499 sweeps, so at the 500th it is one tick old while entries 1 and 2 are 500.
  cache.Insert(3, std::make_shared<int>(3), 40);   // young entry behind them
  cache.Sweep(500);
  // The held entry is skipped, the sweep moves past it and removes entry 2,
  // then stops at the young entry.
  EXPECT_TRUE(cache.Contains(1));
  EXPECT_FALSE(cache.Contains(2));
  EXPECT_TRUE(cache.Contains(3));
  EXPECT_EQ(cache.FreedSize(), 20u);
  // Entry 3 ages out on the way and adds its 40 to the 20 already freed.
  for (int i = 0; i < 1000; ++i) cache.Sweep(500);
  EXPECT_TRUE(cache.Contains(1));  // never removed while held elsewhere
  EXPECT_FALSE(cache.Contains(3));
  held.reset();
  // One sweep is enough: being skipped did not renew entry 1's age, so it goes once the cache
  // holds the last reference, and its 10 brings the freed total to 70.
  cache.Sweep(500);
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(cache.FreedSize(), 70u);
}

TEST(TickAgeSweep, UseRenewsAnEntryAndTheSweepStopsAtTheFirstYoungOne) {
  AgeSweptCache<int64_t, int> cache;
  cache.Insert(1, std::make_shared<int>(1));
  cache.Insert(2, std::make_shared<int>(2));
  for (int i = 0; i < 8999; ++i) cache.Sweep(9000);
  // Find renews the entry it returns, so at the 9000th sweep entry 1 is one tick old and entry 2
  // is 9000. The result is not kept, so entry 1 survives by its age and not by a second reference.
  ASSERT_NE(cache.Find(1), nullptr);  // 1 is now the newest
  cache.Sweep(9000);
  EXPECT_TRUE(cache.Contains(1));
  EXPECT_FALSE(cache.Contains(2));
  EXPECT_EQ(cache.Entries().front().key, 1);
}

// Stores the parts of one message at the same index in three lists, so a test can compare a whole
// column at once.
class RecordingChat final : public ChatMessageSink {
 public:
  void AddChatMessage(int32_t kind, const std::string& sender, const std::string& text) override {
    kinds.push_back(kind);
    senders.push_back(sender);
    texts.push_back(text);
  }
  std::vector<int32_t> kinds;
  std::vector<std::string> senders;
  std::vector<std::string> texts;
};

// The delay is strict: a notice 5 seconds old stays, one 6 seconds old goes. "Later" lies between
// expired notices, so the pass has to check the whole list and not stop at the first young one.
// The last field picks the text: 1 for a log-in, 0 for a log-out, -1 for none.
TEST(TickFriendNotices, PostedAfterFiveSecondsInOrder) {
  RecordingChat chat;
  const int64_t now = 1000;
  FriendNotices notices = {
      {now - 5, "Kept", 1},      // 5 s old: kept
      {now - 6, "Arin", 1},      // posted, logged in
      {now - 3, "Later", 0},     // kept
      {now - 60, "Bela", 0},     // posted, logged out
      {now - 60, "Nobody", -1},  // removed without a message
  };
  PostExpiredFriendNotices(notices, now, 0, &chat);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].name, "Kept");
  EXPECT_EQ(notices[1].name, "Later");
  EXPECT_EQ(chat.texts, (std::vector<std::string>{"Arin has logged in.", "Bela has logged out."}));
  EXPECT_EQ(chat.kinds, (std::vector<int32_t>{5, 5}));
  EXPECT_EQ(chat.senders, (std::vector<std::string>{"", ""}));
}

// The third argument picks the language: 1 German, 2 French, 6 Spanish, while 4 posts the bare
// name. A notice time of 0 against a now of 100 is well past the delay, and true means the notice
// is done with.
TEST(TickFriendNotices, TextsFollowTheDisplayLanguage) {
  RecordingChat chat;
  EXPECT_TRUE(PostExpiredFriendNotice({0, "Ana", 1}, 100, 1, &chat));
  EXPECT_TRUE(PostExpiredFriendNotice({0, "Ana", 0}, 100, 2, &chat));
  EXPECT_TRUE(PostExpiredFriendNotice({0, "Ana", 1}, 100, 4, &chat));
  EXPECT_TRUE(PostExpiredFriendNotice({0, "Ana", 0}, 100, 6, &chat));
  EXPECT_EQ(chat.texts, (std::vector<std::string>{"Ana loggt sich ein.", "Ana s'est déconnecté.", "Ana",
                                                  "Ana se ha desconectado."}));
  // Without a chat list the notice still goes.
  EXPECT_TRUE(PostExpiredFriendNotice({0, "Ana", 1}, 100, 0, nullptr));
}

// The reason depends on level and code together. Code 6 has one at level 1 but not at 0, and codes
// 1 and 7 have one at level 4 but not at 3, so the rows hold those limits from both sides.
TEST(TickErrorPages, ReasonsFromUpdateErrors) {
  struct Case {
    int32_t level;
    int32_t code;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {1, 6, "vs5connect_outofdate"}, {9, 6, "vs5connect_outofdate"}, {1, 48, "sessionexpired"},
      {4, 7, "vs5connect_full"},      {5, 26, "vs5connect_full"},     {3, 7, nullptr},
      {3, 26, nullptr},               {4, 1, "vs5connect"},           {3, 1, nullptr},
      {0, 6, nullptr},                {0, 0, nullptr},
  };
  for (const Case& c : cases) {
    const char* reason = ErrorPageReason(c.level, c.code);
    // A null reason means no page. It becomes text first because building a std::string from null
    // is undefined.
    EXPECT_EQ(std::string(reason ? reason : "<none>"), std::string(c.reason ? c.reason : "<none>"))
        << "level " << c.level << " code " << c.code;
  }
  EXPECT_EQ(ErrorPageAddress("https://web.example", "sessionexpired"),
            "https://web.example/error_game_sessionexpired.ws");
  EXPECT_EQ(ErrorPageAddress("", "vs5connect"), "http://www.tamberlot.com/error_game_vs5connect.ws");
}

TEST(TickErrorPages, AddressChecks) {
  struct Case {
    std::string url;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"https://www.example.com/account/page.ws?name=a%20b&x=1,2#top", true},
      {"http://www.example.com/a-b_c+d*e:8080", true},
      {"http://", true},
      {"https://", true},
      {"HTTP://www.example.com/", false},
      {"Https://www.example.com/", false},
      {"ftp://www.example.com/", false},
      {"file:///etc/passwd", false},
      {"https:/", false},  // 7 bytes that begin like "https://" but are not an address
      {"http:/", false},
      {"", false},
      {"http://www.example.com/a b", false},
      {"http://www.example.com/'", false},
      {"http://www.example.com/$(id)", false},
      {"http://x/;ls", false},
      {"http://x/|ls", false},
      {"http://x/`ls`", false},
      {"http://x/\\", false},
      {std::string("http://x/\0y", 11), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.accepted) << c.url;
}

// Gives each test its own folder and log. The opener script learns the log's path from the
// environment it inherits, so the variables must be set before OpenUrlInBrowser starts it.
class TickOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern names
    // the real folder only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tick-opener-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    log = folder + "/opened.txt";
    logVariable.Set(log);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
  }
  // A log that was never written cannot be opened and gives an empty list, which reads as no
  // start.
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  const std::string opener = std::string(HLX_SOURCE_DIR) + "/tools/recording_opener/recording_opener.sh";
  std::string folder;
  std::string log;
  // The opener's variables, for each test only.
  test::ScopedVariable logVariable{"RECORDING_OPENER_LOG", std::nullopt};
  test::ScopedVariable statusVariable{"RECORDING_OPENER_STATUS", std::nullopt};
};

TEST_F(TickOpenerTest, OpensCheckedAddressesAsOneArgument) {
  EXPECT_TRUE(OpenUrlInBrowser("https://www.example.com/a?b=c&d=%20e", opener));
  EXPECT_FALSE(OpenUrlInBrowser("https://www.example.com/a b", opener));  // refused before any start
  EXPECT_FALSE(OpenUrlInBrowser("https://www.example.com/';touch${IFS}x'", opener));
  EXPECT_TRUE(OpenUrlInBrowser("http://", opener));
  // Two lines for four calls: the refused addresses started nothing, and the & and ? arrived
  // inside a single argument.
  EXPECT_EQ(Opened(), (std::vector<std::string>{"https://www.example.com/a?b=c&d=%20e", "http://"}));
}

TEST_F(TickOpenerTest, AnOpenerThatNeverExitsDoesNotHoldTheClient) {
  const std::string pidFile = folder + "/opener.pid";
  {
    test::ScopedVariable hang("RECORDING_OPENER_HANG", pidFile);
    EXPECT_TRUE(OpenUrlInBrowser("http://www.example.com/", opener, 50));  // returns at the limit
  }
  ASSERT_EQ(ReapBrowserOpeners(), 1u);  // still running, not waited for
  // Ended from outside (by its own id), it is collected by a later reap.
  pid_t pid = 0;
  // The opener writes its id in its own time, so this polls for about 400 * 5 ms = 2 s. A missing
  // or empty file leaves pid at 0.
  for (int i = 0; i < 400 && pid == 0; ++i) {
    std::ifstream(pidFile) >> pid;
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // This must end the test on failure, because kill with a pid of 0 signals the test's own process
  // group.
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Opened().size(), 1u);
  kill(pid, SIGTERM);
  // The signal is delivered asynchronously, so the reap is repeated until no opener is left
  // running.
  for (int i = 0; i < 400 && ReapBrowserOpeners() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ReapBrowserOpeners(), 0u);
}

// False covers both an opener that runs and exits with status 3, which leaves a log line, and one
// that cannot be started.
TEST_F(TickOpenerTest, AFailingOrMissingOpenerAnswersFalse) {
  statusVariable.Set("3");
  EXPECT_FALSE(OpenUrlInBrowser("http://www.example.com/", opener));
  EXPECT_EQ(Opened().size(), 1u);  // it ran, and said it failed
  EXPECT_FALSE(OpenUrlInBrowser("http://www.example.com/", folder + "/no-such-opener"));
}

}  // namespace
}  // namespace hlx
