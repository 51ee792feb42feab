#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <cstring>

#include "net/IsaacRandom.h"
#include "tests/net/TestPeer.h"
#include "protocol/ServerRequests.h"
#include "tests/protocol/GameStateTestSupport.h"
#include "tests/protocol/PayloadBuilder.h"

namespace hlx {
namespace {

using test::GameStateFixture;
using test::PayloadBuilder;

// The two vectors grow together, so limits[i] belongs to runs[i].
struct RecordingScripts : ServerScriptRunner {
  void RunScriptInvocation(const ScriptInvocation& invocation, uint32_t limit) override {
    runs.push_back(invocation);
    limits.push_back(limit);
  }
  std::vector<ScriptInvocation> runs;
  std::vector<uint32_t> limits;
};

struct ConsoleLine : ConsoleCompletionTarget {
  std::string InputText() override { return input; }
  void SetInputText(const std::string& text, int32_t at) override {
    input = text;
    cursor = at;
  }
  void ResetInputAssist() override { ++resets; }
  std::vector<std::string> CommandNames() override { return commands; }
  void ClearDescriptions() override { descriptions.clear(); }
  void SetDescription(const std::string& key, const std::string& text) override { descriptions[key] = text; }
  void ShowCompletions(const std::vector<std::string>& entries, bool withoutPrefix) override {
    shown = entries;
    shownWithoutPrefix = withoutPrefix;
    open = true;
  }
  // Closing leaves the entries in shown, so a test must look at open to tell whether the window is
  // up.
  void CloseCompletions() override { open = false; }
  bool CompletionWindowOpen() override { return open; }
  void SetCompletionStatus(const std::string& text) override { status = text; }

  std::string input;
  int32_t cursor = 0;
  int resets = 0;
  std::vector<std::string> commands;
  std::map<std::string, std::string> descriptions;
  std::vector<std::string> shown;
  bool shownWithoutPrefix = false;
  bool open = false;
  std::string status;
};

// The state holds plain pointers to these two members, so the fixture must stay where it was built
// and outlive each packet it runs.
struct Requests : GameStateFixture {
  Requests() {
    State().scripts = &scripts;
    State().completions = &line;
  }
  RecordingScripts scripts;
  ConsoleLine line;
};

const String* StringArg(const ScriptInvocation& invocation, size_t i) { return invocation.arguments[i].GetString(); }

TEST(ServerScriptPacket, ReadsArgumentsLastFirstAndRunsWithTheHookLimit) {
  Requests f;
  // Signature "is": the string travels first, then the integer.
  const std::vector<uint8_t> twoArgs = PayloadBuilder().Str("is").Str("hello").U32(0xFFFFFFFE).U32(4711);
  const int32_t changes = f.State().properties.changeCount;
  ASSERT_EQ(f.Run(116, twoArgs), PacketStatus::Handled.code);
  ASSERT_EQ(f.scripts.runs.size(), 1u);
  // A copy, because later runs append to the vector and can move its elements, which would leave a
  // reference dangling.
  const ScriptInvocation run = f.scripts.runs[0];
  EXPECT_EQ(run.scriptId, 4711);
  ASSERT_EQ(run.arguments.size(), 2u);
  // The 32 bits are taken as signed, so 0xFFFFFFFE becomes -2.
  EXPECT_EQ(TypedValueAsInt(run.arguments[0]), -2);
  ASSERT_NE(StringArg(run, 1), nullptr);
  EXPECT_TRUE(StringArg(run, 1)->Equals("hello"));
  EXPECT_EQ(f.scripts.limits[0], 500000u);
  EXPECT_EQ(f.State().properties.changeCount, changes + 1);

  // No arguments: the id follows the signature; any other letter is an integer.
  ASSERT_EQ(f.Run(116, PayloadBuilder().Str("").U32(9)), PacketStatus::Handled.code);
  ASSERT_EQ(f.Run(116, PayloadBuilder().Str("o1").U32(1).U32(2).U32(10)), PacketStatus::Handled.code);
  ASSERT_EQ(f.scripts.runs.size(), 3u);
  EXPECT_TRUE(f.scripts.runs[1].arguments.empty());
  EXPECT_EQ(f.scripts.runs[1].scriptId, 9);
  // The values travel as 1, then 2. The first one read fills the last argument, so argument 0 is 2
  // and argument 1 is 1.
  EXPECT_EQ(TypedValueAsInt(f.scripts.runs[2].arguments[0]), 2);
  EXPECT_EQ(TypedValueAsInt(f.scripts.runs[2].arguments[1]), 1);
  // Serials count up by one per script run.
  EXPECT_EQ(f.scripts.runs[1].serial, run.serial + 1);
  EXPECT_EQ(f.scripts.runs[2].serial, run.serial + 2);

  // One byte short: dropped whole, nothing runs.
  std::vector<uint8_t> cut = twoArgs;
  // The missing byte belongs to the script id, which comes last. Both arguments have been read by
  // then, yet nothing may run.
  cut.pop_back();
  EXPECT_EQ(f.Run(116, cut), PacketStatus::Failed.code);
  EXPECT_EQ(f.scripts.runs.size(), 3u);
}

std::vector<uint8_t> Completion(const std::string& prefix, int32_t total, const std::vector<std::string>& items,
                                int declared = -1) {
  // The total is sent apart from the item count, because the server may know more matches than it
  // sends. A negative declared value stands for the real number of items.
  PayloadBuilder b;
  b.Str("req").Str(prefix).U32(static_cast<uint32_t>(total)).U16(declared < 0 ? items.size() : declared);
  for (const std::string& item : items) b.Str(item);
  return b;
}

TEST(ConsoleCompletionPacket, MergesListsAndOnlyEditsTheInputLine) {
  struct Case {
    std::string input;
    std::vector<std::string> commands;
    std::string prefix;
    std::vector<std::string> items;
    std::string expectInput;
    std::vector<std::string> expectShown;
    std::string expectStatus;
  };
  const std::vector<Case> cases = {
      // One server candidate: the line becomes it, markup cut, one space added.
      {"tel", {}, "", {"teleport <col=ff0000>x"}, "teleport ", {}, ""},
      // Two candidates sharing "set": the line grows to the common prefix.
      {"s", {}, "", {"setfps", "setvol"}, "set", {"setfps", "setvol"}, ""},
      // A local command replaces the server candidate with the same first word.
      {"ma", {"map show", "zoom"}, "", {"map", "mass"}, "ma", {"map show", "mass"}, ""},
      // A prefix gets its space and the status line shows the counts.
      {"a", {}, "admin", {"kick", "ban"}, "admin ", {"admin kick", "admin ban"},
       "<col=ffff80>7</col> matches, <col=ff8080>2 sent"},
  };
  // In the third case the input "ma" stays as it is, since "map show" and "mass" share no more
  // than that, and "zoom" drops out because it does not start with it. In the last case "kick" and
  // "ban" share nothing, so the line grows only to the prefix and its space. The total is 7 in
  // each case, but the status shows it only where there is a prefix.
  for (const Case& c : cases) {
    Requests f;
    f.line.input = c.input;
    f.line.commands = c.commands;
    ASSERT_EQ(f.Run(140, Completion(c.prefix, 7, c.items)), PacketStatus::Handled.code) << c.input;
    EXPECT_EQ(f.line.input, c.expectInput) << c.input;
    EXPECT_EQ(f.line.shown, c.expectShown) << c.input;
    EXPECT_EQ(f.line.status, c.expectStatus) << c.input;
    // Nothing the completion does runs a command.
    EXPECT_EQ(f.console.executed.size(), 0u);
  }
}

TEST(ConsoleCompletionPacket, DescriptionsEmptyEndAndShortPayload) {
  Requests f;
  f.line.input = "x";
  f.line.descriptions["old"] = "gone";
  ASSERT_EQ(f.Run(140, Completion("", 3, {"xa: first", "xb: second", "", "xc"}, 4)), PacketStatus::Handled.code);
  // The old description is gone, and the two new ones are split at the colon: "xa: first" gives
  // key "xa" and text "first".
  EXPECT_EQ(f.line.descriptions.size(), 2u);
  EXPECT_EQ(f.line.descriptions["xa"], "first");
  // The empty item ends the list, so "xc" behind it is never offered although the count covers it.
  EXPECT_EQ(f.line.shown, (std::vector<std::string>{"xa", "xb"}));
  EXPECT_TRUE(f.line.shownWithoutPrefix);

  const std::vector<std::string> before = f.line.shown;
  std::vector<uint8_t> cut = Completion("", 3, {"zz"});
  // This removes the terminator of "zz", so the last string has no end.
  cut.pop_back();
  EXPECT_EQ(f.Run(140, cut), PacketStatus::Failed.code);
  EXPECT_EQ(f.line.shown, before);

  // Nothing matches: the window closes.
  EXPECT_EQ(f.Run(140, Completion("", 0, {})), PacketStatus::Handled.code);
  EXPECT_FALSE(f.line.open);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

struct RecordingUrls : ServerUrlTarget {
  void OpenServerUrl(const std::string& url) override { urls.push_back(url); }
  std::vector<std::string> urls;
};

// Enciphers the texts as the server does: each byte, terminator included,
// plus the low byte of the next cipher value.
std::vector<uint8_t> UrlPayload(int flag, const std::vector<std::string>& texts, IsaacRandom cipher) {
  // The flag byte goes out plain. The cipher is passed by value, so the caller's copy does not
  // advance, and it runs on from one text to the next without a restart.
  std::vector<uint8_t> out{static_cast<uint8_t>(flag)};
  for (const std::string& text : texts) {
    // The bound includes the terminator, so an empty text still sends one byte and uses one cipher
    // value. The reader has to spend the same number of values to stay in step.
    for (size_t i = 0; i <= text.size(); ++i) {
      const uint8_t c = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
      out.push_back(static_cast<uint8_t>(c + (cipher.Next() & 0xFF)));
    }
  }
  return out;
}

TEST(OpenUrlPacket, DeciphersAndChoosesTheText) {
  struct Case {
    int flag;
    std::vector<std::string> texts;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {0, {"http://www.tamberlot.com/a", "http://x"}, "http://www.tamberlot.com/a"},
      {1, {"http://a", "https://b"}, "https://b"},
      {1, {"http://a", ""}, "http://a"},
  };
  // Flag 0 picks the first text. Flag 1 picks the second, unless that is empty, in which case the
  // first is used again.
  for (const Case& c : cases) {
    GameStateFixture f;
    RecordingUrls urls;
    f.State().urls = &urls;
    IsaacRandom serverCipher;
    serverCipher.Seed(1, 2, 3, 4);
    IsaacRandom clientCipher;
    clientCipher.Seed(1, 2, 3, 4);
    const std::vector<uint8_t> bytes = UrlPayload(c.flag, c.texts, serverCipher);
    ByteBuffer payload;
    payload.Resize(bytes.size());
    std::memcpy(payload.Data(), bytes.data(), bytes.size());
    payload.SetPosition(0);
    // The handler is called directly because it needs the client's cipher, seeded like the
    // server's.
    EXPECT_EQ(f.decoders.Handler(36)(payload, static_cast<int32_t>(bytes.size()), &clientCipher).code,
              PacketStatus::Handled.code);
    ASSERT_EQ(urls.urls.size(), 1u) << c.expect;
    EXPECT_EQ(urls.urls[0], c.expect);
  }
  // Empty payload: the flag byte is missing, the packet is dropped.
  GameStateFixture f;
  RecordingUrls urls;
  f.State().urls = &urls;
  EXPECT_EQ(f.Run(36, {}), PacketStatus::Failed.code);
  EXPECT_TRUE(urls.urls.empty());
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// The game peer sends a script request and a completion answer enciphered
// after a world login; both reach their targets through the read loop.
TEST(ServerRequestsPeer, ScriptAndCompletionArriveThroughTheReadLoop) {
  test::TestPeer peer;
  ASSERT_TRUE(peer.Start("gamepeer/gamepeer.py", {"--scenario", "requests", "--session", "11,22,33,44"}));
  Requests f;
  f.line.input = "al";
  f.host.state = ClientStates::kInGame;
  f.game.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(f.game.IsConnected());
  auto out = std::make_unique<IsaacRandom>();
  out->Seed(11, 22, 33, 44);
  auto in = std::make_unique<IsaacRandom>();
  // Each incoming seed is the matching outgoing one plus 50: 11 gives 61 and 44 gives 94.
  in->Seed(61, 72, 83, 94);
  // The ciphers must be in place before the first read, or the peer's opcode bytes would be taken
  // as plain ones.
  f.game.SetCiphers(std::move(out), std::move(in));
  test::ReadUntilCompleted(f.decoders, 2);
  ASSERT_EQ(f.decoders.TotalCompleted(), 2u) << f.decoders.DebugDump();
  ASSERT_EQ(f.scripts.runs.size(), 1u);
  EXPECT_EQ(f.scripts.runs[0].scriptId, 4711);
  EXPECT_EQ(TypedValueAsInt(f.scripts.runs[0].arguments[0]), 5);
  EXPECT_EQ(f.line.shown, (std::vector<std::string>{"alpha", "alps"}));
  // "alpha" and "alps" share "alp", so the typed "al" grows by one letter.
  EXPECT_EQ(f.line.input, "alp");
  EXPECT_TRUE(f.console.executed.empty());
}

}  // namespace
}  // namespace hlx
