/*
 * Drives the boot driver tick by tick with a clock the tests move by hand, against a web host
 * running as a local peer. A tick in the parameter stage either finds complete parameters on the
 * command line or opens a download in the background; a later call takes the outcome, and accepted
 * parameters start the staged boot in that same call. Retry spacing runs on the hand-moved clock,
 * while waiting for the host takes real time. A test therefore has to enter the parameter stage
 * and set the host and command line before its first tick.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/boot/BootDriver.h"
#include "settings/SettingsStore.h"
#include "tests/net/TestPeer.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

// The application side of the driver: counts what the driver asks of it.
class RecordingHost final : public BootHost {
 public:
  // Returning false makes the driver ask for a close; the count shows how many ticks reached the
  // boot.
  bool StagedBoot() override {
    ++boots;
    return bootResult;
  }
  void RequestClose() override { ++closes; }
  // A std::string cannot be built from a null pointer, so a null title is recorded as a marker
  // text.
  void ResetWindowDescription(const char* title) override { titles.push_back(title ? title : "<none>"); }

  bool bootResult = true;
  int boots = 0;
  int closes = 0;
  std::vector<std::string> titles;
};

// Sets LANG for the test and puts the old value back.
class LangGuard {
 public:
  explicit LangGuard(const char* value) {
    // The value is copied because setenv may invalidate the pointer getenv gave. An empty optional
    // means LANG was not set at all, which differs from set but empty.
    if (const char* old = std::getenv("LANG")) saved = old;
    if (value) setenv("LANG", value, 1); else unsetenv("LANG");
  }
  ~LangGuard() {
    if (saved) setenv("LANG", saved->c_str(), 1); else unsetenv("LANG");
  }

 private:
  std::optional<std::string> saved;
};

// The host puts its own port in place of ${http_port}, so the address under key 35 leads back to
// it.
constexpr const char* kCompleteParams =
    R"({"param": [["27", "1"], ["35", "http://127.0.0.1:${http_port}"], ["5", "3"]], "other": {"server_version": "917"}})";

class BootDriverTest : public ::testing::Test {
 protected:
  // libcurl's global set-up belongs before any transfer starts, so it runs once ahead of the whole
  // suite.
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  // Starts the web host with the parameters file text and the reply options.
  void StartHost(const std::string& params, const std::string& replies = "200") {
    paramsPath = home.root + "/params.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // host starts and reads it.
    std::ofstream(paramsPath) << params;
    ASSERT_TRUE(host.Start("webhost/webhost.py", {"--params", paramsPath, "--config", replies,
                                                   "--log", home.root + "/webhost.jsonl"}));
    // The port is known only once the host is running, so the driver's address is set last.
    driver.webHost = "127.0.0.1:" + std::to_string(host.Port("http_port"));
  }
  // The web host with the complete parameters, and the driver in its
  // parameter stage with a bare command line.
  void StartParameterStage(const std::string& replies = "200") {
    StartHost(kCompleteParams, replies);
    driver.EnterParameterStage();
    driver.commandLine.texts = {"exe"};
  }
  // One tick, the clock moved on first.
  void Step(int64_t advanceMs) {
    now += advanceMs;
    driver.FetchLauncherConfig();
  }
  // Keeps the host's records of requests for either configuration route, in log order, and leaves
  // out records that carry an event member.
  std::vector<Json::Value> ConfigRequests() {
    std::vector<Json::Value> found;
    for (const Json::Value& record : host.Records()) {
      const std::string route = record["route"].asString();
      if ((route == "config" || route == "config_alt") && !record.isMember("event")) found.push_back(record);
    }
    return found;
  }
  // The clock stands still while the download settles, so the outcome is taken at the very time
  // the request went out and the retry spacing counts from there.
  void Tick(int64_t advanceMs) {
    Step(advanceMs);
    Settle(driver);
  }
  // Ticks without moving the clock until the download under way has ended
  // and its outcome is taken (bounded).
  static void Settle(BootDriver& target) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Extra calls are made only while a download is open. Once its outcome is taken the loop ends,
    // so one Tick adds at most one staged boot to the count.
    while (target.DownloadPending() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      target.FetchLauncherConfig();
    }
  }
  // Reads the value through a second store, so it must have been saved by the driver and not
  // merely held in its memory.
  int32_t StoredAcceptedDownloads() {
    SettingsStore store;
    store.Init("Tamberlot", SettingsStore::kUserKind, BootDriver::kInitTable);
    int32_t value = -1;
    store.GetInt(value, BootDriver::kAcceptedDownloadsKey);
    return value;
  }

  // Declared first and so destroyed last, after the host whose parameters and log lie in this
  // folder.
  test::TempHome home;
  test::TestPeer host;
  std::string paramsPath;
  RecordingHost app;
  int64_t now = 5000000;
  // Holds a reference to app and reads now through the lambda, so it stays below both and is
  // destroyed before them.
  BootDriver driver{app, [this] { return now; }};
};

TEST_F(BootDriverTest, WithoutHandOffGoesStraightToTheStagedBoot) {
  // EnterParameterStage is not called, so the driver stays in its direct stage and boots on the
  // first call.
  app.bootResult = false;
  driver.FetchLauncherConfig();
  EXPECT_EQ(app.boots, 1);
  EXPECT_EQ(app.closes, 1) << "a failed staged boot asks the application to close";
  EXPECT_EQ(driver.stage, BootDriver::kStageDirect);
}

TEST_F(BootDriverTest, CompleteCommandLineBootsWithoutDownload) {
  driver.EnterParameterStage();
  // After the program name the texts go in pairs of key and value: 27 is 1, 35 is game.host and 5
  // is 1. That is complete, so no request goes out.
  driver.commandLine.texts = {"exe", "27", "1", "35", "game.host", "5", "1"};
  Tick(20);
  EXPECT_EQ(driver.requestCount, 0u);
  EXPECT_TRUE(driver.ParametersReady());
  EXPECT_EQ(driver.stage, BootDriver::kStageBoot);
  EXPECT_EQ(app.boots, 1);
  EXPECT_EQ(app.titles, std::vector<std::string>{"EmberTide"});
  // Parameters taken from the command line are counted too, although nothing was downloaded.
  EXPECT_EQ(StoredAcceptedDownloads(), 1);
  Tick(20);
  EXPECT_EQ(app.boots, 2) << "stage 4 runs the staged boot on every tick";
}

TEST_F(BootDriverTest, DownloadedParametersAndLanguageFromLang) {
  // The fixture built the driver before this line, so LANG has to be read when the download is
  // made. Here "de" counts as language 1 in spite of the character set behind it.
  LangGuard lang("de.UTF-8");
  StartParameterStage();
  Tick(20);
  const std::vector<Json::Value> requests = ConfigRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["route"].asString(), "config");
  EXPECT_EQ(requests[0]["lang"].asInt(), 1);
  EXPECT_TRUE(driver.ParametersReady());
  EXPECT_TRUE(driver.parameters.complete);
  // Key 5 carries "3", which selects the game at index 3.
  EXPECT_EQ(driver.parameters.Game(), &kGames[3]);
  EXPECT_EQ(driver.parameters.Text(35), "http://127.0.0.1:" + std::to_string(host.Port("http_port")));
  EXPECT_EQ(driver.stage, BootDriver::kStageBoot);
  EXPECT_EQ(app.boots, 1);
}

TEST_F(BootDriverTest, NewerServerVersionHaltsTheBootForGood) {
  struct Case {
    const char* other;
    bool halts;
  } cases[] = {{R"({"server_version": "918"})", true}, {R"({"server_version": "917"})", false},
               {R"({"server_version": "0"})", false},  {"{}", false}};
  for (const Case& c : cases) {
    RecordingHost localApp;
    int64_t clock = 5000000;
    // Each case gets its own driver and host, since a halt lasts and requests are counted per
    // driver.
    BootDriver local(localApp, [&clock] { return clock; });
    test::TestPeer peer;
    std::ofstream(paramsPath = home.root + "/v.json")
        << R"({"param": [["27", "1"], ["35", "h"]], "other": )" << c.other << "}";
    ASSERT_TRUE(peer.Start("webhost/webhost.py", {"--params", paramsPath}));
    local.webHost = "127.0.0.1:" + std::to_string(peer.Port("http_port"));
    local.EnterParameterStage();
    local.commandLine.texts = {"exe"};
    // Ticks 1500 ms apart exceed the first retry spacing of 1000 ms, so a halted driver that tried
    // again would show a second request. A driver that is not halted boots on each of the three
    // ticks.
    for (int tick = 0; tick < 3; ++tick, clock += 1500) {
      local.FetchLauncherConfig();
      Settle(local);
    }
    EXPECT_EQ(local.outOfDate, c.halts) << c.other;
    EXPECT_EQ(localApp.boots, c.halts ? 0 : 3) << c.other;
    EXPECT_EQ(local.stage, c.halts ? BootDriver::kStageParameters : BootDriver::kStageBoot) << c.other;
    EXPECT_EQ(local.requestCount, 1u) << c.other << ": no attempt after the outcome";
  }
}

TEST_F(BootDriverTest, LaunchArgumentNamesTheAddressOnlyAsTheSoleArgument) {
  StartHost(kCompleteParams);
  const std::string port = std::to_string(host.Port("http_port"));
  driver.EnterParameterStage();
  // The launch scheme becomes http, and the query is added to the given path, so the host sees
  // /custom/place?binaryType=4 on its other route.
  driver.commandLine.texts = {"exe", "tb-launch://127.0.0.1:" + port + "/custom/place"};
  Tick(20);
  std::vector<Json::Value> requests = ConfigRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["route"].asString(), "config_alt");
  EXPECT_EQ(requests[0]["target"].asString(), "/custom/place?binaryType=4");
  EXPECT_TRUE(driver.ParametersReady());

  RecordingHost otherApp;
  // The first driver already has its parameters and would not download again. The new one uses the
  // same host, so its request is the second in the shared log.
  BootDriver other(otherApp, [this] { return now; });
  other.webHost = driver.webHost;
  other.EnterParameterStage();
  other.commandLine.texts = {"exe", "tb-launch://127.0.0.1:" + port + "/custom/place", "x"};
  other.FetchLauncherConfig();
  Settle(other);
  requests = ConfigRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["route"].asString(), "config") << "three arguments: the usual address";
}

TEST_F(BootDriverTest, DownloadAddresses) {
  LangGuard lang("fr");
  driver.webHost = "web.test";
  // These rows need no host, as the address is only built. The first text is the program name and
  // never counts as a launch address. Taking "launcher" and the text after it out of the
  // fourth-from-last kind of row leaves two texts, so the launch address holds; an added "x"
  // leaves three, and the usual address returns, with l=2 for French.
  struct Case {
    std::vector<std::string> texts;
    const char* address;
  } cases[] = {
      {{"exe"}, "http://web.test/l=2/jav_config.ws?binaryType=4"},
      {{"exe", "tb-launch://h/p"}, "http://h/p?binaryType=4"},
      {{"exe", "tb-launchs://h/p"}, "https://h/p?binaryType=4"},
      {{"exe", "tb-launch"}, "http://web.test/l=2/jav_config.ws?binaryType=4"},
      {{"exe", "x", "tb-launch://h/p"}, "http://web.test/l=2/jav_config.ws?binaryType=4"},
      {{"tb-launch://h/p"}, "http://web.test/l=2/jav_config.ws?binaryType=4"},
      // With a launcher attached its pipe pair does not count.
      {{"exe", "launcher", "1A2B", "tb-launch://h/p"}, "http://h/p?binaryType=4"},
      {{"exe", "tb-launch://h/p", "launcher", "1A2B"}, "http://h/p?binaryType=4"},
      {{"exe", "launcher", "1A2B", "x", "tb-launch://h/p"}, "http://web.test/l=2/jav_config.ws?binaryType=4"},
  };
  for (const Case& c : cases) {
    driver.commandLine.texts = c.texts;
    EXPECT_EQ(driver.DownloadAddress(), c.address) << c.texts.back();
  }
}

TEST_F(BootDriverTest, FailuresAreReportedOnceAndRetriedWithBackOff) {
  LangGuard lang(nullptr);
  // The replies are used one per request: three failures, then a success.
  StartParameterStage("503,503,503,200");
  Tick(0);
  Tick(20);
  EXPECT_EQ(driver.requestCount, 1u) << "two failing ticks 20 ms apart make one request";
  EXPECT_EQ(ConfigRequests().size(), 1u);
  EXPECT_FALSE(driver.ParametersReady());
  EXPECT_EQ(app.titles.size(), 1u);
  // The clock now stands at exactly 1000 ms after the first failure. The spacing must be exceeded,
  // so the request goes out one millisecond later.
  Tick(980);
  EXPECT_EQ(driver.requestCount, 1u) << "exactly 1000 ms later is still too early";
  Tick(1);
  EXPECT_EQ(driver.requestCount, 2u);
  // Two failures in a row make the spacing 2000 ms: 1001 is too early, and 2001 sends the third
  // request. The third failure makes it 4000, so 4001 sends the fourth.
  Tick(1001);
  EXPECT_EQ(driver.requestCount, 2u) << "a second failure doubles the spacing";
  Tick(1000);
  EXPECT_EQ(driver.requestCount, 3u);
  Tick(4001);
  EXPECT_EQ(driver.requestCount, 4u);
  EXPECT_EQ(driver.failureReports, 1) << "one report for the run of failures";
  EXPECT_TRUE(driver.ParametersReady());
  EXPECT_EQ(driver.failureStreak, 0);
  EXPECT_EQ(ConfigRequests()[0]["lang"].asInt(), 0);
  EXPECT_EQ(app.boots, 1);

  // Doubling 1000 ms for forty failures would give about 5.5e14, far beyond 32 bits, so the bound
  // must hold for long streaks too.
  driver.failureStreak = 40;
  EXPECT_EQ(driver.RetrySpacingMs(), BootDriver::kMaxRetrySpacingMs) << "the spacing has a bound";
}

TEST_F(BootDriverTest, TheBackOffCountsFromTheEndOfASlowAttempt) {
  LangGuard lang(nullptr);
  StartParameterStage("503,200");
  // Step leaves the outcome untaken, so the clock can move on before Settle collects it.
  Step(20);
  EXPECT_EQ(driver.requestCount, 1u);
  // The answer is taken 6 s after the request went out, as from a host
  // slower than the time-out.
  now += 6000;
  Settle(driver);
  // This is 6001 ms after the request but 1 ms after its end. Counted from the request, the
  // spacing would be long over; counted from the end, it takes 1001 ms.
  Tick(1);
  EXPECT_EQ(driver.requestCount, 1u) << "the spacing starts when the attempt ended";
  Tick(999);
  EXPECT_EQ(driver.requestCount, 1u);
  Tick(1);
  EXPECT_EQ(driver.requestCount, 2u);
  EXPECT_TRUE(driver.ParametersReady());
}

TEST_F(BootDriverTest, ASlowWebHostNeverHoldsTheTick) {
  StartParameterStage("stall");
  // Tick would wait here for up to twenty seconds of real time, because the host does not answer.
  Step(20);
  // The tick came back with the request still open: the host has not answered.
  EXPECT_TRUE(driver.DownloadPending());
  EXPECT_EQ(driver.requestCount, 1u);
  for (int i = 0; i < 5; ++i) Step(20);
  EXPECT_EQ(driver.requestCount, 1u) << "no second request while one is open";
  EXPECT_FALSE(driver.ParametersReady());
}

TEST_F(BootDriverTest, AnEndedDownloadIsToldBeforeTheNextTick) {
  StartParameterStage();
  EXPECT_FALSE(driver.DownloadEnded()) << "no download yet";
  Step(20);
  ASSERT_TRUE(driver.DownloadPending());
  // The clock does not move: the application asks between ticks.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Only DownloadEnded is polled, since a call to FetchLauncherConfig would take the outcome and
  // hide the state being checked.
  while (!driver.DownloadEnded() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(driver.DownloadEnded());
  EXPECT_FALSE(driver.ParametersReady()) << "told, not yet taken";
  driver.FetchLauncherConfig();
  EXPECT_FALSE(driver.DownloadEnded()) << "taken by the tick it ran";
  EXPECT_TRUE(driver.ParametersReady());
  EXPECT_EQ(driver.stage, BootDriver::kStageBoot);
  EXPECT_EQ(app.boots, 1) << "the boot starts in the same tick";
}

TEST_F(BootDriverTest, AStalledDownloadIsNotToldAsEnded) {
  StartParameterStage("stall");
  Step(20);
  // Real time passes while the driver's clock stands still, giving the background transfer a
  // chance to report a false end.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(driver.DownloadPending());
  EXPECT_FALSE(driver.DownloadEnded());
}

}  // namespace
}  // namespace hlx
