// The client as the launcher starts it, against the local servers of
// tools/localgame (the web host with the launcher configuration, the update
// server over a generated cache): it fetches the configuration, boots, and
// brings its cache up to date; the test then closes it (SIGTERM, as a
// desktop session does) and reads the SQLite files it left behind.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/DisplayLoss.h"
#include "tests/app/ClientProcess.h"
#include "tests/net/TestPeer.h"
#include "tests/support/CacheGen.h"
#include "tests/support/ScopedVariable.h"

namespace hlx {
namespace {

constexpr const char* kDeclaredArchives =
    "1,2,3,5,8,10,12,13,14,16,17,18,19,20,21,22,23,24,25,26,27,28,29,40,41,42,47,48,49,52,54,55,56,57";
// Archives the client keeps as downloaded (the others unpacked and compressed).
const std::set<int> kContainerArchives = {8, 47};
// Level 3 archives: fetched on demand only, never by the background download.
const std::set<int> kOnDemandArchives = {14, 40, 52, 55};
constexpr int kBootSeconds = 180;  // a sanitizer build under a shared Xvfb is slow

struct GeneratedCache {
  std::string dir;
  Json::Value manifest;
};

const GeneratedCache& Cache() {
  static const GeneratedCache cache = [] {
    GeneratedCache made;
    const std::string folder =
        test::FixtureFolder("boot-cache", {{"cache", "--out", "{out}/cache", "--archives", kDeclaredArchives, "--seed",
                                            "5", "--groups", "2-4", "--files", "1-3", "--file-size", "0-1500",
                                            "--image-size", "2-3", "--images", "1-2",
                                            // empty files in compressed one-file groups
                                            "--set-archive", "12:groups=2-2,files=1-1,file-size=0-0,compression=gzip",
                                            "--set-archive", "13:groups=2-2,files=1-1,file-size=0-0,compression=lzma"}});
    if (folder.empty()) return made;
    made.dir = folder + "/cache";
    Json::CharReaderBuilder builder;
    std::ifstream in(made.dir + "/manifest.json");
    std::string errors;
    if (!Json::parseFromStream(builder, in, &made.manifest, &errors)) made.manifest = Json::Value();
    return made;
  }();
  return cache;
}

struct Row {
  std::vector<uint8_t> data;
  int64_t version = 0;
  int64_t crc = 0;
};

// The rows of one archive's writable database, by group.
std::map<int, Row> ReadRows(const std::string& path) {
  std::map<int, Row> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT KEY, DATA, VERSION, CRC FROM cache", -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      Row& row = rows[sqlite3_column_int(statement, 0)];
      const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 1));
      row.data.assign(blob, blob + sqlite3_column_bytes(statement, 1));
      row.version = sqlite3_column_int64(statement, 2);
      row.crc = sqlite3_column_int64(statement, 3);
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// A stored row's file bytes: "ZLB", 1, the length (32-bit big-endian), zlib data.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& blob) {
  if (blob.size() < 8 || blob[0] != 'Z' || blob[1] != 'L' || blob[2] != 'B' || blob[3] != 1) return {};
  uLongf length = (uLongf(blob[4]) << 24) | (uLongf(blob[5]) << 16) | (uLongf(blob[6]) << 8) | blob[7];
  std::vector<uint8_t> out(length);
  if (length == 0) return out;
  if (uncompress(out.data(), &length, blob.data() + 8, blob.size() - 8) != Z_OK) return {};
  out.resize(length);
  return out;
}

// A private X server for one client: it can be taken away under the client.
// It starts bare, as a headless session starts one, so it resets whenever
// its last client leaves: the client's start must not lose its first
// connections to that.
class PrivateXServer {
 public:
  ~PrivateXServer() { Kill(); }
  // The display name (":N"), empty when the server did not start.
  std::string Start() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class BootEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_FALSE(Cache().manifest.isNull()) << "cache generation failed";
  }

  // Starts the servers (with update server options) and the client.
  void StartServers(const std::vector<std::string>& serverOptions = {}) {
    std::vector<std::string> args = {"--cache", Cache().dir, "--logs", logs.Path() + "/" + std::to_string(++runs),
                                     "--play", "none"};
    for (const std::string& option : serverOptions) args.push_back("--server-arg=" + option);
    ASSERT_TRUE(servers.Start("localgame/localgame.py", args));
  }
  void StartClient(test::ClientProcess& client) {
    ASSERT_TRUE(client.Start(std::string(HLX_BINARY_DIR) + "/hlxclient", {servers.Ready()["launch"].asString()},
                             home.Path()));
  }
  // Starts the client and waits until its cache is up to date, then closes it.
  void RunUntilUpToDate() {
    test::ClientProcess client;
    StartClient(client);
    ASSERT_TRUE(client.WaitForLine("cache up to date", kBootSeconds)) << client.Output();
    EXPECT_TRUE(client.Stop()) << "status " << client.ExitStatus() << "\n" << client.Output();
  }
  std::vector<Json::Value> UpdateEvents(const char* event) {
    std::vector<Json::Value> found;
    for (const Json::Value& record : servers.Records()) {
      if (record["event"].asString() == event) found.push_back(record);
    }
    return found;
  }
  size_t GroupRequests(int connection = 0) {
    size_t n = 0;
    for (const Json::Value& r : UpdateEvents("request")) {
      if (r["archive"].asInt() != 255 && (connection == 0 || r["conn"].asInt() >= connection)) ++n;
    }
    return n;
  }

  // Every group of every background-download archive is in the client's
  // databases, byte for byte, with its version and checksum.
  void ExpectCacheEqualsGenerated() {
    const std::string folder = home.Path() + "/Varnu/Tamberlot";
    size_t checked = 0;
    for (const Json::Value& archive : Cache().manifest["archives"]) {
      const int id = archive["id"].asInt();
      if (kOnDemandArchives.count(id) != 0) continue;
      const std::map<int, Row> rows = ReadRows(folder + "/vs5-" + std::to_string(id) + ".vcache");
      for (const Json::Value& group : archive["groups"]) {
        const int g = group["id"].asInt();
        const auto row = rows.find(g);
        ASSERT_NE(row, rows.end()) << id << "/" << g;
        const bool container = kContainerArchives.count(id) != 0;
        std::vector<uint8_t> expected;
        if (container) {
          expected = test::ReadBytes(Cache().dir + "/" + group["container"]["path"].asString());
          expected.resize(group["container"]["wire_length"].asUInt());
          expected.insert(expected.end(), {0, 0});
          EXPECT_EQ(row->second.data, expected) << id << "/" << g;
        } else {
          expected = test::ReadBytes(Cache().dir + "/" + group["decoded"]["path"].asString());
          EXPECT_EQ(Unpack(row->second.data), expected) << id << "/" << g;
        }
        EXPECT_EQ(row->second.version, group["version"].asInt64()) << id << "/" << g;
        const uint32_t crc = group["crc"].asUInt() + (container ? 2u : 1u);  // the checksum carries the mode
        EXPECT_EQ(static_cast<uint32_t>(row->second.crc), crc) << id << "/" << g;
        ++checked;
      }
    }
    EXPECT_GT(checked, 50u);
  }
  size_t BackgroundGroups() {
    size_t n = 0;
    for (const Json::Value& archive : Cache().manifest["archives"]) {
      if (kOnDemandArchives.count(archive["id"].asInt()) == 0) n += archive["groups"].size();
    }
    return n;
  }

  test::ScratchFolder home;  // the client's HOME: an empty user folder
  test::ScratchFolder logs;
  test::TestPeer servers;
  int runs = 0;
};

TEST_F(BootEndToEnd, EmptyUserFolderFillsTheCacheThenASecondStartDownloadsNothing) {
  StartServers();
  RunUntilUpToDate();
  // The configuration came from the web host; the update server saw the handshake.
  ASSERT_FALSE(UpdateEvents("handshake").empty());
  EXPECT_EQ(UpdateEvents("handshake")[0]["status"].asInt(), 0);
  EXPECT_EQ(GroupRequests(), BackgroundGroups());
  ExpectCacheEqualsGenerated();

  servers.Stop();
  StartServers();
  RunUntilUpToDate();
  EXPECT_EQ(GroupRequests(), 0u) << "a full cache asks for no group";
  ExpectCacheEqualsGenerated();
}

TEST_F(BootEndToEnd, DroppedConnectionReconnectsAndFinishesKeepingWhatWasStored) {
  uint64_t bytes = 0;
  for (const Json::Value& archive : Cache().manifest["archives"]) {
    for (const Json::Value& group : archive["groups"]) bytes += group["container"]["wire_length"].asUInt64();
  }
  StartServers({"--drop-after", std::to_string(bytes / 2), "--fault-connections", "1"});
  RunUntilUpToDate();
  bool dropped = false;
  for (const Json::Value& fault : UpdateEvents("fault")) dropped = dropped || fault["kind"].asString() == "drop";
  EXPECT_TRUE(dropped);
  EXPECT_GE(UpdateEvents("connect").size(), 2u) << "the client connected again";
  // What arrived before the drop was kept: the new connection asked only for the rest.
  EXPECT_LT(GroupRequests(2), BackgroundGroups());
  ExpectCacheEqualsGenerated();
}

TEST_F(BootEndToEnd, OutOfDateRefusalChoosesItsErrorPage) {
  StartServers({"--refuse", "6"});
  const std::string opened = home.Path() + "/opened.txt";
  test::ClientProcess client;
  {
    test::ScopedVariable opener("HLX_BROWSER_OPENER",
                                std::string(HLX_SOURCE_DIR) + "/tools/recording_opener/recording_opener.sh");
    test::ScopedVariable log("RECORDING_OPENER_LOG", opened);
    StartClient(client);
  }
  ASSERT_TRUE(client.WaitForLine("vs5connect_outofdate", kBootSeconds)) << client.Output();
  // The error page asks for the close: the client ends by itself, cleanly.
  EXPECT_TRUE(client.Wait(60)) << "status " << client.ExitStatus() << "\n" << client.Output();
  EXPECT_EQ(GroupRequests(), 0u);
  std::ifstream log(opened);
  std::string line, lines;
  while (std::getline(log, line)) lines += line + "\n";
  EXPECT_EQ(lines, "http://www.tamberlot.com/error_game_vs5connect_outofdate.ws\n");
}

TEST_F(BootEndToEnd, LosingTheDisplayEndsTheClientWithAClearStatus) {
  StartServers();
  PrivateXServer x;
  const std::string display = x.Start();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  test::ClientProcess client;
  {
    test::ScopedVariable privateDisplay("DISPLAY", display);  // for the client only
    StartClient(client);
  }
  ASSERT_TRUE(client.WaitForLine("boot complete", kBootSeconds)) << client.Output();
  x.Kill();
  // The client neither hangs in its exit handlers nor reports success.
  client.Wait(60);
  EXPECT_EQ(client.ExitStatus(), kDisplayLostStatus) << client.Output();
}

}  // namespace
}  // namespace hlx
