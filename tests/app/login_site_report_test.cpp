// Site and server addresses, and the client's part of an error report,
// decoded by the local error-report service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ClientErrorReports.h"
#include "app/login/ClientErrorReport.h"
#include "app/login/LauncherHandOver.h"
#include "app/login/SiteAddresses.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

SiteConfig Site(ServerEnvironmentKind environment, bool secure = false) {
  SiteConfig site;
  site.environment = static_cast<int32_t>(environment);
  site.secureWeb = secure;
  site.siteDomain = "example.test";
  site.language = 3;
  site.affiliate = 12;
  return site;
}

TEST(SiteAddresses, ServerBaseAndSitePagesFollowTheEnvironment) {
  struct ServerCase {
    SiteConfig site;
    int32_t id;
    int32_t kind;
    std::string expected;
  };
  const ServerCase servers[] = {
      {Site(ServerEnvironmentKind::Live), 12, 0, "http://w.host:80"},
      {Site(ServerEnvironmentKind::Wtqa), 12, 0, "http://w.host:7012"},
      {Site(ServerEnvironmentKind::Wtqa), 12, 1, "http://w.host:12012"},
      {Site(ServerEnvironmentKind::Live, true), 12, 1, "https://w.host:443"},
      {Site(ServerEnvironmentKind::Local), 60000, 1, "http://w.host:6464"},  // taken as 16 bits
  };
  for (const ServerCase& c : servers) {
    EXPECT_EQ(BuildServerBaseUrl(c.site, c.id, c.kind, "w.host", 443), c.expected);
  }
  struct SiteCase {
    ServerEnvironmentKind environment;
    const char* label;
    bool secure;
    const char* text;
    std::string expected;
  };
  const SiteCase sites[] = {
      {ServerEnvironmentKind::Live, "services", false, "", "http://services.example.test/l=3/a=12/"},
      {ServerEnvironmentKind::Local, "services", false, "", "http://local.example.test/l=3/a=12/"},
      {ServerEnvironmentKind::Wtrc, "www", true, "x1", "https://www-wtrc.example.test/l=3/a=12/p=x1/"},
      {ServerEnvironmentKind::Wtqa, "www", false, "", "http://www-wtqa.example.test/l=3/a=12/"},
      {ServerEnvironmentKind::Wti, "secure", true, "", "https://secure-wti.example.test/l=3/a=12/"},
      {ServerEnvironmentKind::Wtwip, "www", false, "", "http://www-wtwip.example.test/l=3/a=12/"},
  };
  for (const SiteCase& c : sites) {
    SiteConfig site = Site(c.environment);
    site.pageText = c.text;
    EXPECT_EQ(BuildSiteUrl(site, c.label, c.secure), c.expected);
  }
}

TEST(ClientErrorReport, TheServiceDecodesEveryFieldOfTheStatusBlock) {
  test::TestPeer service;
  ASSERT_TRUE(service.Start("errorreport/errorreport.py", {}));
  const int port = service.Port("http_port");
  ReportServer server;
  server.configuredHost = "127.0.0.1";
  server.configuredWorld = 2;
  server.worldId = 3;
  server.worldHost = "127.0.0.1";
  server.worldPortB = 443;
  // The configured world number gives the port outside the live environment.
  server.site = Site(ServerEnvironmentKind::Local);
  EXPECT_EQ(ErrorReportServerUrl(server), "http://127.0.0.1:7002");
  server.hasWorldList = true;
  EXPECT_EQ(ErrorReportServerUrl(server), "") << "a world list without a current world";
  server.hasCurrentWorld = true;
  EXPECT_EQ(ErrorReportServerUrl(server), "http://127.0.0.1:7003");
  server.site.secureWeb = true;
  EXPECT_EQ(ErrorReportServerUrl(server), "https://127.0.0.1:443");
  server = ReportServer{};
  server.site = Site(ServerEnvironmentKind::Live);
  server.configuredHost = "127.0.0.1";
  EXPECT_EQ(ErrorReportServerUrl(server), "http://127.0.0.1:80") << "the live environment's port";

  struct Case {
    bool mapArea;
    bool player;
    int32_t width;  // 40000 is clamped to 32767, the block keeps its layout
  };
  for (const Case& c : {Case{true, true, 300}, Case{false, false, 0}, Case{true, false, 40000}}) {
    ClientStatus s;
    s.mapArea = c.mapArea;
    s.areaX = 3200;
    s.areaY = 3150;
    s.areaWidth = c.width;
    s.areaHeight = 104;
    s.player = c.player;
    s.level = 1;
    s.tileX = 3222;
    s.tileZ = 3218;
    s.antialiasing = true;
    s.windowMode = 3;
    s.viewWidth = 1280;
    s.viewHeight = 720;
    s.reflections = false;
    s.bloom = true;
    s.heapHighWater = uint64_t{96} << 20;
    s.clientState = 30;
    s.memoryMiB = 16000;
    s.clientToken = "token-" + std::string(300, 'x');  // longer than the block: cut
    ByteBuffer block;
    WriteClientStatus(s, block);
    EXPECT_EQ(block.Position(), kClientStatusBytes);

    // The whole road: the client's error reporter, the HTTP transport, the service's decoder.
    ClientErrorReports reports;
    ClientErrorReports::Values values;
    values.serviceUrl = "http://127.0.0.1:" + std::to_string(port);
    values.clientToken = "tok";
    values.userName = "Player One";
    values.clientState.assign(block.Data(), block.Data() + block.Position());
    reports.Update(values);
    const std::string message = "status " + std::to_string(c.width) + (c.player ? "p" : "") + (c.mapArea ? "m" : "");
    reports.Report(message.c_str(), 0, nullptr);
    // The transport waits for the answer, and the service logs before it answers.
    const std::vector<Json::Value> records = service.Records();
    const Json::Value& last = records.back();
    ASSERT_TRUE(last["status"].isObject()) << message;
    const Json::Value& st = last["status"];
    EXPECT_EQ(st["map_area"].asInt(), c.mapArea ? 1 : 0);
    if (c.mapArea) {
      EXPECT_EQ(st["area_x"].asInt(), 3200);
      EXPECT_EQ(st["area_y"].asInt(), 3150);
      EXPECT_EQ(st["area_width"].asInt(), c.width > 32767 ? 32767 : c.width);
      EXPECT_EQ(st["area_height"].asInt(), 104);
    }
    EXPECT_EQ(st["player"].asInt(), c.player ? 1 : 0);
    if (c.player) {
      EXPECT_EQ(st["level"].asInt(), 1);
      EXPECT_EQ(st["tile_x"].asInt(), 3222);
      EXPECT_EQ(st["tile_z"].asInt(), 3218);
    }
    EXPECT_EQ(st["antialiasing"].asInt(), 1);
    EXPECT_EQ(st["window_mode"].asInt(), 3);
    EXPECT_EQ(st["view_width"].asInt(), 1280);
    EXPECT_EQ(st["view_height"].asInt(), 720);
    EXPECT_EQ(st["reflections"].asInt(), 0);
    EXPECT_EQ(st["bloom"].asInt(), 1);
    EXPECT_EQ(st["heap_mib"].asInt(), 96);
    EXPECT_EQ(st["client_state"].asInt(), 30);
    EXPECT_EQ(st["memory_mib"].asInt(), 16000);
    EXPECT_EQ(st["trailing"].asInt(), 0) << "the token fills the block to its end";
    EXPECT_EQ(st["client_token"].asString().substr(0, 7), "token-x");
    EXPECT_EQ(last["query"]["u"].asString(), "Player+One");
  }
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// The client-state block a reporter holds, as WriteClientState gives it.
std::vector<uint8_t> ReportersHeldBlock(ClientErrorReports& reports) {
  ByteBuffer block;
  reports.WriteClientState(block);
  return std::vector<uint8_t>(block.Data(), block.Data() + block.Position());
}

std::vector<uint8_t> StatusBlockOf(const ClientStatus& status) {
  ByteBuffer block;
  WriteClientStatus(status, block);
  return std::vector<uint8_t>(block.Data(), block.Data() + block.Position());
}

std::string ReportText(const HeapString& text) { return std::string(text.View()); }

// The refresh the client runs every second: its texts are longer than a
// string's inline room, its status changes every time (the player walks),
// and once warm it reports each refresh's values without the heap; the
// service address is built from its server, again only when that changed.
TEST(ClientErrorReports, ARefreshReportsItsValuesInKeptStorageAndBuildsTheAddressForEachNewServer) {
  ClientErrorReports reports;
  ClientErrorReports::Refresh& next = reports.NextRefresh();
  next.hasServer = true;
  next.server.site = Site(ServerEnvironmentKind::Wtqa);
  next.server.configuredHost = "configured-world-host.example.test";
  next.server.configuredWorld = 2;
  next.clientToken = "token-of-the-launcher-" + std::string(40, 't');
  next.userName = "A Player Of A Long Name";
  next.status.mapArea = true;
  next.status.areaX = 3200;
  next.status.areaY = 3150;
  next.status.areaWidth = 104;
  next.status.areaHeight = 104;
  next.status.player = true;
  next.status.level = 0;
  next.status.tileZ = 3218;
  next.status.viewWidth = 1280;
  next.status.viewHeight = 720;
  next.status.clientState = 30;
  next.status.clientToken = next.clientToken;
  const auto refresh = [&](int32_t tileX) {
    next.status.tileX = tileX;
    reports.UpdateFromRefresh();
  };
  refresh(3000);
  EXPECT_EQ(ReportText(reports.GetServiceUrl()), "http://configured-world-host.example.test:7002");
  EXPECT_EQ(ReportText(reports.GetClientToken()), next.clientToken);
  EXPECT_EQ(ReportText(reports.GetUserName()), "A Player Of A Long Name");
  EXPECT_EQ(ReportersHeldBlock(reports), StatusBlockOf(next.status));
  for (int32_t warm = 1; warm < 4; ++warm) refresh(3000 + warm);

  constexpr int32_t kRefreshes = 50;
  if (test::ThreadAllocationWatch::Supported()) {
    test::ThreadAllocationWatch watch;
    watch.PrintStacks(8);
    watch.Start();
    for (int32_t i = 0; i < kRefreshes; ++i) refresh(3100 + i);
    EXPECT_EQ(watch.Stop(), 0u) << "heap allocations over " << kRefreshes << " refreshes";
  } else {
    for (int32_t i = 0; i < kRefreshes; ++i) refresh(3100 + i);
  }
  EXPECT_EQ(ReportersHeldBlock(reports), StatusBlockOf(next.status)) << "the last refresh's status is reported";
  ByteBuffer last;
  reports.WriteClientState(last);
  last.SetPosition(0);
  last.ReadUInt8();
  last.ReadUInt16();
  last.ReadUInt16();
  last.ReadSmart();
  last.ReadSmart();
  ASSERT_EQ(last.ReadUInt8(), 1);
  EXPECT_EQ((last.ReadUInt32() >> 14) & 0x3FFF, static_cast<uint32_t>(3100 + kRefreshes - 1));

  // A world list with a current world: the address is that world's.
  next.server.hasWorldList = true;
  next.server.hasCurrentWorld = true;
  next.server.worldId = 12;
  next.server.worldKind = 0;
  next.server.worldHost = "current-world-host.example.test";
  refresh(3300);
  EXPECT_EQ(ReportText(reports.GetServiceUrl()), "http://current-world-host.example.test:7012");
  // No server: no address; the same server again: its address again.
  next.hasServer = false;
  refresh(3301);
  EXPECT_EQ(ReportText(reports.GetServiceUrl()), "");
  next.hasServer = true;
  refresh(3302);
  EXPECT_EQ(ReportText(reports.GetServiceUrl()), "http://current-world-host.example.test:7012");
  next.server.hasCurrentWorld = false;
  refresh(3303);
  EXPECT_EQ(ReportText(reports.GetServiceUrl()), "") << "a world list without a current world";
}

TEST(LauncherHandOver, TheLaunchersValuesFillTheLoginDetailsAndTheSignIn) {
  ArgumentList list;
  list.texts = {"exe", "5", "1", "6", "2", "7", "41", "10", "ten", "18", "18", "34", "34", "19", "nineteen",
                "23", "true", "28", "28", "29", "session", "32", "extra", "51", "51", "52", "52", "25", "4",
                "53", "http://tokens.local/", "54", "x", "55", "y", "56", "social.local"};
  LauncherParameters parameters;
  ReadLauncherParameters(parameters, list);
  uint8_t uid[24];
  for (int i = 0; i < 24; ++i) uid[i] = static_cast<uint8_t>(100 + i);
  LobbyLoginDetails d;
  FillLoginDetails(parameters, uid, d);
  EXPECT_EQ(d.game, 1);
  EXPECT_EQ(d.language, 2);
  EXPECT_EQ(d.affiliate, 41u);
  EXPECT_EQ(d.param10, "ten");
  EXPECT_EQ(d.highWord, 18u);
  EXPECT_EQ(d.lowWord, 34u);
  EXPECT_EQ(d.optionalText, "nineteen");
  EXPECT_TRUE(d.param23);
  EXPECT_EQ(d.param28, 28u);
  EXPECT_EQ(d.sessionText, "session");
  EXPECT_EQ(d.extraText, "extra");
  EXPECT_EQ(d.param51, 51u);
  EXPECT_EQ(d.param52, 52u);
  EXPECT_FALSE(d.liveEnvironment) << "environment 4 is the local one";
  EXPECT_EQ(d.uid[23], 123);
  const SignInConfig config = MakeSignInConfig(parameters, "secret");
  EXPECT_TRUE(config.localEnvironment);
  EXPECT_TRUE(config.tokenParameters);
  EXPECT_EQ(config.tokenService, "http://tokens.local/");
  EXPECT_EQ(config.socialDomain, "social.local");
  EXPECT_EQ(config.languageCode, "fr");
}

}  // namespace
}  // namespace hlx
