// The launcher link against the fake launcher of tools/fake_launcher, which
// creates the FIFO pair, answers the hello and logs every frame it reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestPeer.h"
#include "core/buffer/ByteBuffer.h"
#include "core/threads/MainThreadQueue.h"
#include "net/LauncherConnection.h"

namespace hlx {
namespace {

using namespace std::chrono_literals;

// The fake launcher gets the same identifier as the text "1A2B" in StartLauncher. The two must
// agree, because the pipe names are built from it.
constexpr uint64_t kLauncherId = 0x1A2B;

// The application's side as the connection sees it: close requests are
// counted, main-thread tasks queue until the test drains them.
class TestHost : public LauncherHost {
 public:
  // Counted on the spot instead of being queued, so tests can see a request without draining the
  // queue first.
  void RequestClose() override { ++closeRequests; }
  // The queue hands its owner to each task. The wrapper drops that argument, because the
  // connection's tasks take none.
  void RunOnMainThread(std::function<void()> task) override {
    queue.RunOnMainThread(*this, [task](TestHost&) { task(); });
  }
  void ShowWindow() override { windowActions.push_back("show"); }
  void RaiseWindow() override { windowActions.push_back("raise"); }
  // The first total has eight different bytes, so a wrong byte order would show in the frame that
  // carries it. The second, 42, ends that frame as 2a.
  void GetStoreTotals(uint64_t& first, uint64_t& second) override {
    first = 0x0102030405060708ull;
    second = 42;
  }
  void OnGameStateSent(bool inGame) override { gameStates.push_back(inGame); }
  void ChangeFolders(const std::string& cacheFolder, const std::string& userFolder) override {
    folderChanges.push_back("cache " + cacheFolder + " user " + userFolder);
  }

  // Drains the main-thread queue until `done` holds (or a few seconds pass).
  bool DrainUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      // Draining comes before the check, so a condition that depends on a queued task can hold in
      // the same pass. The deadline is looked at last, which gives every pass a full drain and
      // check before giving up.
      queue.DrainMainThreadQueue(*this);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
  }

  // Atomic because requests are counted outside the main-thread queue, while the test thread polls
  // the number.
  std::atomic<int> closeRequests{0};
  MainThreadQueue<TestHost> queue;
  std::vector<std::string> windowActions;  // main thread
  std::vector<bool> gameStates;
  std::vector<std::string> folderChanges;  // main thread after the hello
};

// Creates a fresh directory. mkdtemp overwrites the X characters in place, so the pattern must be
// writable and afterwards holds the real name. On failure the result is empty, which StartLauncher
// turns into a test failure.
std::string MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "launcher-test-XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// One launcher process, one connection and one folder for each round. A round runs StartLauncher,
// then Connect, then TearDown; tests that loop over cases call TearDown themselves so that the
// next round starts with a new launcher and folder.
class LauncherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder change touches the user folders, which live under HOME.
    home = new std::string(MakeTempDir());
    setenv("HOME", home->c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*home);
    delete home;
  }

  // The connection goes first, while the host and the launcher it talks to still exist, and the
  // folder with the pipes goes last. It may run twice, once from a test body and once from gtest:
  // resetting an empty pointer does nothing, and remove_all accepts a folder that is already gone.
  void TearDown() override {
    connection.reset();
    launcher.Stop();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  // Starts the fake launcher in its own folder with these extra options.
  void StartLauncher(std::vector<std::string> options = {}) {
    folder = MakeTempDir();
    ASSERT_FALSE(folder.empty());
    // Appended after the caller's options, so each launcher creates its pipes in this test's
    // folder and not under /tmp.
    options.insert(options.end(), {"--dir", folder, "--id", "1A2B"});
    ASSERT_TRUE(launcher.Start("fake_launcher/fake_launcher.py", options));
  }
  LauncherStart Connect(std::chrono::milliseconds timeout = 10000ms) {
    // The third argument replaces the default "/tmp/" in front of the pipe names, hence the
    // trailing slash.
    connection = std::make_unique<LauncherConnection>(host, kLauncherId, folder + "/");
    return connection->Connect(timeout);
  }
  // Returns nothing because gtest's ASSERT macros can only be used in void functions. Tests that
  // expect another outcome call StartLauncher and Connect separately.
  void ConnectOrFail(std::vector<std::string> options = {}) {
    StartLauncher(std::move(options));
    ASSERT_EQ(Connect(), LauncherStart::Connected);
  }
  // Appends one JSON line to the launcher's control file. The stream is local, so leaving the
  // function closes it and the line is written out by then.
  void Command(const std::string& line) {
    std::ofstream control(launcher.Ready()["control"].asString(), std::ios::app);
    control << line << "\n";
  }
  // The latest frame of this type the launcher read from the client (null when none came).
  Json::Value FromClient(int type) {
    return launcher.WaitForRecord([type](const Json::Value& r) {
      return r["event"] == "message" && r["dir"] == "from_client" && r["type"] == type;
    });
  }
  // Counts what has been logged so far and does not wait. To prove that no further frame came, a
  // test first waits for a frame sent later, or polls this through DrainUntil.
  int CountFromClient(int type) {
    int count = 0;
    for (const Json::Value& r : launcher.Records()) {
      if (r["event"] == "message" && r["dir"] == "from_client" && r["type"] == type) ++count;
    }
    return count;
  }

  static std::string* home;
  // Declared before the connection, which is constructed with it: members are destroyed in reverse
  // order, so the host outlives the connection.
  TestHost host;
  test::TestPeer launcher;
  std::string folder;
  std::unique_ptr<LauncherConnection> connection;
};

std::string* LauncherTest::home = nullptr;

TEST(LauncherNameTest, IdentifierInUpperCaseHexNamesThePipesUnderTmp) {
  // The digits are upper case with no prefix and no padding, and the second identifier needs more
  // than 32 bits.
  EXPECT_EQ(LauncherConnection::ConnectionName(0x1A2B), "TB2LauncherConnection_1A2B");
  EXPECT_EQ(LauncherConnection::ConnectionName(0xABCDEF0123ull), "TB2LauncherConnection_ABCDEF0123");
  TestHost host;
  LauncherConnection connection(host, 0x1A2B);
  // The suffixes are named from the launcher's side: the client reads from "_o" and writes to
  // "_i". The paths are known without connecting.
  EXPECT_EQ(connection.ReadPipePath(), "/tmp/TB2LauncherConnection_1A2B_o");
  EXPECT_EQ(connection.WritePipePath(), "/tmp/TB2LauncherConnection_1A2B_i");
}

// Turns each pair of digits into one byte, so "0a0b" gives 10 and 11. A single digit left at the
// end is dropped, and a pair that does not start with a number makes stoul throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The rows build the reply up field by field: an 8-byte verdict, two zero-terminated folder texts,
// a 16-bit version, a graphics-defaults byte if the second word is 2, then from version 4 a flags
// word. Flag 1 announces a title, 2 a placement, 4 a state with its length. The last row reads as
// verdict 0, two empty folders, version 4, flags 4, length 2, bytes 0a 0b.
TEST(LauncherHelloReplyTest, TruncatedOrCorruptRepliesAreRejectedWhole) {
  const std::string zero = "0000000000000000";
  const struct {
    std::string payload;
    uint16_t second;
    bool accepted;
    int peerVersion;
  } cases[] = {
      {"", 1, false, 1},
      {"00000000000000", 1, false, 1},                      // verdict cut short
      {zero, 1, true, 1},                                   // verdict only
      {"0000000000000001", 1, true, 1},                     // rejected by the launcher: nothing more is read
      {zero + "2f6100", 1, false, 1},                       // the user folder is missing
      {zero + "0000" + "0003", 1, true, 3},                 // no flags word below version 4
      {zero + "0000" + "0003", 2, false, 3},                // the graphics-defaults byte is missing
      {zero + "0000" + "0004", 1, false, 4},                // the flags word is missing
      {zero + "0000" + "0004" + "0001" + "486c78", 1, false, 4},  // title without its end
      {zero + "0000" + "0004" + "0002" + "00010002", 1, false, 4},  // placement cut short
      {zero + "0000" + "0004" + "0004" + "0005" + "0a0b", 1, false, 4},  // state longer than the reply
      {zero + "0000" + "0004" + "0004" + "0002" + "0a0b", 1, true, 4},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = FromHex(c.payload);
    ByteBuffer reader;
    reader.Resize(bytes.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(reader.Data(), bytes.data(), bytes.size());
    // Decoding reads from the current position, so it is put at the start of the copied bytes.
    reader.SetPosition(0);
    LauncherHelloReply reply;
    EXPECT_EQ(LauncherConnection::DecodeHelloReply(reader, c.second, reply), c.accepted) << c.payload;
    // A rejected reply is not looked at further, so the version column of those rows is not
    // compared.
    if (c.accepted) {
      EXPECT_EQ(reply.peerVersion, c.peerVersion) << c.payload;
    }
  }
}

TEST_F(LauncherTest, HelloAndItsReply) {
  ConnectOrFail();
  EXPECT_EQ(connection->GetState(), LauncherConnection::kReady);
  EXPECT_EQ(connection->PeerVersion(), 1);  // the reply held the verdict only
  const Json::Value hello = FromClient(0);
  ASSERT_FALSE(hello.isNull());
  // Length 6 (native order), type 0, second word 4, version 3.
  EXPECT_EQ(hello["raw"].asString(), "0600000000040003");
  EXPECT_EQ(host.closeRequests, 0);
}

TEST_F(LauncherTest, WindowShownAndPlacementArriveWithTheExactBytes) {
  ConnectOrFail();
  EXPECT_TRUE(connection->OnWindowShown().empty());  // no menu title was sent
  connection->OnWindowShown();                        // once per connection
  const Json::Value shown = FromClient(3);
  ASSERT_FALSE(shown.isNull());
  // Length 4, type 3, second word 1: a frame with a header and no body.
  EXPECT_EQ(shown["raw"].asString(), "040000030001");

  // Placement of a 1280 x 720 window at (100, 50): centre x, centre y, the
  // record's length, then x, y, width, height as big-endian 32-bit values.
  const uint8_t body[] = {0x02, 0xE4, 0x01, 0x9A, 0x00, 0x10, 0x00, 0x00, 0x00, 0x64, 0x00,
                          0x00, 0x00, 0x32, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02, 0xD0};
  // The centre is 100 + 1280 / 2 = 740 (02E4) and 50 + 720 / 2 = 410 (019A); the record's length
  // is four values of 4 bytes, 16. The body's 22 bytes and the 4-byte header make a frame length
  // of 26. The type is 26 too, so 1a appears twice, once in each byte order.
  connection->SendMessage(26, body, sizeof body);
  const Json::Value placement = FromClient(26);
  ASSERT_FALSE(placement.isNull());
  EXPECT_EQ(placement["raw"].asString(), "1a00001a000102e4019a0010000000640000003200000500000002d0");
  // Checked after the later frame 26 has arrived: the pipe keeps its order, so a second frame 3
  // would already be in the log.
  EXPECT_EQ(CountFromClient(3), 1);
}

TEST_F(LauncherTest, ProgressAndShutdownPhaseAreSentOnlyWhenTheyChange) {
  ConnectOrFail();
  connection->SendProgress(3.0f);
  connection->SendProgress(3.0f);
  connection->SendShutdownPhase(1);
  connection->SendShutdownPhase(1);
  connection->SendShutdownPhase(2);
  // Phase 2 is the last thing sent so far. Once it is logged, the repeated progress and phase
  // values would have been logged too, and the counts below are final.
  ASSERT_FALSE(launcher.WaitForRecord([](const Json::Value& r) { return r["decoded"]["phase"] == 2; }).isNull());
  EXPECT_EQ(CountFromClient(13), 1);
  // Length 8, type 13, second word 1, then 3.0 as a big-endian 32-bit float, 40400000.
  EXPECT_EQ(FromClient(13)["raw"].asString(), "0800000d000140400000");
  // Three calls with phases 1, 1 and 2 give two frames.
  EXPECT_EQ(CountFromClient(22), 2);
  connection->SendGameState(true);
  connection->SendGameState(false);
  ASSERT_FALSE(FromClient(5).isNull());
  // The state picks the frame type: entering the game sends type 4, leaving it sends type 5. The
  // host is told of both.
  EXPECT_EQ(CountFromClient(4), 1);
  EXPECT_EQ(host.gameStates, (std::vector<bool>{true, false}));
}

TEST_F(LauncherTest, HelloReplyVariants) {
  const struct {
    const char* hello;
    int peerVersion;
    bool graphicsDefaults;
    const char* title;  // null: unchanged
    uint16_t placement[4];
    int width, height;
    std::vector<uint8_t> state;
  } cases[] = {
      {R"({"verdict": 0})", 1, false, nullptr, {0, 0, 0, 0}, 640, 480, {}},
      // Version 3 carries no flags word: the configuration stays.
      {R"({"verdict": 0, "peerVersion": 3})", 3, false, nullptr, {0, 0, 0, 0}, 640, 480, {}},
      {R"({"verdict": 0, "second": 2, "peerVersion": 3, "gfxDefaults": 1})", 3, true, nullptr, {0, 0, 0, 0}, 640,
       480, {}},
      {R"({"verdict": 0, "peerVersion": 4, "title": "Hlx Beta", "placement": [1, 2, 3, 4, 1024, 768],
           "state": "0a0b0c"})",
       4, false, "Hlx Beta", {1, 2, 3, 4}, 1024, 768, {0x0a, 0x0b, 0x0c}},
  };
  for (const auto& c : cases) {
    StartLauncher({"--hello", c.hello});
    // Built by hand, because Connect would construct the connection and greet the launcher in one
    // step, with no chance to set the size in between.
    connection = std::make_unique<LauncherConnection>(host, kLauncherId, folder + "/");
    // A size set beforehand shows whether the reply touched it: rows without a placement must
    // still have 640 x 480, and the last row must replace it with 1024 x 768.
    connection->WindowConfig().width = 640;
    connection->WindowConfig().height = 480;
    ASSERT_EQ(connection->Connect(10000ms), LauncherStart::Connected) << c.hello;
    const LauncherWindowConfig& config = connection->WindowConfig();
    EXPECT_EQ(connection->PeerVersion(), c.peerVersion) << c.hello;
    EXPECT_EQ(connection->GraphicsDefaultsRequested(), c.graphicsDefaults) << c.hello;
    EXPECT_EQ(config.titleSet, c.title != nullptr) << c.hello;
    if (c.title) {
      EXPECT_EQ(config.title, c.title);
    }
    EXPECT_EQ(std::vector<uint16_t>(config.placement, config.placement + 4),
              std::vector<uint16_t>(c.placement, c.placement + 4));
    EXPECT_EQ(config.width, c.width) << c.hello;
    EXPECT_EQ(config.height, c.height) << c.hello;
    EXPECT_EQ(config.stateBytes, c.state) << c.hello;
    // Ends this round's launcher and connection, so the next row begins with a new hello.
    TearDown();
  }
}

TEST_F(LauncherTest, RejectedHelloEndsStartUp) {
  StartLauncher({"--hello", R"({"verdict": 7})"});
  EXPECT_EQ(Connect(), LauncherStart::Failed);
  EXPECT_TRUE(connection->HelloRejected());
  // Even a refused client reports progress 100 and then sends its closing frame, type 12, before
  // start-up is given up.
  EXPECT_EQ(FromClient(13)["decoded"]["progress"].asFloat(), 100.0f);
  EXPECT_EQ(FromClient(12)["raw"].asString(), "0400000c0001");
  EXPECT_GE(host.closeRequests, 1);
}

TEST_F(LauncherTest, AnyOtherFirstMessageClosesTheLink) {
  StartLauncher({"--hello", "none"});
  // Connect blocks this thread until it has an answer, so the command must come from another one.
  // Waiting for the hello first makes the raise the first message the client receives.
  std::thread launcherSide([this] {
    FromClient(0);
    Command(R"({"cmd": "raise", "show": 1})");
  });
  EXPECT_EQ(Connect(), LauncherStart::Failed);
  launcherSide.join();
  EXPECT_GE(host.closeRequests, 1);
  // A condition that holds at once makes this exactly one drain. If the raise had been queued, it
  // would run here and show up in the check below.
  host.DrainUntil([] { return true; });
  EXPECT_TRUE(host.windowActions.empty());
}

TEST_F(LauncherTest, UnansweredHelloTimesOut) {
  StartLauncher({"--hello", "none"});
  // The launcher reads the hello but never answers, so the short timeout decides the result.
  EXPECT_EQ(Connect(300ms), LauncherStart::Failed);
  ASSERT_FALSE(FromClient(0).isNull());
  // A timeout leaves the state where the handshake stopped, unlike missing pipes, which lead to
  // kFailed.
  EXPECT_EQ(connection->GetState(), LauncherConnection::kHelloSent);
}

TEST_F(LauncherTest, RaiseCloseAndCountersRequests) {
  ConnectOrFail();
  Command(R"({"cmd": "raise", "show": 0})");
  ASSERT_TRUE(host.DrainUntil([&] { return host.windowActions.size() == 1; }));
  // With show 0 the window is only raised. With show 1 it is shown first and then raised, which
  // adds two actions to the list.
  EXPECT_EQ(host.windowActions, (std::vector<std::string>{"raise"}));
  Command(R"({"cmd": "raise", "show": 1})");
  ASSERT_TRUE(host.DrainUntil([&] { return host.windowActions.size() == 3; }));
  EXPECT_EQ(host.windowActions, (std::vector<std::string>{"raise", "show", "raise"}));

  Command(R"({"cmd": "counters"})");
  // Draining while waiting lets the answer come even if the totals are fetched by a main-thread
  // task.
  ASSERT_TRUE(host.DrainUntil([&] { return CountFromClient(21) == 1; }));
  const Json::Value counters = FromClient(21);
  // The host's two totals as 64-bit big-endian values, first one first.
  EXPECT_EQ(counters["payload"].asString(), "0102030405060708000000000000002a");

  // The close request sent next is only understood if the connection is still in step with the
  // stream after this message.
  Command(R"({"cmd": "skip", "hex": "abcd"})");
  Command(R"({"cmd": "close"})");
  ASSERT_TRUE(host.DrainUntil([&] { return host.closeRequests == 1; }));
  // A request to close is passed on to the host and does not itself end the link.
  EXPECT_EQ(connection->GetState(), LauncherConnection::kReady);
}

TEST_F(LauncherTest, MenuTextsBecomeTheWindowMenu) {
  ConnectOrFail();
  // The first text is the menu's title, the others are its entries. The JSON escape stays as it is
  // in the raw string, and the client must end up with the two UTF-8 bytes C3 A9.
  Command(R"({"cmd": "menu", "texts": ["Spiel", "Forum", "Beenden", "Konto", "Caf\u00e9"]})");
  // A message the client ignores, to know the menu before it has been read.
  Command(R"({"type": 99})");
  std::vector<LauncherConnection::MenuEntry> menu;
  ASSERT_FALSE(launcher.WaitForRecord([](const Json::Value& r) { return r["type"] == 99; }).isNull());
  // The client reads a frame at most every idle wait; wait for the menu to be stored.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The record of message 99 says what the launcher wrote, not what the client has read, so the
  // title is polled.
  while (connection->MenuTitle().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  menu = connection->OnWindowShown();
  ASSERT_EQ(menu.size(), 4u);
  // The third text, "Beenden", comes last in the menu; the other entries keep their order.
  EXPECT_EQ(menu[0].label, "Forum");
  EXPECT_EQ(menu[1].label, "Konto");
  EXPECT_EQ(menu[2].label, "Caf\xC3\xA9");
  EXPECT_EQ(menu[3].label, "Beenden");
  // An entry is chosen by its own index, not by its place in the list. The four choices together
  // give frames 27, 29 and 30 and one request to close.
  for (const auto& entry : menu) connection->ChooseMenuItem(entry.index);
  ASSERT_FALSE(FromClient(30).isNull());
  EXPECT_EQ(CountFromClient(27), 1);
  EXPECT_EQ(CountFromClient(29), 1);
  EXPECT_EQ(host.closeRequests, 1);
}

TEST_F(LauncherTest, FolderChangeMovesTheFoldersOnTheMainThread) {
  ConnectOrFail();
  const std::string cache = folder + "/new cache/vcache";
  const std::string user = folder + "/new user";
  // The folder names contain spaces on purpose; they must reach the host unchanged.
  Command(R"({"cmd": "folders", "cache": ")" + cache + R"(", "user": ")" + user + R"("})");
  ASSERT_TRUE(host.DrainUntil([&] { return CountFromClient(19) == 1; }));
  EXPECT_EQ(CountFromClient(16), 1);
  EXPECT_EQ(host.folderChanges, (std::vector<std::string>{"cache " + cache + " user " + user}));
  EXPECT_EQ(connection->GetRequestCount(), 0);

  // The disk cache reports its file moves through the connection.
  connection->SendFileMoveStarted("/a/b", "/c/d");
  connection->SendFileMoveFinished(5, "/a/b", "/c/d");
  const Json::Value result = FromClient(18);
  ASSERT_FALSE(result.isNull());
  EXPECT_EQ(result["decoded"]["code"].asInt(), 5);
  // Type 17 announces the move with both paths, each ended by a zero byte: 4 header bytes and two
  // texts of 5 bytes make the length 14 (0e). Type 18 adds the result code.
  EXPECT_EQ(FromClient(17)["raw"].asString(), "0e00001100012f612f62002f632f6400");
  EXPECT_EQ(connection->GetRequestCount(), 1);
  EXPECT_TRUE(connection->HasPendingRequests());
}

TEST_F(LauncherTest, FrameArrivingInPiecesIsAccumulated) {
  ConnectOrFail();
  // Message 31 (show 1) cut inside its length and inside its body; the pauses
  // let the client read each piece before the next is written.
  Command(R"({"cmd": "frame", "hex": "05"})");
  std::this_thread::sleep_for(150ms);
  Command(R"({"cmd": "frame", "hex": "00001f"})");
  std::this_thread::sleep_for(150ms);
  Command(R"({"cmd": "frame", "hex": "000101"})");
  ASSERT_TRUE(host.DrainUntil([&] { return host.windowActions.size() == 2; }));
  EXPECT_EQ(host.windowActions, (std::vector<std::string>{"show", "raise"}));
  EXPECT_EQ(connection->GetState(), LauncherConnection::kReady);
}

TEST_F(LauncherTest, MalformedMessagesAreRejectedWhole) {
  ConnectOrFail();
  // A valid menu first: its title must survive the cut menu below, which carries the title
  // "Title".
  Command(R"({"cmd": "menu", "texts": ["Spiel", "A", "B", "C", "D"]})");
  Command(R"({"cmd": "body", "hex": "001f0001"})");                      // raise without its byte
  Command(R"({"cmd": "body", "hex": "001c0001546974656c00410042"})");    // menu cut inside its texts
  Command(R"({"cmd": "body", "hex": "000e00012f746d70"})");              // folder text without its end
  Command(R"({"cmd": "body", "hex": "0001"})");                          // shorter than a header
  // A valid raise at the end shows that the client has read past the malformed messages and still
  // finds the start of the next frame.
  Command(R"({"cmd": "raise", "show": 0})");
  ASSERT_TRUE(host.DrainUntil([&] { return host.windowActions.size() == 1; }));
  EXPECT_EQ(host.windowActions, (std::vector<std::string>{"raise"}));
  EXPECT_EQ(connection->MenuTitle(), "Spiel");
  // No frame 16 means that the cut folder message did not start a folder change.
  EXPECT_EQ(CountFromClient(16), 0);
  EXPECT_EQ(connection->GetState(), LauncherConnection::kReady);
  EXPECT_EQ(host.closeRequests, 0);
}

TEST_F(LauncherTest, HangUpOrCutFrameDisconnectsAndAsksToClose) {
  const char* endings[] = {
      R"({"cmd": "hangup"})",
      R"({"cmd": "frame", "hex": "0a00001f"})",  // announces 10 bytes, then the launcher hangs up
  };
  for (const char* ending : endings) {
    ConnectOrFail();
    // A raise that arrives proves that the link works before it is broken.
    Command(R"({"cmd": "raise", "show": 0})");
    ASSERT_TRUE(host.DrainUntil([&] { return !host.windowActions.empty(); }));
    Command(ending);
    // The second ending leaves the pipe open with an unfinished frame, so it needs this hang-up to
    // come to an end.
    Command(R"({"cmd": "hangup"})");
    ASSERT_TRUE(host.DrainUntil([&] { return host.closeRequests == 1; })) << ending;
    EXPECT_EQ(connection->GetState(), LauncherConnection::kDisconnected);
    connection->SendProgress(50.0f);  // the write pipe is closed: nothing happens
    TearDown();
    // TearDown leaves the host alone, so its records are cleared here for the next ending.
    host.closeRequests = 0;
    host.windowActions.clear();
  }
}

TEST_F(LauncherTest, CloseSendsItsMessageAndDestructionCallsNothing) {
  ConnectOrFail();
  connection->Close();
  EXPECT_EQ(FromClient(12)["raw"].asString(), "0400000c0001");
  EXPECT_EQ(host.closeRequests, 1);
  EXPECT_EQ(connection->GetState(), LauncherConnection::kDisconnected);
  TearDown();

  // Cleared after the first connection is gone, so the check at the end counts only what
  // destroying the second one does.
  host.closeRequests = 0;
  ConnectOrFail();
  // Destroyed without Close: the launcher still notices that the client has gone, but the host
  // gets no request.
  connection.reset();
  ASSERT_FALSE(launcher.WaitForRecord([](const Json::Value& r) { return r["event"] == "client_closed"; }).isNull());
  EXPECT_EQ(host.closeRequests, 0);
}

// Pipes the client must not use: it runs as if no launcher had started it.
TEST_F(LauncherTest, UnsafePipesAreRefused) {
  enum Kind { kWrongMode, kOtherMode, kSymlink, kRegularFile };
  for (Kind kind : {kWrongMode, kOtherMode, kSymlink, kRegularFile}) {
    SCOPED_TRACE(kind);
    if (kind == kWrongMode) {
      StartLauncher({"--mode", "644"});  // the launcher's own FIFOs, with a mode too open
    } else {
      // No launcher runs for the other kinds. The test lays out both pipe names itself, each wrong
      // in just one way.
      folder = MakeTempDir();
      for (const char* suffix : {"_o", "_i"}) {
        const std::string name = folder + "/TB2LauncherConnection_1A2B" + suffix;
        const std::string real = folder + "/real" + suffix;
        if (kind == kOtherMode) {
          ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
          // The umask can take bits away from the mode given to mkfifo, so chmod sets the exact
          // one.
          ASSERT_EQ(chmod(name.c_str(), 0660), 0);
        } else if (kind == kSymlink) {
          // The FIFO behind the link has the accepted mode 0600, so the link itself is the reason
          // for the refusal.
          ASSERT_EQ(mkfifo(real.c_str(), 0600), 0);
          ASSERT_EQ(symlink(real.c_str(), name.c_str()), 0);
        } else {
          std::ofstream(name).put('x');
          ASSERT_EQ(chmod(name.c_str(), 0600), 0);
        }
      }
    }
    // Refused pipes count as having no launcher, and the host is not asked to close. Pipes that
    // are missing altogether fail start-up instead.
    EXPECT_EQ(Connect(), LauncherStart::NoLauncher);
    EXPECT_EQ(host.closeRequests, 0);
    TearDown();
  }
}

TEST_F(LauncherTest, MissingPipesFailStartUp) {
  folder = MakeTempDir();
  EXPECT_EQ(Connect(), LauncherStart::Failed);
  EXPECT_EQ(connection->GetState(), LauncherConnection::kFailed);
  EXPECT_GE(host.closeRequests, 1);
}

}  // namespace
}  // namespace hlx
