/*
 * Drives a GameDeveloperConsole over a ConsoleTestHost and checks which commands exist, where a
 * line may come from and what gets printed. A test sets host fields, calls Build so that the
 * registry follows them, runs lines, then reads the console's output and the host's recordings.
 * The registry's gates are applied when it is built, so after a change of deployment or access
 * builtState goes back to 0 before the same state is built again. Output is newest first: index 0
 * is the last line printed, and higher indexes are earlier lines.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/DebugOverlay.h"
#include "console/GameDeveloperConsole.h"
#include "tests/console/ConsoleTestHost.h"

namespace hlx {
namespace {

struct CommandsTest : ::testing::Test {
  // Opens the console through its field instead of Toggle, which would check access and print the
  // welcome line. Tests can then expect an empty output at the start.
  CommandsTest() { console.open = true; }
  // Passes the state last built as the old one, so building the same state twice counts as a
  // repeat and keeps the registry.
  void Build(int32_t state) {
    host.state = state;
    console.OnClientStateChange(console.builtState, state);
  }
  bool Has(const char* name) const { return console.registry.Find(name) != nullptr; }
  // Gives an empty string both for no output and for an empty newest line; a test that must tell
  // these apart reads Output() itself.
  std::string Newest() const { return console.Output().empty() ? "" : console.Output().front().text; }
  // Declared before the console because the console is constructed from it: members are built in
  // this order and destroyed in reverse, so the host outlives its user.
  test::ConsoleTestHost host;
  GameDeveloperConsole console{host};
};

TEST_F(CommandsTest, TablesFollowStateDeploymentAndAccess) {
  struct Case {
    int32_t deployment, state, access;
    std::vector<const char*> present, absent;
  } cases[] = {
      {1, 10, 2, {"setlobby", "dl", "env-getvar", "help", "renderer"}, {"deletevs5caches", "getcamerapos"}},
      {0, 10, 2, {"env-getvar", "directlogin-lobby-sso", "cls"}, {"directlogin", "dl", "setlobby", "review", "openshop"}},
      {0, 30, 1, {"deletevs5caches", "getcamerapos"}, {"getclientvarp", "clientdrop", "dl"}},
      {0, 30, 2, {"getclientvarp", "toggleoverlays", "copydevicetoken"}, {"directlogin"}},
  };
  for (const Case& c : cases) {
    host.deployment = c.deployment;
    host.access = c.access;
    // Rows next to each other share a state. Without this reset the last row would be a repeat of
    // state 30 and would keep the registry built for access 1.
    console.builtState = 0;
    Build(c.state);
    for (const char* name : c.present) EXPECT_TRUE(Has(name)) << name << " in state " << c.state;
    for (const char* name : c.absent) EXPECT_FALSE(Has(name)) << name << " in state " << c.state;
    EXPECT_EQ(console.HasFallbackHandler(), c.state == 30);
  }
  // A repeated state keeps the registry but closes the Matches canvas.
  console.ShowMatches({"a", "b"}, false);
  // The last row left state 30 built, so the Build(30) below is the repeat.
  const size_t count = console.registry.entries.size();
  Build(30);
  EXPECT_EQ(console.registry.entries.size(), count);
  EXPECT_FALSE(console.matches);
}

// Every declared command is registered where its declaration says and
// nowhere else: no command is listed apart from its declaration.
TEST_F(CommandsTest, EachDeclarationIsRegisteredByItsTableAndGates) {
  using Declared = ConsoleCommandDeclaration;
  // The last row has access 0 but deployment 1, which shows that a nonzero deployment stands in
  // for the access level.
  struct Case {
    int32_t deployment, state, access;
  } cases[] = {{1, 10, 2}, {0, 10, 2}, {0, 30, 1}, {0, 30, 2}, {1, 30, 0}};
  for (const Case& c : cases) {
    host.deployment = c.deployment;
    host.access = c.access;
    console.builtState = 0;
    Build(c.state);
    size_t declared = 0;
    for (const Declared* d = Declared::First(); d != nullptr; d = d->Next()) {
      // Login and general commands belong to both tested states, connected ones to state 30 alone.
      // A declaration may carry several flags, so one matching table is enough.
      const bool table = (d->flags & (Declared::kLogin | Declared::kGeneral)) != 0 ||
                         ((d->flags & Declared::kConnected) != 0 && c.state == 30);
      const bool deployed = (d->flags & Declared::kDeployedOnly) == 0 || c.deployment != 0;
      const bool access = (d->flags & Declared::kNeedsAccess) == 0 || c.deployment != 0 || c.access > 1;
      const bool want = table && deployed && access;
      EXPECT_EQ(Has(d->name), want) << d->name << " in state " << c.state;
      declared += want ? 1 : 0;
    }
    // Has() is asked about declared names only. Comparing the totals also catches an entry that
    // has no declaration behind it.
    EXPECT_EQ(console.registry.entries.size(), declared) << "state " << c.state;
  }
  const size_t before = console.Output().size();
  console.ExecuteLine("commands", false, nullptr, -1);
  // The listing is five lines long and newest first, so index 4 is its first line and index 0 its
  // last.
  ASSERT_EQ(console.Output().size(), before + 5);
  EXPECT_EQ(console.Output()[4].text, "commands - This command");
  EXPECT_EQ(console.Output()[0].text, "getcamerapos - Print location and direction of camera for use in bug reports");
}

TEST_F(CommandsTest, UnregisteredLinesGoToTheServerWhileConnected) {
  Build(10);
  console.ExecuteLine("unheard", false, nullptr, -1);
  EXPECT_EQ(Newest(), "Unknown developer command: unheard");
  // The host is connected here, so the empty list shows that state 10, which has no fallback
  // handler, is what keeps the line from being sent.
  EXPECT_TRUE(host.packets.empty());
  Build(30);
  const size_t printed = console.Output().size();
  console.ExecuteLine("unheard 1", false, nullptr, -1);
  EXPECT_EQ(console.Output().size(), printed);
  ASSERT_EQ(host.packets.size(), 1u);
  // The first byte counts what follows it: two flag bytes, nine characters of text and the closing
  // zero make 12.
  const std::vector<uint8_t> want = {12, 0, 0, 'u', 'n', 'h', 'e', 'a', 'r', 'd', ' ', '1', 0};
  EXPECT_EQ(host.packets[0], want);
  // Size bounds after trimming.
  console.ExecuteLine(" cmd " + std::string(248, 'x') + " ", false, nullptr, -1);
  ASSERT_EQ(host.packets.size(), 2u);
  // Trimming leaves "cmd " and 248 characters, 252 in all. With two flags and the closing zero
  // that is 255, the largest length one byte can hold.
  EXPECT_EQ(host.packets[1][0], 255);
  // One character more would need a length of 256, so the line is dropped and the packet count
  // stays at 2.
  console.ExecuteLine("cmd " + std::string(249, 'x'), false, nullptr, -1);
  EXPECT_EQ(host.packets.size(), 2u);
  // The completion step sends the partial line flagged as such.
  console.input.SetText("unh");
  console.Complete();
  ASSERT_EQ(host.packets.size(), 3u);
  EXPECT_EQ(host.packets[2][2], 1);
  // A tool's teleport goes with the tool flag.
  console.Teleport(1, 3212, 3220);
  ASSERT_EQ(host.packets.size(), 4u);
  EXPECT_EQ(host.packets[3][1], 1);
  // Skips the length and the two flags in front and the zero at the end. Tiles are split into
  // squares of 64: 3212 is 50 * 64 + 12 and 3220 is 50 * 64 + 20.
  EXPECT_EQ(std::string(host.packets[3].begin() + 3, host.packets[3].end() - 1), "tele 1,50,50,12,20");
}

TEST_F(CommandsTest, LoginLinesNeverReachTheServerOrTheStore) {
  host.deployment = 0;  // production: the login commands are not registered
  Build(30);
  // State 30 has a fallback handler that sends unregistered lines to the server. Login lines must
  // be held back from it even where their commands are not registered, or a password would leave
  // in plain text.
  console.ExecuteLine("directlogin user secret", false, nullptr, -1);
  console.ExecuteLine("dl user secret", false, nullptr, -1);
  EXPECT_TRUE(host.packets.empty());
  host.deployment = 1;
  console.builtState = 0;
  Build(10);
  console.input.SetText("dl someone hunter2 123");
  console.SubmitInputLine(true, nullptr, -1);
  // The echo sits at index 1 because the login prints a line after it. The masks keep the length
  // of each word: seven stars for hunter2, three for 123.
  EXPECT_EQ(console.Output()[1].text, "dl someone ******* ***");
  // Masking touches only what is shown; the login itself gets the password as typed.
  EXPECT_EQ(host.logins, (std::vector<std::string>{"someone:hunter2"}));
  EXPECT_EQ(host.stored, (std::vector<std::string>{"username=someone"}));
  for (const auto& line : console.Output()) EXPECT_EQ(line.text.find("hunter2"), std::string::npos);
  // With only a user name: nothing at all.
  const size_t printed = console.Output().size();
  console.ExecuteLine("dl someone", false, nullptr, -1);
  EXPECT_EQ(console.Output().size(), printed);
}

// A host without the state a login command changes gets a plain refusal,
// never the success line.
TEST_F(CommandsTest, LoginCommandsSayPlainlyWhatTheClientLacks) {
  host.deployment = 1;
  host.loginFlagsAvailable = false;
  Build(10);
  struct Case {
    const char* line;
    const char* printed;
  } cases[] = {
      {"disableautoworldselect", "Auto world select is not available in this client"},
      {"enabledesktopsso", "One-time login is not available in this client"},
  };
  for (const Case& c : cases) {
    console.ExecuteLine(c.line, false, nullptr, -1);
    EXPECT_EQ(Newest(), c.printed);
    EXPECT_EQ(console.Output().front().level, 3);
  }
  EXPECT_FALSE(host.autoWorldSelectDisabled);
  EXPECT_FALSE(host.oneTimeLogin);
}

// copydevicetoken claims the copy only when the clipboard holds the token,
// and the token itself never reaches the output.
TEST_F(CommandsTest, CopyDeviceTokenCopiesOrSaysWhyNot) {
  host.deployment = 1;
  Build(30);
  struct Case {
    const char* token;
    bool clipboardTakes;
    const char* printed;
    int32_t level;
  } cases[] = {
      {"", true, "No device token in this client", 3},
      {"tok-123", false, "The clipboard did not take the device token", 3},
      {"tok-123", true, "Copied device token to clipboard", 1},
  };
  for (const Case& c : cases) {
    host.deviceToken = c.token;
    host.clipboardTakesText = c.clipboardTakes;
    // A known earlier text makes an untouched clipboard visible. The row with an empty token
    // expects it too, so a missing token must not clear the clipboard.
    host.clipboard = "before";
    console.ExecuteLine("copydevicetoken", false, nullptr, -1);
    EXPECT_EQ(Newest(), c.printed);
    EXPECT_EQ(console.Output().front().level, c.level);
    EXPECT_EQ(host.clipboard, c.clipboardTakes && *c.token != '\0' ? c.token : "before");
  }
  for (const auto& line : console.Output()) EXPECT_EQ(line.text.find("tok-123"), std::string::npos);
}

TEST_F(CommandsTest, ServerCommandsRunOnlyFromTheAllowList) {
  host.deployment = 1;
  Build(10);
  // The first, second and fourth lines name commands that are registered in this build, so it is
  // the allow list that refuses them, not a missing entry. Refusals are counted and not printed.
  console.ExecuteServerLine("env-getvar HOME");
  console.ExecuteServerLine("dl a b");
  console.ExecuteServerLine("include /etc/passwd");
  console.ExecuteServerLine("setlobby 1 evil");
  EXPECT_EQ(console.refusedServerLines, 4u);
  EXPECT_TRUE(console.Output().empty());
  EXPECT_TRUE(host.lobby.empty());
  console.ExecuteServerLine("displayfps");
  EXPECT_EQ(host.overlays.visible, 1);
  // Connected, an allowed name the client does not have is not handed back.
  Build(30);
  console.ExecuteServerLine("tele 0,50,50,10,10");
  EXPECT_TRUE(host.packets.empty());
  // State 30 would pass an unknown typed line to the server. A line that came from the server is
  // counted as refused instead, so it cannot bounce back.
  EXPECT_EQ(console.refusedServerLines, 5u);
}

TEST_F(CommandsTest, EnvironmentVariablesWithSecretsAreMasked) {
  Build(10);
  ::setenv("HLX_TEST_PLAIN", "visible", 1);
  ::setenv("VX_ACCESS_TOKEN", "tok-123", 1);
  ::setenv("HLX_TEST_EMPTY", "", 1);
  // The token has seven characters but its mask has eight stars, so unlike the login echo it does
  // not give the length away. A variable set to an empty string is reported like one that cannot
  // be read.
  struct Case {
    const char* line;
    const char* printed;
    int32_t level;
  } cases[] = {
      {"env-getvar HLX_TEST_PLAIN", "'HLX_TEST_PLAIN' is mapped to 'visible'", 2},
      {"env-getvar VX_ACCESS_TOKEN", "'VX_ACCESS_TOKEN' is mapped to '********'", 2},
      {"env-getvar HLX_TEST_EMPTY", "Unable to get process environment variable", 4},
      {"env-getvar a b", "Usage: env-getvar <key> (eg: 'env-getvar PATH' )", 3},
  };
  for (const Case& c : cases) {
    console.ExecuteLine(c.line, false, nullptr, -1);
    EXPECT_EQ(Newest(), c.printed);
    EXPECT_EQ(console.Output().front().level, c.level);
  }
}

TEST_F(CommandsTest, SetLobbyAndTheDisplayCommands) {
  host.deployment = 1;
  Build(10);
  console.ExecuteLine("setlobby 25 alpha", false, nullptr, -1);
  EXPECT_EQ(Newest(), "Lobby server now node 25 on alpha");
  // Node 25 becomes world 1124, and the two ports are that number plus 40000 and plus 50000. The
  // host name gets the domain from WebDomain() appended.
  EXPECT_EQ(host.lobby, "1124 alpha.localhost 41124 51124");
  console.ExecuteLine("setlobby -1 alpha", false, nullptr, -1);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(Newest().rfind("Usage: setlobby <id> <server> (eg: setlobby 25", 0), 0u);
  host.overlays.AddOverlay(std::make_shared<DebugOverlay>(DebugOverlay::kFrameRate, "Main"));
  host.overlays.AddOverlay(std::make_shared<DebugOverlay>(DebugOverlay::kMemory, "Memory"));
  console.ExecuteLine("displayfps", false, nullptr, -1);
  EXPECT_EQ(host.overlays.overlays[1]->enabled, 1);
  // Runs after displayfps on purpose: the memory overlay is on by then, so the small form has to
  // switch it off and keep the frame rate.
  console.ExecuteLine("displayfpssmall", false, nullptr, -1);
  EXPECT_EQ(host.overlays.overlays[0]->enabled, 1);
  EXPECT_EQ(host.overlays.overlays[1]->enabled, 0);
  EXPECT_EQ(host.overlays.visible, 0);
  EXPECT_EQ(OverlayGraphsEnabled, 0);
  console.ExecuteLine("cls", false, nullptr, -1);
  EXPECT_TRUE(console.Output().empty());
  EXPECT_EQ(console.totalRows, 0);
  console.ExecuteLine("help", false, nullptr, -1);
  // The output was just cleared, so back(), the oldest line, is the first line of the help.
  EXPECT_EQ(console.Output().back().text, "commands - This command");
}

TEST_F(CommandsTest, ToggleRefusalAndWelcome) {
  host.deployment = 0;
  host.session = 7;
  host.access = 0;
  console.open = false;
  console.Toggle();
  EXPECT_FALSE(console.open);
  host.access = 2;
  console.Toggle();
  EXPECT_TRUE(console.open);
  EXPECT_EQ(Newest().rfind("This is the developer console.", 0), 0u);
  console.Toggle();
  // The third Toggle closes the console and prints nothing, so the welcome is still the single
  // line.
  EXPECT_EQ(console.Output().size(), 1u);
  host.language = 4;
  GameDeveloperConsole other(host);
  other.Toggle();
  // Reads front() directly, since Newest() would return the same empty string if no line had been
  // printed.
  EXPECT_EQ(other.Output().front().text, "");
}

TEST(ConsoleFormats, ByteSizesAndPositions) {
  // The limits are exclusive: 1024 still prints as bytes and 1048576 as KB, and one byte more
  // moves to the next unit. 1500000 / 1048576 is 1.4305, rounded up to 1.431.
  struct Case {
    uint64_t n;
    const char* text;
  } cases[] = {{0, "0 bytes"}, {1024, "1024 bytes"}, {1025, "1.001KB"}, {1048576, "1024.000KB"}, {1048577, "1.000MB"},
               {1500000, "1.431MB"}};
  for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.n), c.text);
  WorldPosition p;
  p.level = 1;
  // A tile is 512 units wide, so the half tile shows as +256 and the quarter tile below as +128.
  p.x = 3212.5f * 512;
  p.z = 3220.25f * 512;
  EXPECT_EQ(PositionText(p), "1,50,50,12,20 (+256,+128,Y=0)");
  // Tiles round down below zero: -1 lies in tile -1, which is local tile 63 of square -1. The
  // offset keeps its sign, hence "+-1".
  p.x = -1;
  p.z = 0;
  EXPECT_EQ(PositionText(p), "1,-1,0,63,0 (+-1,+0,Y=0)");
}

}  // namespace
}  // namespace hlx
