// The whole client as a launcher starts it: the fake launcher of
// tools/fake_launcher attached through its pipes, the launcher
// configuration named by the "tb-launch" argument, the local servers of
// tools/localgame over a cache that tools/defgen fills with everything the
// definition manager loads (client scripts among it) in every archive the
// client declares. The client boots through every stage, loads its
// definitions, reaches the login screen, signs in with the launcher's tokens
// through the web host's token service, the lobby and the game world of the
// login peer, stores the game state the world sends after the login, stays
// connected while the peer sends its packets and the client its keep-alives,
// and, closed, shuts down telling the launcher each shutdown stage and
// leaving the programs it built listed in its program store for the next run.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/init/ClientStages.h"
#include "app/FrameClock.h"
#include "tests/app/ClientProcess.h"
#include "tests/app/LauncherTestApp.h"
#include "tests/net/TestPeer.h"
#include "tests/app/LocalGameCache.h"
#include "tests/support/CacheGen.h"
#include "tests/support/ScopedVariable.h"
// Last: the X11 headers' macros (Bool, None) would break the headers above.
#include <X11/Xlib.h>
#include "tests/app/XScreen.h"

namespace hlx {
namespace {

constexpr int kBootSeconds = 240;  // a sanitizer build under a shared Xvfb is slow

// The index of the first output line holding text, or -1.
int LineOf(const std::string& output, const std::string& text) {
  int index = 0;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    if (output.compare(start, end - start, text) == 0 ||
        output.substr(start, end - start).find(text) != std::string::npos) {
      return index;
    }
    start = end + 1;
    ++index;
  }
  return -1;
}

// The files of that name anywhere under a folder.
std::vector<std::string> FilesNamed(const std::string& folder, const std::string& name) {
  std::vector<std::string> found;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file() && it->path().filename() == name) found.push_back(it->path().string());
  }
  return found;
}

// The bytes of one row of a store file's single table, read with SQLite
// outside the client; false when the file has no such row.
bool StoredValue(const std::string& path, const std::string& key, std::vector<uint8_t>& value) {
  sqlite3* db = nullptr;
  bool found = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT DATA FROM cache WHERE KEY = ?", -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
        value.assign(bytes, bytes + sqlite3_column_bytes(statement, 0));
        found = true;
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return found;
}

uint64_t BigEndian(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

// The records of a JSON-lines log that match, read now.
std::vector<Json::Value> LogRecords(const std::string& path, const std::function<bool(const Json::Value&)>& match) {
  std::vector<Json::Value> records = test::TestPeer::ReadRecords(path);
  std::erase_if(records, [&](const Json::Value& r) { return !match(r); });
  return records;
}

// Polls the log until `count` records match; false at the limit.
bool WaitForRecords(const std::string& path, size_t count, int seconds,
                    const std::function<bool(const Json::Value&)>& match) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (LogRecords(path, match).size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The chat lines the client's debug lines have counted, polled until there
// are `count` or the limit passed.
int WaitForChatLines(test::ClientProcess& client, int count, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    client.Drain();
    const std::string output = client.Output();
    int lines = 0;
    for (size_t at = output.find("game state: "); at != std::string::npos; at = output.find("game state: ", at + 1)) {
      const size_t end = output.find('\n', at);
      const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
      const size_t chat = line.find(" chat line");
      if (chat == std::string::npos) continue;
      const size_t number = line.find_last_of(" ;:", chat - 1);
      lines += std::atoi(line.c_str() + (number == std::string::npos ? 0 : number + 1));
    }
    if (lines >= count || std::chrono::steady_clock::now() > deadline) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The world view the client's debug lines last reported: the frame's
// view-projection (a row vector times the matrix) and the game view's
// rectangle in the window, y from the bottom.
struct ReportedWorldView {
  double m[16] = {};
  int rect[4] = {};
  bool known = false;

  static ReportedWorldView Last(const std::string& output) {
    ReportedWorldView view;
    const size_t at = output.rfind("debug: world view ");
    if (at == std::string::npos) return view;
    const size_t matrix = output.find("view-projection ", at);
    const size_t rect = output.find("; game view ", at);
    const size_t end = output.find('\n', at);
    if (matrix == std::string::npos || rect == std::string::npos || rect > end) return view;
    const char* p = output.c_str() + matrix + 16;
    for (double& v : view.m) {
      char* next = nullptr;
      v = std::strtod(p, &next);
      if (next == p) return view;
      p = next;
    }
    view.known = std::sscanf(output.c_str() + rect + 12, "%d %d %d %d", &view.rect[0], &view.rect[1], &view.rect[2],
                             &view.rect[3]) == 4;
    return view;
  }

  // The window pixel (y from the top of a window `height` high) of world
  // point (x, y, z); false behind the camera.
  bool Project(double x, double y, double z, int height, int& px, int& py) const {
    double clip[4];
    for (int j = 0; j < 4; ++j) clip[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
    if (!known || clip[3] <= 1e-6) return false;
    const double nx = clip[0] / clip[3], ny = clip[1] / clip[3];
    px = static_cast<int>(rect[0] + (nx + 1.0) * 0.5 * rect[2]);
    py = height - 1 - static_cast<int>(rect[1] + (ny + 1.0) * 0.5 * rect[3]);
    return true;
  }
};

// The local servers, the fake launcher and the built client started as a
// launcher starts it, with debug lines and the login peer's key; with
// `tokens` also the launcher's sign-in tokens, as scripts/run-client gives
// them. `idBase` keeps two tests' pipes apart (the client looks for them in
// /tmp/ under a name of this process).
struct LocalGameRun {
  test::ScratchFolder logs;
  test::ScratchFolder home;
  test::TestPeer servers;
  test::TestPeer launcher;
  test::ClientProcess client;

  ::testing::AssertionResult Start(unsigned idBase, bool tokens, bool pacingNpc = false) {
    std::vector<std::string> serverArgs = {"--cache", test::LocalGameCache(), "--logs", logs.Path(), "--play", "none"};
    if (pacingNpc) serverArgs.push_back("--pacing-npc");
    if (!servers.Start("localgame/localgame.py", serverArgs)) {
      return ::testing::AssertionFailure() << "the local servers did not start";
    }
    char id[16];
    std::snprintf(id, sizeof id, "%X", static_cast<unsigned>(idBase + getpid()));
    if (!launcher.Start("fake_launcher/fake_launcher.py", {"--dir", "/tmp", "--id", id, "--log",
                                                          logs.Path() + "/launcher.jsonl", "--control",
                                                          logs.Path() + "/control.jsonl"})) {
      return ::testing::AssertionFailure() << "the fake launcher did not start";
    }
    bool started = false;
    {
      // For the client only; without tokens it finds none from an earlier test.
      test::ScopedVariable debug("HLX_DEBUG", "1");
      test::ScopedVariable loginKey("HLX_LOGIN_KEY", servers.Ready()["login_key_setting"].asString());
      using Value = std::optional<std::string>;
      test::ScopedVariable access("VX_ACCESS_TOKEN", tokens ? Value("local-access") : std::nullopt);
      test::ScopedVariable refresh("VX_REFRESH_TOKEN", tokens ? Value("local-refresh") : std::nullopt);
      started = client.Start(std::string(HLX_BINARY_DIR) + "/hlxclient",
                             {"launcher", id, servers.Ready()["launch"].asString()}, home.Path());
    }
    if (!started) return ::testing::AssertionFailure() << "the client did not start";
    return ::testing::AssertionSuccess();
  }
};

TEST(ClientEndToEnd, BootsLoadsTheDefinitionsSignsInStaysConnectedAndShutsDownCleanly) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  ASSERT_FALSE(test::LocalGameCache().empty()) << "defgen failed";
  LocalGameRun run;
  ASSERT_TRUE(run.Start(0x6000000, true));
  test::TestPeer& servers = run.servers;
  test::TestPeer& launcher = run.launcher;
  test::ClientProcess& client = run.client;
  ASSERT_TRUE(client.WaitForLine("client state 1 -> 10", kBootSeconds)) << client.Output();
  // The loading frame drew its message and figure with the test world's font (5).
  EXPECT_TRUE(client.WaitForLine("loading frame text drawn with font 5", 30)) << client.Output();
  const std::string output = client.Output();
  // The login screen of the test world's cache, loaded by the interface runtime.
  EXPECT_TRUE(client.WaitForLine("interfaces: interface 10 loaded, 10 components", 30)) << client.Output();

  // Every stage, in order, then the definitions, then the client states.
  int previous = -1;
  for (const BootStage& stage : ClientStages::Boot()) {
    const int line = LineOf(output, std::string("debug: boot stage ") + stage.name + " done");
    ASSERT_GT(line, previous) << "stage " << stage.name << "\n" << output;
    previous = line;
  }
  EXPECT_EQ(LineOf(output, "boot complete") + 1, previous) << "the last stage marks the boot complete";
  EXPECT_GE(LineOf(output, "script opcode table: 1549 entries, "), 0) << output;
  EXPECT_GE(LineOf(output, "script variable domains: 7 registered"), 0) << output;
  EXPECT_GE(LineOf(output, "sound manager: audio "), 0) << output;  // the sound stage
  const int definitionsReady = LineOf(output, "definitions: state 4");
  const int loaded = LineOf(output, "client state 0 -> 1");
  const int loginScreen = LineOf(output, "client state 1 -> 10");
  EXPECT_GT(definitionsReady, previous) << output;
  EXPECT_GT(loaded, definitionsReady) << output;
  EXPECT_GT(loginScreen, loaded) << output;

  // The launcher heard every boot report and, with the login screen, that the window is shown.
  EXPECT_FALSE(launcher.WaitForRecord([](const Json::Value& r) { return test::FromClient(r, 3); }).isNull());
  std::vector<std::string> progress;
  for (const Json::Value& r : launcher.Records()) {
    if (test::FromClient(r, 13)) progress.push_back(r["payload"].asString());
  }
  const std::vector<std::string> boot = {"40400000", "40c00000", "40e00000", "41200000", "41300000", "41400000",
                                         "41700000", "41800000", "41880000", "41900000", "41a80000", "41c00000", "41c80000"};
  ASSERT_GE(progress.size(), boot.size());
  EXPECT_EQ(std::vector<std::string>(progress.begin(), progress.begin() + boot.size()), boot);

  // Signed in: token service, lobby, then the world the lobby assigned.
  ASSERT_TRUE(client.WaitForLine("client state 20 -> 30", kBootSeconds)) << client.Output();
  const std::string signedIn = client.Output();
  const int started = LineOf(signedIn, "sign-in: signing in with the launcher's token");
  const int lobby = LineOf(signedIn, "client state 10 -> 20");
  EXPECT_GT(started, loginScreen) << signedIn;
  EXPECT_GT(lobby, started) << signedIn;
  EXPECT_GT(LineOf(signedIn, "client state 20 -> 30"), lobby) << signedIn;
  EXPECT_EQ(signedIn.find("local-access"), std::string::npos) << "a token reached the console";
  EXPECT_EQ(signedIn.find("play-token"), std::string::npos) << "a token reached the console";
  const std::string loginLog = servers.Ready()["login_log"].asString();
  // (A slow machine may time an attempt out and retry it: the last of each kind counts.)
  const auto logins = LogRecords(loginLog, [](const Json::Value& r) { return r["event"] == "login"; });
  ASSERT_GE(logins.size(), 2u);
  EXPECT_EQ(logins.back()["opcode"].asInt(), 16) << "a world login last";
  const auto lobbyLogin = std::find_if(logins.rbegin(), logins.rend(),
                                       [](const Json::Value& r) { return r["opcode"].asInt() == 19; });
  ASSERT_NE(lobbyLogin, logins.rend()) << "a lobby login before it";
  for (const Json::Value* login : {&*lobbyLogin, &logins.back()}) {
    EXPECT_TRUE((*login)["server_key_ok"].asBool());
    EXPECT_EQ((*login)["uses_token"].asInt(), 1);
    EXPECT_TRUE((*login)["token_matches"].asBool()) << "the web host's play token";
  }
  std::vector<std::string> routes;
  for (const Json::Value& r :
       LogRecords(servers.Ready()["web_log"].asString(), [](const Json::Value& r) { return r.isMember("route"); })) {
    if (!r.isMember("event")) routes.push_back(r["route"].asString());
  }
  EXPECT_GE(std::count(routes.begin(), routes.end(), "play"), 2) << "a play token for each login";

  // In the world, the state the peer sends once is stored: item container 93
  // (two slots: item 4 x100000 from the full update, item 8 x3 from the slot
  // update), container 4 made and removed again, the player's variable 12 and
  // three chat lines (decoded with the cache's chat-text code; the line of
  // an ignored sender is dropped). The client says so at debug level as the
  // packets are applied.
  for (const char* stored : {"item container 93: 2 slots, 2 filled: 4 x100000, 8 x3", "item container 4: removed",
                             "player variable 12 = 5"}) {
    EXPECT_TRUE(client.WaitForLine(stored, kBootSeconds)) << stored << "\n" << client.Output();
  }
  EXPECT_GT(LineOf(client.Output(), "game state: "), LineOf(client.Output(), "client state 20 -> 30"));
  EXPECT_EQ(WaitForChatLines(client, 3, kBootSeconds), 3) << client.Output();

  // Connected: the peer's packets arrive every second and the client's keep-alives reach the world.
  const int worldConnection = logins.back()["conn"].asInt();
  const auto worldKeepAlive = [worldConnection](const Json::Value& r) {
    if (r["event"] != "opcodes" || r["conn"].asInt() != worldConnection) return false;
    for (const Json::Value& opcode : r["opcodes"]) {
      if (opcode.asInt() == 15) return true;
    }
    return false;
  };
  EXPECT_TRUE(WaitForRecords(loginLog, 3, kBootSeconds, worldKeepAlive));
  EXPECT_TRUE(LogRecords(loginLog, [](const Json::Value& r) { return r["event"] == "unknown_client_packet"; })
                  .empty());
  client.Drain();
  EXPECT_EQ(LineOf(client.Output(), "client state 30 -> 35"), -1) << "the world connection held";

  // Closed (as a desktop session closes it): a clean exit, every shutdown stage told once, in order.
  EXPECT_TRUE(client.Stop()) << "status " << client.ExitStatus() << "\n" << client.Output();
  launcher.WaitForRecord([](const Json::Value& r) { return test::FromClient(r, 12); });
  std::vector<int> stages;
  for (const Json::Value& r : launcher.Records()) {
    if (test::FromClient(r, 22)) stages.push_back(std::stoi(r["payload"].asString(), nullptr, 16));
  }
  ASSERT_FALSE(stages.empty());
  for (size_t i = 1; i < stages.size(); ++i) EXPECT_LT(stages[i - 1], stages[i]);
  EXPECT_EQ(stages.front(), 0);
  EXPECT_EQ(stages.back(), 29);
  EXPECT_FALSE(launcher.WaitForRecord([](const Json::Value& r) { return test::FromClient(r, 12); }).isNull())
      << "the connection closes with the closing message";

  // The programs the run built are listed for the next run in the cache
  // folder's "ShaderManager" store: '>', version 4, the build stamp of the
  // program that wrote it (big-endian; the client links the same library as
  // this test, so the stamps are one), then a big-endian count and 23 bytes
  // a program.
  const std::vector<std::string> stores = FilesNamed(run.home.Path(), "ShaderManager.vcache");
  ASSERT_EQ(stores.size(), 1u) << "one program store under the client's home";
  std::vector<uint8_t> list;
  ASSERT_TRUE(StoredValue(stores[0], "PreloadList", list)) << stores[0] << " holds no preload list";
  ASSERT_GE(list.size(), 14u);
  EXPECT_EQ(list[0], 0x3E);
  EXPECT_EQ(list[1], 4);
  EXPECT_EQ(BigEndian(list, 2, 8), static_cast<uint64_t>(GetBuildDate())) << "the client's build stamp";
  const uint64_t programs = BigEndian(list, 10, 4);
  EXPECT_GT(programs, 0u) << "the programs the world was drawn with";
  EXPECT_EQ(list.size(), 14u + 23u * programs);
  launcher.Stop();
  servers.Stop();
}

// The client as a user sees it, screen by screen: no launcher tokens, so the
// login screen waits for the user. Its pixels are read back from the X
// server and the user's typing and clicks reach it through the server too.
// Each step's screenshot ("step-N.ppm") is kept in the scratch folder while
// the test runs, or in the folder HLX_SCREENSHOTS names, and a failed step
// names it.
TEST(ClientOnScreen, LoadingThenTheLoginScreenWhoseTypedNameAndPasswordSignInToTheLobby) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  ASSERT_FALSE(test::LocalGameCache().empty()) << "defgen failed";
  LocalGameRun run;
  ASSERT_TRUE(run.Start(0x6100000, false));
  test::ScratchFolder& logs = run.logs;
  test::TestPeer& servers = run.servers;
  test::TestPeer& launcher = run.launcher;
  test::ClientProcess& client = run.client;

  test::XScreen screen;
  ASSERT_TRUE(screen.Open()) << "no X display";
  int step = 0;
  auto shoot = [&](const char* what) {
    test::Shot shot = screen.Grab();
    const char* keep = std::getenv("HLX_SCREENSHOTS");  // a folder that outlives the test
    const std::string path = (keep != nullptr ? std::string(keep) : logs.Path()) + "/step-" + std::to_string(++step) + ".ppm";
    shot.Save(path);
    SCOPED_TRACE(std::string(what) + ": " + path);
    return shot;
  };
  // Frames are drawn as the client's loop runs: give it a few after each change.
  auto settle = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };

  // 1. The loading screen: its message drawn as text in the window.
  const auto windowDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBootSeconds);
  while (!screen.FindWindow(640, 480) && std::chrono::steady_clock::now() < windowDeadline) {
    client.Drain();  // a client whose output pipe is full stops drawing
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(screen.Width(), 0) << "no client window\n" << client.Output();
  const int w = screen.Width(), h = screen.Height();
  auto whiteIn = [](const test::Shot& s, int x, int y, int bw, int bh) {
    return s.Count(x, y, bw, bh, [](uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200; });
  };
  {
    // The test world loads in a moment and the text shows only once its
    // font is in (loading_frame_test reads that text back in-process): here
    // the loading frames are looked at until the login screen takes their
    // place. One that shows anything shows the bar; one that shows the
    // message shows the figure below the bar too. A warm start may pass
    // from the window's first black frames to the login screen between two
    // looks, so only the frames that show something are held to the bar.
    int frames = 0, drawn = 0, withText = 0, withBar = 0, whole = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBootSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      client.Drain();
      const test::Shot now = screen.Grab();
      if (now.CountColour(0, 0, w, h, 0x1E3A5F) > w * h / 2) break;  // the login screen
      if (now.CountColour(0, 0, w, h, 0x000000, 0) > w * h / 2) {
        ++frames;
        drawn += now.Colours(0, 0, w, h) >= 2 ? 1 : 0;
        withBar += now.Colours(0, h / 2 - 16, w, 32) >= 2 ? 1 : 0;
        if (whiteIn(now, 0, 0, w, h / 2 - 12) > 20) {
          ++withText;
          whole += whiteIn(now, 0, h / 2 + 12, w, h / 2 - 12) > 0 ? 1 : 0;
          if (const char* keep = std::getenv("HLX_SCREENSHOTS")) now.Save(std::string(keep) + "/loading.ppm");
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(frames, 0) << "no loading frame was seen";
    if (drawn > 0) { EXPECT_GT(withBar, 0) << "the loading bar"; }
    EXPECT_EQ(whole, withText) << "a message without its figure";
  }

  EXPECT_TRUE(client.WaitForLine("loading frame text drawn with font 5", kBootSeconds)) << client.Output();

  // 2. The login screen of the test world: background, title text, boxes, button.
  ASSERT_TRUE(client.WaitForLine("interfaces: interface 10 loaded, 10 components", kBootSeconds)) << client.Output();
  settle();
  const int centre = w / 2;
  auto darkIn = [](const test::Shot& s, int x, int y, int bw, int bh) {
    return s.Count(x, y, bw, bh, [](uint32_t p) { return (p >> 16 & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x60; });
  };
  const test::Shot login = shoot("login screen");
  EXPECT_GT(login.CountColour(0, 0, w, h, 0x1E3A5F), w * h / 2) << "the background fills the screen";
  const int welcome = whiteIn(login, centre - 150, 40, 300, 30);
  EXPECT_GT(welcome, 20) << "the title's text is drawn";
  EXPECT_GT(login.CountColour(centre - 120, 150, 240, 30, 0xF0F0F0), 240 * 30 / 2) << "the name box";
  EXPECT_GT(login.CountColour(centre - 60, 260, 120, 36, 0x2E7D32), 120 * 36 / 2) << "the button";
  EXPECT_GT(whiteIn(login, centre - 60, 260, 120, 36), 20) << "the button's label";
  EXPECT_EQ(darkIn(login, centre - 120, 150, 240, 30), 0) << "the name field starts empty";

  // 3. Typing goes to the name field once it is clicked, then to the password's.
  screen.Move(centre, 165);
  screen.Press(1, true);
  screen.Press(1, false);
  settle();
  screen.Type("tester");
  settle();
  const test::Shot typed = shoot("name typed");
  EXPECT_GT(darkIn(typed, centre - 120, 150, 240, 30), 20) << "the typed name is drawn in its field";
  screen.Move(centre, 215);
  screen.Press(1, true);
  screen.Press(1, false);
  settle();
  screen.Type("secret");
  settle();
  const test::Shot both = shoot("password typed");
  EXPECT_GT(darkIn(both, centre - 120, 200, 240, 30), 20) << "the typed password is drawn in its field";

  // 4. The button's script signs in with what was typed: the lobby heard
  // it (the password only by its length: the peer logs no secret).
  screen.Move(centre, 278);
  screen.Press(1, true);
  screen.Press(1, false);
  const std::string loginLog = servers.Ready()["login_log"].asString();
  const auto typedLogin = [](const Json::Value& r) {
    return r["event"] == "login" && r["opcode"].asInt() == 19 && r["uses_token"].asInt() == 0;
  };
  ASSERT_TRUE(WaitForRecords(loginLog, 1, kBootSeconds, typedLogin)) << client.Output();
  const Json::Value signIn = LogRecords(loginLog, typedLogin).back();
  EXPECT_TRUE(signIn["server_key_ok"].asBool());
  EXPECT_EQ(signIn["username"].asString(), "tester");
  EXPECT_EQ(signIn["password_length"].asInt(), 6);

  // 5. The lobby screen.
  ASSERT_TRUE(client.WaitForLine("client state 10 -> 20", kBootSeconds)) << client.Output();
  ASSERT_TRUE(client.WaitForLine("interfaces: interface 11 loaded, 5 components", kBootSeconds)) << client.Output();
  settle();
  const test::Shot lobby = shoot("lobby");
  EXPECT_GT(lobby.CountColour(0, 0, w, h, 0x3B2A4F), w * h / 2) << "the lobby's background";
  EXPECT_GT(whiteIn(lobby, centre - 150, 40, 300, 30), 20) << "the lobby's title";
  EXPECT_GT(whiteIn(lobby, centre - 60, 260, 120, 36), 20) << "the play button's label";

  client.Stop();
  launcher.Stop();
  servers.Stop();
}

// The same user goes on from the lobby: its play button enters the world
// with the name and password typed on the login screen, and the game frame
// the game server opens is drawn -- the chat box with the server's newest
// chat line, the minimap's frame, the inventory with the contents of the
// item container the server sent, a model component's model and the map
// view's world-map area with its ground. A right-click on an inventory slot
// opens the mini-menu; its "Drop" entry reaches the game server as the
// component option packet; the console key shows the developer console.
TEST(ClientOnScreen, FromTheLobbysPlayButtonIntoTheWorldsGameFrameItsMiniMenuAndTheConsole) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  ASSERT_FALSE(test::LocalGameCache().empty()) << "defgen failed";
  LocalGameRun run;
  ASSERT_TRUE(run.Start(0x6200000, false, true));
  test::ScratchFolder& logs = run.logs;
  test::ClientProcess& client = run.client;
  const std::string loginLog = run.servers.Ready()["login_log"].asString();

  test::XScreen screen;
  ASSERT_TRUE(screen.Open()) << "no X display";
  int step = 0;
  auto shoot = [&](const char* what) {
    test::Shot shot = screen.Grab();
    const char* keep = std::getenv("HLX_SCREENSHOTS");
    const std::string path =
        (keep != nullptr ? std::string(keep) : logs.Path()) + "/world-step-" + std::to_string(++step) + ".ppm";
    shot.Save(path);
    std::printf("[ screenshot ] %s: %s\n", what, path.c_str());
    return shot;
  };
  auto settle = [&] {
    client.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    client.Drain();
  };
  auto click = [&](int x, int y, int button) {
    screen.Move(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    screen.Press(button, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    screen.Press(button, false);
  };
  const auto windowDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBootSeconds);
  while (!screen.FindWindow(640, 480) && std::chrono::steady_clock::now() < windowDeadline) {
    client.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(screen.Width(), 0) << "no client window\n" << client.Output();
  const int w = screen.Width(), h = screen.Height();
  const int centre = w / 2;

  // The login screen, name and password, the button; then the lobby.
  ASSERT_TRUE(client.WaitForLine("interfaces: interface 10 loaded, 10 components", kBootSeconds)) << client.Output();
  settle();
  click(centre, 165, 1);
  settle();
  screen.Type("tester");
  click(centre, 215, 1);
  settle();
  screen.Type("secret");
  settle();
  click(centre, 278, 1);
  ASSERT_TRUE(client.WaitForLine("interfaces: interface 11 loaded, 5 components", kBootSeconds)) << client.Output();
  settle();

  // 1. The lobby's play button: a world login with the typed name and
  // password (the peer logs the password by its length only).
  click(centre, 278, 1);
  const auto typedWorldLogin = [](const Json::Value& r) {
    return r["event"] == "login" && r["opcode"].asInt() == 16 && r["uses_token"].asInt() == 0;
  };
  ASSERT_TRUE(WaitForRecords(loginLog, 1, kBootSeconds, typedWorldLogin)) << client.Output();
  const Json::Value worldLogin = LogRecords(loginLog, typedWorldLogin).back();
  EXPECT_TRUE(worldLogin["server_key_ok"].asBool());
  EXPECT_EQ(worldLogin["username"].asString(), "tester");
  EXPECT_EQ(worldLogin["password_length"].asInt(), 6);
  ASSERT_TRUE(client.WaitForLine("client state 20 -> 30", kBootSeconds)) << client.Output();

  // 2. The game frame the server opened, filled by the state it sent.
  ASSERT_TRUE(client.WaitForLine("interfaces: interface 12 loaded, 20 components", kBootSeconds)) << client.Output();
  EXPECT_TRUE(client.WaitForLine("item container 93: ", kBootSeconds)) << client.Output();
  EXPECT_GE(WaitForChatLines(client, 1, kBootSeconds), 1) << client.Output();
  // Entering the world reports the window: mode, size and antialiasing.
  const auto windowPacket = [](const Json::Value& r) { return r["event"] == "client_packet" && r["opcode"] == 9; };
  ASSERT_TRUE(WaitForRecords(loginLog, 1, 60, windowPacket)) << client.Output();
  EXPECT_EQ(LogRecords(loginLog, windowPacket).front()["bytes"].asString().size(), 12u);
  settle();
  // The world's loading overlay may still cover the frame on a busy
  // machine: the frame counts as shown once its chat box and inventory
  // backgrounds are both there.
  const auto frameShown = [](const test::Shot& shot) {
    return shot.CountColour(8, 370, 400, 100, 0x101C28) > 400 * 100 / 2 &&
           shot.CountColour(452, 200, 180, 140, 0x4E342E) > 180 * 140 / 3;
  };
  test::Shot world = shoot("game frame");
  for (int attempt = 0; attempt < 30 && !frameShown(world); ++attempt) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    client.Drain();
    world = shoot("game frame");
  }
  auto colourNear = [](uint32_t rgb) {
    return [rgb](uint32_t p) {
      for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>(p >> shift & 0xFF), b = static_cast<int>(rgb >> shift & 0xFF);
        if (a - b > 40 || b - a > 40) return false;
      }
      return true;
    };
  };
  // The 3-D world under the frame, where no interface covers it: the test
  // world's earth-toned ground below the horizon (red over green over
  // blue), the sky above it (blue at least red), the local player standing
  // at the view's centre, and no loading bar across the middle any more.
  // The area's light fades in, so the checks wait for it.
  const auto earth = [](uint32_t p) {
    const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
    return r > g + 20 && g > b && r > 60;
  };
  const auto sky = [](uint32_t p) {
    const int r = static_cast<int>(p >> 16 & 0xFF), b = static_cast<int>(p & 0xFF);
    return b >= r && b > 60;
  };
  const auto centrePixels = [&](const test::Shot& shot) {
    return shot.Count(w / 2 - 30, h / 2 + 30, 60, 60, [&](uint32_t p) { return !earth(p); });
  };
  const auto worldShown = [&](const test::Shot& shot) {
    return shot.Count(700, 450, 500, 250, earth) > 500 * 250 * 3 / 4 &&
           shot.Count(700, 4, 500, 40, sky) > 500 * 40 * 3 / 4 && centrePixels(shot) > 200;
  };
  test::Shot scene = world;
  for (int attempt = 0; attempt < 60 && !worldShown(scene); ++attempt) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    client.Drain();
    scene = shoot("3-D world");
  }
  EXPECT_GT(scene.Count(700, 450, 500, 250, earth), 500 * 250 * 3 / 4) << "the ground below the horizon";
  EXPECT_GT(scene.Count(700, 4, 500, 40, sky), 500 * 40 * 3 / 4) << "the sky above the horizon";
  EXPECT_GT(centrePixels(scene), 200) << "the local player at the view's centre";
  // The bar is drawn flat in its own colour; the textured ground's lit
  // earth tones come within the looser tolerance of the other checks.
  const auto barColour = [](uint32_t p) {
    for (int shift : {16, 8, 0}) {
      const int a = static_cast<int>(p >> shift & 0xFF), b = static_cast<int>(0xD99E29u >> shift & 0xFF);
      if (a - b > 8 || b - a > 8) return false;
    }
    return true;
  };
  EXPECT_LT(scene.Count(0, h / 2 - 16, w, 32, barColour), 50) << "the loading bar is gone";

  // Where a world point of the test world appears: projected with the
  // view-projection and game view the client reported for its frames
  // (a debug line whenever they change), at height 0: the test world's
  // ground stands a few hundred units from it, and a model on the ground is
  // drawn above its foot, so the boxes reach well above the projected point.
  const auto project = [&](double tileX, double tileZ, int& px, int& py) {
    client.Drain();
    const ReportedWorldView view = ReportedWorldView::Last(client.Output());
    return view.Project(tileX * 512.0 + 256.0, 0.0, tileZ * 512.0 + 256.0, h, px, py) && px >= 40 &&
           px < w - 40 && py >= 80 && py < h - 10;
  };
  // Pixels that are not the ground's earth tones in the box where a model
  // standing on the projected ground point is drawn.
  const auto standing = [&](const test::Shot& shot, int px, int py) {
    return shot.Count(px - 35, py - 120, 70, 130, [&](uint32_t p) { return !earth(p); });
  };
  // 2a. A merged location of the map files where it stands: the scenery
  // cube (location 106 of tools/defgen/mapgen.py) at tile (26, 38) of
  // square (50, 50), merged with the square's other locations, in the open
  // ground beside the player; the ground beside it shows earth only.
  int cubeX = 0, cubeY = 0;
  ASSERT_TRUE(project(3226, 3238, cubeX, cubeY)) << "the scenery cube is not in the game view\n" << client.Output();
  std::printf("[ projected ] the scenery cube at %d %d\n", cubeX, cubeY);
  test::Shot located = scene;
  for (int attempt = 0; attempt < 60 && standing(located, cubeX, cubeY) < 150; ++attempt) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    located = shoot("merged location");
    ASSERT_TRUE(project(3226, 3238, cubeX, cubeY));
  }
  EXPECT_GE(standing(located, cubeX, cubeY), 150) << "the merged location's pixels where it stands";
  EXPECT_LT(standing(located, cubeX + 120, cubeY), 20) << "the ground beside the location is the background";

  // 2b. An NPC where it walks: the peer's pacing NPC (tools/gamepeer) came
  // in four tiles west and three north of the player at (3232, 3240) as
  // the client places it, and walks one tile east and back every two
  // seconds. It is seen at each end of its walk, at the screen position its
  // tile projects to, and not at the other end meanwhile.
  int westX = 0, westY = 0, eastX = 0, eastY = 0;
  ASSERT_TRUE(project(3228, 3243, westX, westY) && project(3229, 3243, eastX, eastY))
      << "the pacing NPC's tiles are not in the game view";
  std::printf("[ projected ] the pacing NPC's tiles at %d %d and %d %d\n", westX, westY, eastX, eastY);
  ASSERT_GT(std::abs(eastX - westX), 80) << "one tile apart on the screen";
  bool seenWest = false, seenEast = false;
  const auto walkDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(seenWest && seenEast) && std::chrono::steady_clock::now() < walkDeadline) {
    const test::Shot walking = shoot("pacing NPC");
    const int west = standing(walking, westX, westY), east = standing(walking, eastX, eastY);
    seenWest = seenWest || (west >= 300 && east < 100);
    seenEast = seenEast || (east >= 300 && west < 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(seenWest) << "the NPC at the west end of its walk";
  EXPECT_TRUE(seenEast) << "the NPC at the east end of its walk";

  // The chat box (8, 370, 400 x 100): its background and yellow text.
  EXPECT_GT(world.CountColour(8, 370, 400, 100, 0x101C28), 400 * 100 / 2) << "the chat box";
  // The line's glyphs may still be on their way when the frame first shows.
  int chatTextPixels = world.Count(8, 370, 400, 100, colourNear(0xFFFF00));
  for (int attempt = 0; attempt < 30 && chatTextPixels <= 20; ++attempt) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    chatTextPixels = shoot("chat line").Count(8, 370, 400, 100, colourNear(0xFFFF00));
  }
  EXPECT_GT(chatTextPixels, 20) << "the chat line's text";
  // The minimap (486, 8, 146 x 146): inside its grey border, the test
  // world's ground around the local player in the ground's own colours.
  const auto groundPixel = [](uint32_t p) { return p != 0 && p != 0x808080 && p != 0xFFFFFF; };
  int groundPixels = world.Count(490, 12, 138, 138, groundPixel);
  for (int attempt = 0; attempt < 30 && groundPixels < 138 * 138 / 2; ++attempt) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    groundPixels = shoot("minimap").Count(490, 12, 138, 138, groundPixel);
  }
  EXPECT_GE(groundPixels, 138 * 138 / 2) << "the minimap's ground";
  // On the minimap, the locations and map icons where the test world has
  // them, drawn from above by the scene renderer's minimap pass. The minimap
  // turns with the camera (its top is the camera's heading, the depth row of
  // the reported view-projection) round the local player at (3232, 3240),
  // 8 pixels a tile at its first zoom, centred in its component (489, 11,
  // 140 x 140) at (559, 81).
  const auto onMinimap = [&](double worldX, double worldZ, int& sx, int& sy) {
    client.Drain();
    const ReportedWorldView view = ReportedWorldView::Last(client.Output());
    const double headingX = view.m[3], headingZ = view.m[11];
    const double length = std::sqrt(headingX * headingX + headingZ * headingZ);
    if (!view.known || length < 1e-9) return false;
    const double sinYaw = -headingX / length, cosYaw = headingZ / length;
    const double dx = (worldX - (3232 * 512 + 256)) / 64.0, dy = -(worldZ - (3240 * 512 + 256)) / 64.0;
    sx = 559 + static_cast<int>(std::lround(dx * cosYaw - dy * sinYaw));
    sy = 81 + static_cast<int>(std::lround(dx * sinYaw + dy * cosYaw));
    return true;
  };
  // The scenery cube (tile (26, 38) of square (50, 50), model 1 of 128
  // units): two pixels square of its lit pale yellow top at its tile's
  // centre. The location of variants (tile (36, 35)), the textured post
  // once the peer's state sequence has set its variable: its pale top,
  // three pixels across, at its tile's centre. The ground two tiles east of
  // the cube shows neither.
  const auto channel = [](uint32_t p, int shift) { return static_cast<int>(p >> shift & 0xFF); };
  const auto cubeTop = [&](uint32_t p) {
    const int r = channel(p, 16), g = channel(p, 8), b = channel(p, 0);
    return r > 200 && g > 200 && r - g < 25 && g - r < 25 && b + 20 < g;
  };
  const auto locationTop = [&](uint32_t p) { return channel(p, 16) > 180 && channel(p, 8) > 180; };
  // The textured post's map icon (element 3): the test world's sprite 1,
  // an orange texel beside dark ones, in the box its alignments place at
  // its tile's corner; there is no icon where the cube stands.
  const auto iconOrange = [&](uint32_t p) {
    return channel(p, 16) > 230 && channel(p, 8) > 100 && channel(p, 8) < 156 && channel(p, 0) < 30;
  };
  const auto iconDark = [&](uint32_t p) { return channel(p, 16) < 24 && channel(p, 8) < 24 && channel(p, 0) < 24; };
  int cubeMapX = 0, cubeMapY = 0, postMapX = 0, postMapY = 0, groundMapX = 0, groundMapY = 0, iconMapX = 0,
      iconMapY = 0;
  int cubeOnMap = 0, postOnMap = 0, groundOnMap = 0, iconOnMap = 0, iconDarkOnMap = 0, orangeBesideCube = 0;
  test::Shot minimapShot = world;
  for (int attempt = 0; attempt < 30; ++attempt) {
    ASSERT_TRUE(onMinimap(3226 * 512 + 256, 3238 * 512 + 256, cubeMapX, cubeMapY) &&
                onMinimap(3236 * 512 + 256, 3235 * 512 + 256, postMapX, postMapY) &&
                onMinimap(3228 * 512 + 256, 3238 * 512 + 256, groundMapX, groundMapY) &&
                onMinimap(3236 * 512, 3235 * 512, iconMapX, iconMapY))
        << "no view reported\n" << client.Output();
    cubeOnMap = minimapShot.Count(cubeMapX - 3, cubeMapY - 3, 7, 7, cubeTop);
    postOnMap = minimapShot.Count(postMapX - 3, postMapY - 3, 7, 7, locationTop);
    groundOnMap = minimapShot.Count(groundMapX - 3, groundMapY - 3, 7, 7, locationTop);
    iconOnMap = minimapShot.Count(iconMapX - 6, iconMapY - 6, 13, 13, iconOrange);
    iconDarkOnMap = minimapShot.Count(iconMapX - 6, iconMapY - 6, 13, 13, iconDark);
    orangeBesideCube = minimapShot.Count(cubeMapX - 8, cubeMapY - 8, 17, 17, iconOrange);
    if (cubeOnMap >= 2 && postOnMap >= 4 && iconOnMap >= 1 && iconDarkOnMap >= 1) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    minimapShot = shoot("minimap locations");
  }
  std::printf("[ projected ] on the minimap: the cube at %d %d (%d), the post at %d %d (%d), the ground east of "
              "the cube at %d %d (%d), the post's icon at %d %d (%d, %d)\n",
              cubeMapX, cubeMapY, cubeOnMap, postMapX, postMapY, postOnMap, groundMapX, groundMapY, groundOnMap,
              iconMapX, iconMapY, iconOnMap, iconDarkOnMap);
  EXPECT_GE(cubeOnMap, 2) << "the scenery cube's top where it stands on the minimap";
  EXPECT_LE(cubeOnMap, 9) << "the cube is a quarter tile wide";
  EXPECT_GE(postOnMap, 4) << "the textured post's top where it stands";
  EXPECT_EQ(groundOnMap, 0) << "the ground two tiles east of the cube";
  EXPECT_GE(iconOnMap, 1) << "the textured post's map icon at its tile";
  EXPECT_GE(iconDarkOnMap, 1) << "the icon's dark texels";
  EXPECT_EQ(orangeBesideCube, 0) << "no icon where the cube stands";
  // The inventory (452, 200, 180 x 140): its background and the two filled
  // slots' texts in white.
  EXPECT_GT(world.CountColour(452, 200, 180, 140, 0x4E342E), 180 * 140 / 3) << "the inventory";
  const auto white = colourNear(0xFFFFFF);
  EXPECT_GT(world.Count(460, 208, 164, 24, white), 20) << "slot 0 shows item 4";
  EXPECT_GT(world.Count(460, 238, 164, 24, white), 20) << "slot 1 shows item 8";
  EXPECT_EQ(world.Count(460, 268, 164, 24, white), 0) << "slot 2 is empty";
  // Slot 1's icon cell (588, 236, 32 x 32): item 8's model, built on the
  // asset workers and drawn by the object sprites, in colours that are
  // neither the panel's nor the texts'.
  const auto iconPixel = [](uint32_t p) { return p != 0x4E342E && p != 0 && p != 0xFFFFFF && p != 0xFFFF00; };
  int iconPixels = world.Count(588, 236, 32, 32, iconPixel);
  for (int attempt = 0; attempt < 30 && iconPixels < 100; ++attempt) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    iconPixels = shoot("item icon").Count(588, 236, 32, 32, iconPixel);
  }
  EXPECT_GE(iconPixels, 100) << "slot 1 shows item 8's icon";
  // Model 1's faces are one yellow (equal red and green well above blue),
  // lit: neither flat white nor unlit black.
  const auto cubeYellow = [](uint32_t p) {
    const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
    return r > b + 50 && g > b + 50 && r - g < 25 && g - r < 25 && r > 90;
  };
  // An icon takes the world's ambient light of the moment it is made, and
  // the test world's sunlight is warm: once the area's light is on, red
  // leads green by up to a sixth. Still yellow, and neither white nor black.
  const auto iconYellowUnderWorldLight = [](uint32_t p) {
    const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
    return r > b + 50 && g > b + 50 && r - g < 40 && g - r < 25 && r > 90;
  };
  int iconYellow = world.Count(588, 236, 32, 32, iconYellowUnderWorldLight);
  for (int attempt = 0; attempt < 30 && iconYellow < 100; ++attempt) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    iconYellow = shoot("item icon colours").Count(588, 236, 32, 32, iconYellowUnderWorldLight);
  }
  EXPECT_GE(iconYellow, 100) << "item 8's icon in its model's colour";
  // The model component (8, 250, 96 x 96): model file 1, the test world's
  // cube, rendered off-screen and drawn over the game view, in the cube's
  // own colour.
  int modelPixels = world.Count(8, 250, 96, 96, cubeYellow);
  for (int attempt = 0; attempt < 30 && modelPixels < 300; ++attempt) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    modelPixels = shoot("model component").Count(8, 250, 96, 96, cubeYellow);
  }
  EXPECT_GE(modelPixels, 300) << "the model component shows its model in the model's colour";
  const auto modelPixel = [](uint32_t p) { return p != 0; };
  // The map view (120, 250, 200 x 96): area 0 of the test world's world map
  // loaded from the cache once the local player is in the world, at the
  // area's default position and zoom (10 pixels per chunk): the ground of
  // the area's details picture (0, 200, 0) over the two squares that hold
  // present chunks, the area's own colour (0x112233) around them, and
  // nothing of the map outside the component's rectangle.
  const auto mapGround = colourNear(0x00C800);
  int mapGroundPixels = world.Count(120, 250, 200, 96, mapGround);
  test::Shot mapShot = world;
  for (int attempt = 0; attempt < 30 && mapGroundPixels < 200 * 96 / 4; ++attempt) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    mapShot = shoot("map view");
    mapGroundPixels = mapShot.Count(120, 250, 200, 96, mapGround);
  }
  EXPECT_GE(mapGroundPixels, 200 * 96 / 4) << "the map view shows the area's ground";
  EXPECT_GT(mapShot.Count(120, 250, 200, 96, colourNear(0x112233)), 200 * 96 / 4) << "the area's colour";
  EXPECT_EQ(mapShot.Count(120, 210, 240, 38, mapGround) + mapShot.Count(120, 348, 240, 20, mapGround) +
                mapShot.Count(322, 210, 40, 160, mapGround),
            0)
      << "the map is cut at the component's edges";
  // The player model (330, 250, 96 x 96): the local player's appearance
  // (body kit 0, the cube) that the server sent, its parts built on the
  // asset workers into one model and shown by a model component of kind 3.
  int playerPixels = world.Count(330, 250, 96, 96, modelPixel);
  for (int attempt = 0; attempt < 30 && playerPixels < 300; ++attempt) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    playerPixels = shoot("player model").Count(330, 250, 96, 96, modelPixel);
  }
  EXPECT_GE(playerPixels, 300) << "the player model shows the local player's appearance" << client.Output();

  // 3. A right-click on slot 0 opens the mini-menu; its first row is the
  // slot's "Drop" (the menu opens with its top at the pointer, its rows
  // under a header of the font's ascent + 6 pixels).
  const int slotX = 520, slotY = 220;
  click(slotX, slotY, 3);
  settle();
  // A loaded machine may take longer than the pause to draw the next frame:
  // the window is looked at again until the change shows or time runs out.
  const auto menuChanged = [&](const test::Shot& menu) {
    int changed = 0;
    for (int y = slotY; y < slotY + 40 && y < h; ++y) {
      for (int x = slotX - 60; x < slotX + 60 && x < w; ++x) changed += menu.At(x, y) != world.At(x, y) ? 1 : 0;
    }
    return changed;
  };
  int changed = menuChanged(shoot("mini-menu"));
  for (int attempt = 0; attempt < 30 && changed <= 200; ++attempt) {
    settle();
    changed = menuChanged(shoot("mini-menu"));
  }
  EXPECT_GT(changed, 200) << "the mini-menu is drawn at the pointer";
  click(slotX, slotY + 19, 1);
  const auto dropPacket = [](const Json::Value& r) { return r["event"] == "client_packet" && r["opcode"] == 102; };
  ASSERT_TRUE(WaitForRecords(loginLog, 1, 60, dropPacket)) << client.Output();
  // Option 1 of component (12, 7): no item (-1: ff 7f), the component itself
  // (child -1: 7f ff), then the uid 0x000C0007 in the packet's byte order.
  EXPECT_EQ(LogRecords(loginLog, dropPacket).front()["bytes"].asString(), "ff7f7fff0007000c");
  // A right-click on the pacing NPC in the 3-D view opens the mini-menu of
  // what is under the pointer; its top row is the NPC's first option
  // ("Talk-to"), and choosing it sends the NPC option packet (11) with the
  // NPC's index. The NPC walks meanwhile, so the click waits for a
  // screenshot that shows it at the west end and tries again if it left
  // before the menu opened.
  const auto npcOptionPacket = [](const Json::Value& r) {
    return r["event"] == "client_packet" && r["opcode"] == 11;
  };
  bool optionSent = false;
  const auto optionDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!optionSent && std::chrono::steady_clock::now() < optionDeadline) {
    ASSERT_TRUE(project(3228, 3243, westX, westY));
    ASSERT_TRUE(project(3229, 3243, eastX, eastY));
    const test::Shot aim = shoot("the pacing NPC before the right-click");
    if (standing(aim, westX, westY) < 300 || standing(aim, eastX, eastY) >= 100) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    // The middle of its pixels in the box where it stands.
    long sumX = 0, sumY = 0, count = 0;
    for (int y = westY - 120; y < westY + 10; ++y) {
      for (int x = westX - 35; x < westX + 35; ++x) {
        if (x < 0 || y < 0 || x >= w || y >= h || earth(aim.At(x, y))) continue;
        sumX += x;
        sumY += y;
        ++count;
      }
    }
    const int npcX = static_cast<int>(sumX / count), npcY = static_cast<int>(sumY / count);
    click(npcX, npcY, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    click(npcX, npcY + 19, 1);
    optionSent = WaitForRecords(loginLog, 1, 5, npcOptionPacket);
  }
  ASSERT_TRUE(optionSent) << "the NPC's option never reached the game server\n" << client.Output();
  // The pacing NPC's index (0x0107): high byte, then the low byte plus 128;
  // then the run flag.
  EXPECT_EQ(LogRecords(loginLog, npcOptionPacket).front()["bytes"].asString(), "018700");
  // A left-click on the ground in the 3-D view walks the local player
  // there: the walk order reaches the game server.
  settle();
  const auto walkPacket = [](const Json::Value& r) { return r["event"] == "client_packet" && r["opcode"] == 14; };
  click(950, 620, 1);
  EXPECT_TRUE(WaitForRecords(loginLog, 1, 60, walkPacket)) << "the walk order\n" << client.Output();

  // 4. The console key shows the developer console over the frame (with
  // Alt held, which the console key asks for unless the graphics settings
  // say otherwise).
  settle();
  const test::Shot before = shoot("before the console");
  screen.KeyWith("Alt_L", "grave");
  settle();
  const auto consoleChanged = [&](const test::Shot& console) {
    int pixels = 0;
    for (int y = 0; y < h / 2; ++y) {
      for (int x = 0; x < w; ++x) pixels += console.At(x, y) != before.At(x, y) ? 1 : 0;
    }
    return pixels;
  };
  int consolePixels = consoleChanged(shoot("console"));
  for (int attempt = 0; attempt < 30 && consolePixels <= w * h / 20; ++attempt) {
    settle();
    consolePixels = consoleChanged(shoot("console"));
  }
  EXPECT_GT(consolePixels, w * h / 20) << "the console is drawn";
  EXPECT_TRUE(LogRecords(loginLog, [](const Json::Value& r) { return r["event"] == "unknown_client_packet"; })
                  .empty());

  EXPECT_TRUE(client.Stop()) << "status " << client.ExitStatus() << "\n" << client.Output();
  run.launcher.Stop();
  run.servers.Stop();
}

}  // namespace
}  // namespace hlx
