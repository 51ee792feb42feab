// The whole client after a session of hostile world updates: the built
// hlxclient in the test world of tools/localgame, which plays the world
// (walks, NPCs, a visitor, items, region changes), while the game world also
// sends, every quarter second, the game peer's world-side packets (region
// rebuild, NPC and player updates, zone packets) with a few bytes of each
// replaced (tools/gamepeer --mutate, seeded so a failing run plays again).
// Afterwards the client must still end when asked: SIGINT, or the server's
// disconnect back to the login screen, which releases every actor.
//
// The same ends follow a short, exact session in a world that sends nothing
// by itself: a spot effect placed on a tile and taken away, then one started
// on a player (tools/gamepeer --scenario effect_handover, and
// effect_handover_customised_player for a second player who came into view
// first). The player's effect is the first scene node made after the tile's
// went, so it is made in the place the tile's node left; a tree that still
// listed the tile's node under the scene's root (it was put there twice)
// would move the player's effect out from under the player when the world
// is cleared, and the player would keep a child that no longer names it,
// to be met when its last holder lets it go. The client's developers' lines
// show that each packet was applied (the tile's effect placed and cleared,
// the player's effect place asked for), so the ends are not reached by
// packets the client dropped.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/SanitizerBuild.h"
#include "tests/app/ClientProcess.h"
#include "tests/app/LocalGameCache.h"
#include "tests/net/TestPeer.h"
#include "tests/support/CacheGen.h"
#include "tests/support/ScopedVariable.h"

namespace hlx {
namespace {

constexpr int kBootSeconds = 240;  // a sanitizer build under a shared Xvfb is slow
// How long the client may take from the request to its exit. A sanitized
// client's exit also runs the leak check over its whole heap, and every
// destructor before it runs several times slower: on two loaded cores that
// alone took up to 5 s, so such a build has a bound of its own (a hang still
// shows as a client running 30 s after the signal).
constexpr int kShutdownSeconds = HLX_ASAN ? 12 : 2;
constexpr int kRounds = 60;  // a quarter second each: a 15-second session
constexpr int kRoundMs = 250;

// HLX_HOSTILE_ROUNDS plays a longer session by hand (the sessions that
// found the fault lasted two to eight minutes).
int Rounds() {
  const char* text = std::getenv("HLX_HOSTILE_ROUNDS");
  const int asked = text != nullptr ? std::atoi(text) : 0;
  return asked > 0 ? asked : kRounds;
}
// The server's disconnect packet with the reason that sends the client to its login screen.
constexpr const char* kDisconnectToLogin = "43:05";

// The game peer's mutated rounds of its world-side packets, one script a line.
std::vector<std::string> MutatedRounds(int seed) {
  const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                              "/tools/gamepeer/gamepeer.py --scenario hostile_world --print --mutate " +
                              std::to_string(seed) + " --rounds " + std::to_string(Rounds());
  std::vector<std::string> lines;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::string line;
  char buffer[8192];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      if (!line.empty()) lines.push_back(line);
      line.clear();
    }
  }
  pclose(pipe);
  return lines;
}

struct HostileSession {
  test::ScratchFolder logs;
  test::ScratchFolder home;
  test::TestPeer servers;
  test::TestPeer launcher;
  test::ClientProcess client;

  std::string ControlPath() const { return logs.Path() + "/peer-control.txt"; }

  bool Send(const std::string& script) {
    std::FILE* f = std::fopen(ControlPath().c_str(), "a");
    if (f == nullptr) return false;
    const bool written = std::fprintf(f, "%s\n", script.c_str()) > 0;
    return std::fclose(f) == 0 && written;
  }

  ::testing::AssertionResult Start(unsigned idBase, const char* play = "all") {
    if (!servers.Start("localgame/localgame.py", {"--cache", test::LocalGameCache(), "--logs", logs.Path(),
                                                  "--play", play, "--peer-control", ControlPath()})) {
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
      // For the client only.
      test::ScopedVariable debug("HLX_DEBUG", "1");
      test::ScopedVariable loginKey("HLX_LOGIN_KEY", servers.Ready()["login_key_setting"].asString());
      test::ScopedVariable access("VX_ACCESS_TOKEN", "local-access");
      test::ScopedVariable refresh("VX_REFRESH_TOKEN", "local-refresh");
      started = client.Start(std::string(HLX_BINARY_DIR) + "/hlxclient",
                             {"launcher", id, servers.Ready()["launch"].asString()}, home.Path());
    }
    if (!started) return ::testing::AssertionFailure() << "the client did not start";
    if (!client.WaitForLine("client state 20 -> 30", kBootSeconds)) {
      return ::testing::AssertionFailure() << "the client did not reach the world\n" << client.Output();
    }
    return ::testing::AssertionSuccess();
  }

  // The session: every round's mutated packets, a quarter second apart.
  ::testing::AssertionResult Play(int seed) {
    const std::vector<std::string> rounds = MutatedRounds(seed);
    if (rounds.size() != static_cast<size_t>(Rounds())) {
      return ::testing::AssertionFailure() << "the game peer gave " << rounds.size() << " rounds";
    }
    for (const std::string& round : rounds) {
      if (!Send(round)) return ::testing::AssertionFailure() << "the control file could not be written";
      std::this_thread::sleep_for(std::chrono::milliseconds(kRoundMs));
      client.Drain();
      if (client.Pid() < 0) {
        return ::testing::AssertionFailure() << "the client ended during the session\n" << client.Output();
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Lets the client run for a while: the world's squares are built and every
  // model of the entry is asked for, so nothing else makes scene nodes later.
  ::testing::AssertionResult Settle(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kRoundMs));
      client.Drain();
      if (client.Pid() < 0) return ::testing::AssertionFailure() << "the client ended\n" << client.Output();
    }
    return ::testing::AssertionSuccess();
  }

  // SIGINT, then the seconds until the client ended by itself (-1: it did not within the limit).
  double Interrupt(int limitSeconds) {
    if (client.Pid() <= 0) return -1.0;
    const auto asked = std::chrono::steady_clock::now();
    kill(client.Pid(), SIGINT);
    if (!client.Wait(limitSeconds) && client.Pid() > 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  }

  void Stop() {
    launcher.Stop();
    servers.Stop();
  }
};

// SIGINT, then the client ends by itself within the shutdown's bound, with
// status 0 (a hang shows as still running 30 s after the signal).
void ExpectSigintEndsTheClient(HostileSession& session) {
  const double seconds = session.Interrupt(30);
  ASSERT_GE(seconds, 0.0) << "still running 30 s after SIGINT\n" << session.client.Output();
  EXPECT_LE(seconds, kShutdownSeconds) << session.client.Output();
  EXPECT_EQ(session.client.ExitStatus(), 0) << session.client.Output();
}

// The session and then SIGINT: the client shuts down from the world.
TEST(HostileWorldSession, TheClientShutsDownAfterMutatedWorldUpdates) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  ASSERT_FALSE(test::LocalGameCache().empty()) << "defgen failed";
  HostileSession session;
  ASSERT_TRUE(session.Start(0x6500000));
  ASSERT_TRUE(session.Play(160));
  // A hang would keep it running: the limit well past the goal keeps the
  // report readable, the goal is checked on the time it took.
  ExpectSigintEndsTheClient(session);
  EXPECT_NE(session.client.Output().find("shutting down in client state"), std::string::npos);
  session.Stop();
}

// The session and then the server's disconnect: back at the login screen
// (every actor released), the client still answers, and SIGINT ends it.
TEST(HostileWorldSession, TheClientLeavesTheWorldForTheLoginScreenAfterMutatedWorldUpdates) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  ASSERT_FALSE(test::LocalGameCache().empty()) << "defgen failed";
  HostileSession session;
  ASSERT_TRUE(session.Start(0x6600000));
  ASSERT_TRUE(session.Play(161));
  ASSERT_TRUE(session.Send(kDisconnectToLogin));
  ASSERT_TRUE(session.client.WaitForLine("client state 30 -> 10", 30)) << session.client.Output();
  ExpectSigintEndsTheClient(session);
  session.Stop();
}

// The script of one of the game peer's scenarios (one line).
std::string Scenario(const std::string& name) {
  const std::string command =
      std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/gamepeer/gamepeer.py --scenario " + name + " --print";
  std::string script;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return script;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) script += buffer;
  pclose(pipe);
  while (!script.empty() && (script.back() == '\n' || script.back() == '\r')) script.pop_back();
  return script;
}

// How long the world is left to load before the handover, and to take the
// packets after each script (a few ticks, so that each script's nodes are
// made before the next script comes).
constexpr int kSettleSeconds = 10;
constexpr int kAfterSeconds = 3;

// What the game peer's handover scenarios send (tools/gamepeer's
// HANDOVER_EFFECT and CUSTOMISED_PLAYER): effect 3, on a tile and then in
// place 0 of the local player (index 7) or of the second player (index 9).
constexpr int kHandoverEffect = 3;
constexpr int kHandoverPlace = 0;
constexpr int kLocalPlayer = 7;
constexpr int kSecondPlayer = 9;

// What the client's developers' lines ("world effects: ...", printed at
// debug level after each tick's packets) say it did with the spot effects:
// the tile effects placed and the tiles cleared, summed over the lines, and
// every actor effect place they named.
struct AppliedEffects {
  int tilePlaced = 0;
  int tilesCleared = 0;
  std::string actors;  // the actors' parts of every line, joined

  explicit AppliedEffects(const std::string& output) {
    const std::string mark = "world effects: ";
    for (size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
      const size_t end = output.find('\n', at);
      const std::string line = output.substr(at + mark.size(), end == std::string::npos ? end : end - at - mark.size());
      int placed = 0, cleared = 0;
      if (std::sscanf(line.c_str(), "tile spot effects: %d placed, %d tile", &placed, &cleared) == 2) {
        tilePlaced += placed;
        tilesCleared += cleared;
      }
      const size_t named = line.find("actor effects: ");
      if (named != std::string::npos) actors += line.substr(named) + "\n";
    }
  }
  bool OnPlayer(int index) const {
    const std::string place = "player " + std::to_string(index) + " place " + std::to_string(kHandoverPlace) +
                              " effect " + std::to_string(kHandoverEffect);
    return actors.find(place + ",") != std::string::npos || actors.find(place + "\n") != std::string::npos ||
           actors.find(place + " and") != std::string::npos;
  }
};

// The scenarios' packets were applied, not dropped: each handover's tile
// effect was placed and its tile cleared, and each player named was asked
// to show the effect in its place.
void ExpectTheHandoverApplied(HostileSession& session, const std::vector<int>& players) {
  session.client.Drain();
  const AppliedEffects applied(session.client.Output());
  const int handovers = static_cast<int>(players.size());
  EXPECT_EQ(applied.tilePlaced, handovers) << session.client.Output();
  EXPECT_EQ(applied.tilesCleared, handovers) << session.client.Output();
  for (int player : players) EXPECT_TRUE(applied.OnPlayer(player)) << "player " << player << "\n" << applied.actors;
}

// Plays the scripts in order, each followed by kAfterSeconds of the client's own ticks.
::testing::AssertionResult PlayScripts(HostileSession& session, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string script = Scenario(name);
    if (script.empty()) return ::testing::AssertionFailure() << "the game peer gave no script for " << name;
    if (!session.Send(script)) return ::testing::AssertionFailure() << "the control file could not be written";
    if (::testing::AssertionResult settled = session.Settle(kAfterSeconds); !settled) return settled;
  }
  return ::testing::AssertionSuccess();
}

// The handover to the local player in a quiet world, then SIGINT: the
// client leaves the world (the scene cleared, the players released), and
// the menu's last hold on the local player goes as the interfaces do.
TEST(EffectHandoverSession, TheClientShutsDownAfterATileEffectsPlaceWentToThePlayer) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  ASSERT_FALSE(test::LocalGameCache().empty()) << "defgen failed";
  HostileSession session;
  ASSERT_TRUE(session.Start(0x6700000, "none"));
  ASSERT_TRUE(session.Settle(kSettleSeconds));
  ASSERT_TRUE(PlayScripts(session, {"effect_handover"}));
  ExpectTheHandoverApplied(session, {kLocalPlayer});
  ExpectSigintEndsTheClient(session);
  session.Stop();
}

// A second player comes into view and takes a tile effect's place, then the
// local player does, then the server's disconnect: the client reaches the
// login screen (the scene cleared, the table emptied) and SIGINT still ends
// it (the interfaces let both players go).
TEST(EffectHandoverSession, TheClientLeavesTheWorldForTheLoginScreenAfterATileEffectsPlaceWentToThePlayer) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  ASSERT_FALSE(test::LocalGameCache().empty()) << "defgen failed";
  HostileSession session;
  ASSERT_TRUE(session.Start(0x6800000, "none"));
  ASSERT_TRUE(session.Settle(kSettleSeconds));
  ASSERT_TRUE(PlayScripts(session, {"customised_player_arrival", "effect_handover_customised_player", "effect_handover"}));
  ExpectTheHandoverApplied(session, {kSecondPlayer, kLocalPlayer});
  ASSERT_TRUE(session.Send(kDisconnectToLogin));
  ASSERT_TRUE(session.client.WaitForLine("client state 30 -> 10", 30)) << session.client.Output();
  ExpectSigintEndsTheClient(session);
  session.Stop();
}

}  // namespace
}  // namespace hlx
