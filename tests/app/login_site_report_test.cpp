// Site and server addresses, and the client's part of an error report,
// decoded by the local error-report service.
#include <gtest/gtest.h>

#include <string>

#include "app/login/ClientErrorReport.h"
#include "app/login/LauncherHandOver.h"
#include "app/login/SiteAddresses.h"
#include "net/HttpErrorReportTransport.h"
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

class Source final : public StatusSource {
 public:
  ClientStatus Status() override { return status; }
  const SiteConfig& Site() override { return site; }
  bool CurrentWorld(bool& hasList, int32_t& worldId, int32_t& kind, std::string& host, uint16_t& portB) override {
    hasList = worldList;
    if (!current) return false;
    worldId = 3;
    kind = 0;
    host = currentHost;
    portB = 443;
    return true;
  }
  std::string ConfiguredHost() override { return configuredHost; }
  int32_t ConfiguredWorld() override { return 2; }
  std::string OsText() override { return "HLX-Linux"; }
  std::string PlayerName() override { return "Player One"; }

  ClientStatus status;
  SiteConfig site;
  bool worldList = false;
  bool current = false;
  std::string currentHost = "127.0.0.1";
  std::string configuredHost = "127.0.0.1";
};

TEST(ClientErrorReport, TheServiceDecodesEveryFieldOfTheStatusBlock) {
  test::TestPeer service;
  ASSERT_TRUE(service.Start("errorreport/errorreport.py", {}));
  const int port = service.Port("http_port");
  Source source;
  // The configured world number gives the port outside the live environment.
  source.site = Site(ServerEnvironmentKind::Local);
  EXPECT_EQ(ErrorReportServerUrl(source), "http://127.0.0.1:7002");
  source.worldList = true;
  EXPECT_EQ(ErrorReportServerUrl(source), "") << "a world list without a current world";
  source.current = true;
  EXPECT_EQ(ErrorReportServerUrl(source), "http://127.0.0.1:7003");
  source.site.secureWeb = true;
  EXPECT_EQ(ErrorReportServerUrl(source), "https://127.0.0.1:443");

  struct Case {
    bool mapArea;
    bool player;
    int32_t width;  // 40000 is clamped to 32767, the block keeps its layout
  };
  for (const Case& c : {Case{true, true, 300}, Case{false, false, 0}, Case{true, false, 40000}}) {
    ClientStatus& s = source.status;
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

    // The whole road: the core reporter, the HTTP transport, the service's decoder.
    class Provider final : public ErrorReportProvider {
     public:
      Provider(ClientErrorReportSource& inner, int port) : inner(inner), port(port) {}
      HeapString GetServiceUrl() override {
        return HeapString::InitCString(("http://127.0.0.1:" + std::to_string(port)).c_str());
      }
      HeapString GetClientToken() override { return HeapString::InitCString("tok"); }
      HeapString GetSystemName() override { return inner.GetSystemName(); }
      HeapString GetUserName() override { return inner.GetUserName(); }
      void WriteClientState(ByteBuffer& buffer) override { inner.WriteClientState(buffer); }
      ClientErrorReportSource& inner;
      int port;
    };
    ClientErrorReportSource clientSource(source);
    Provider provider(clientSource, port);
    HttpErrorReportTransport transport;
    ErrorReporter reporter(provider, transport);
    const std::string message = "status " + std::to_string(c.width) + (c.player ? "p" : "") + (c.mapArea ? "m" : "");
    reporter.Report(message.c_str(), 0, nullptr, false);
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
