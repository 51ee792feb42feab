// The update worker on its own thread with the main-side request filing,
// against the local update server: the master index, archive indexes and
// groups in every store mode, checksum failures, re-posting of requests
// that could not be sent, and the filing rules and in-flight limits.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <map>
#include <thread>

#include "cache/Vs5GroupRequest.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/threads/WorkerRegistry.h"
#include "vs5_fixture.h"

namespace hlx {
namespace {

using test::GeneratedCache;
using test::UpdateServer;

// A null buffer turns into an empty vector, so a missing copy and a zero-length one look the same
// to the tests. The copy runs up to Capacity and does not depend on the read or write position.
std::vector<uint8_t> Bytes(const Vs5Buffer& buffer) {
  if (!buffer) return {};
  return std::vector<uint8_t>(buffer->Data(), buffer->Data() + buffer->Capacity());
}

// Plays the cache manager: records every answer.
class RecordingSink : public Vs5AnswerSink {
 public:
  // The status of -1 marks an entry that no answer has filled. Looking up a missing pair with
  // operator[] creates such an entry.
  struct Group {
    int32_t status = -1;
    bool urgent = false;
    std::vector<uint8_t> store;
    std::vector<uint8_t> decoded;
  };
  // Just the entry count is kept here; the tests read the index itself through CurrentMasterIndex.
  void OnMasterIndex(const MasterIndex& index) override { masters.push_back(index.Entries().size()); }
  // The payload is copied out during the call, so the record does not depend on how long the
  // worker's buffer lives. A second answer for the same archive overwrites the first, which makes
  // the map size a count of distinct archives.
  void OnIndexDownloaded(int32_t archive, int32_t status, ByteBuffer& payload) override {
    indexes[archive] = {status, std::vector<uint8_t>(payload.Data(), payload.Data() + payload.Capacity())};
  }
  void OnGroupDownloaded(int32_t archive, int32_t group, int32_t status, bool urgent, const Vs5Buffer& storeCopy,
                         const Vs5Buffer& decoded) override {
    // The key is the archive and group pair, so a repeated answer overwrites its entry and cannot
    // be seen in the map size. Duplicates have to be looked for in the server's event log instead.
    groups[{archive, group}] = {status, urgent, Bytes(storeCopy), Bytes(decoded)};
  }
  void OnStatus(int32_t attempt, int32_t code) override { statuses.emplace_back(attempt, code); }
  void OnHttpValidated(int32_t archive, bool validated) override { validations[archive] = validated; }
  void OnFailure(int32_t code) override { failures.push_back(code); }

  std::map<int32_t, bool> validations;
  std::vector<int32_t> failures;

  std::vector<size_t> masters;
  std::map<int32_t, std::pair<int32_t, std::vector<uint8_t>>> indexes;
  std::map<std::pair<int32_t, int32_t>, Group> groups;
  std::vector<std::pair<int32_t, int32_t>> statuses;
};

// Reads two digits per byte, so "0aff" gives {10, 255}. An odd last digit is dropped, because the
// loop needs a full pair, and std::stoi throws on a pair that does not start with a hex digit.
std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

GroupRequest FetchOf(int archive, const Json::Value& g, int32_t level, bool urgent, uint8_t storeMode) {
  GroupRequest fetch;
  fetch.archive = archive;
  fetch.group = g["id"].asInt();
  fetch.fileCount = static_cast<int32_t>(g["file_ids"].size());
  fetch.kind = 0;
  fetch.urgent = urgent;
  fetch.storeMode = storeMode;
  // The checksum is read as unsigned and then cast, so a value above 2147483647 keeps its bits.
  // Reading it with asInt would throw for such a value.
  fetch.crc = static_cast<int32_t>(g["crc"].asUInt());
  fetch.version = g["version"].asInt();
  fetch.priority = level;
  fetch.digest = HexBytes(g["whirlpool"].asString());
  return fetch;
}

// The worker on its own thread, the request filing on the test thread.
class Link {
 public:
  // The request filing gets the worker and the sink on construction, so both must be declared
  // before it below. With a null server the thread is not started, and whatever gets posted stays
  // unanswered.
  explicit Link(const UpdateServer* server) : requests(worker, Vs5PublicKey::Default(), sink) {
    worker->SetDelivery([this](Vs5Buffer& message) { requests.OnWorkerMessage(message); });
    if (server != nullptr) {
      // The startup command and the delivery callback are both in place before the thread starts,
      // so the worker cannot run ahead of its setup.
      requests.SetStartupCommand(
          Vs5GroupRequests::MakeConfigure(server->Primary().c_str(), "", server->Secondary().c_str(), 0,
                                          Vs5Connection::MakeHandshake("abcde", 1), kVs5ReplyWords),
          false);
      registry.StartThread(Vs5Worker::kRoleName, worker);
    }
  }
  // The thread must stop before the members go. The delivery callback holds this and calls into
  // requests, which is the last member and so the first one destroyed.
  ~Link() { registry.StopAll(); }

  // Plays the main loop until the condition holds. The condition is tested before the first tick,
  // so one that is already true returns at once without pumping. After 20 seconds it gives up and
  // returns false, so a lost answer fails the test instead of hanging it.
  bool TickUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      // Each round first posts what is filed and then hands over the worker's messages. A request
      // that comes back during delivery is therefore posted again in the following round.
      requests.PumpVs5();
      registry.DeliverMainThreadMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  WorkerRegistry registry;
  std::shared_ptr<Vs5Worker> worker = std::make_shared<Vs5Worker>();
  RecordingSink sink;
  Vs5GroupRequests requests;
};

// Builds the bytes expected for a group kept as downloaded: the container cut to its wire length,
// followed by two zero bytes. The cut must come first, or the zeros would land behind bytes that
// are not part of the wire form.
std::vector<uint8_t> WireGroup(const GeneratedCache& cache, const Json::Value& g) {
  std::vector<uint8_t> bytes = cache.File(g["container"]["path"].asString());
  bytes.resize(g["container"]["wire_length"].asUInt());
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

TEST(Vs5Worker, DownloadsMasterIndexIndexesAndGroupsInEveryStoreMode) {
  const GeneratedCache& cache = test::SmallCache();
  UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  Link link(&server);
  link.requests.RequestMasterIndex();
  // The index requests need the checksum and digest from the master index, so nothing else can be
  // asked before it has arrived.
  ASSERT_TRUE(link.TickUntil([&] { return link.requests.CurrentMasterIndex() != nullptr; }));
  const MasterIndex& master = *link.requests.CurrentMasterIndex();
  for (const Json::Value& a : cache.manifest["archives"]) {
    const MasterIndex::Entry* entry = master.Find(a["id"].asInt());
    // A missing entry has to stop the test here, because the next line reads through the pointer.
    ASSERT_NE(entry, nullptr);
    link.requests.RequestIndex(a["id"].asInt(), entry->Crc, entry->Digest);
  }
  // One answer per archive is expected, and the map holds one slot per archive, so equal sizes
  // mean that each has answered.
  ASSERT_TRUE(link.TickUntil([&] { return link.sink.indexes.size() == cache.manifest["archives"].size(); }));
  for (const Json::Value& a : cache.manifest["archives"]) {
    const auto& index = link.sink.indexes[a["id"].asInt()];
    EXPECT_EQ(index.first, kVs5Ok);
    EXPECT_EQ(index.second, cache.File(a["index"]["decoded"]["path"].asString()));
  }
  // Archive 0 kept as downloaded (store mode 2), archive 1 urgent, archive 2 in the background.
  size_t total = 0;
  for (const Json::Value& a : cache.manifest["archives"]) {
    const int id = a["id"].asInt();
    for (const Json::Value& g : a["groups"]) {
      // The archive id doubles as the level. Archive 0 asks at level 0 with store mode 2, archive
      // 1 at level 1 as urgent with store mode 1, and archive 2 at level 2, not urgent, with store
      // mode 1.
      link.requests.RequestGroupFromNetwork(FetchOf(id, g, id, id == 1, id == 0 ? 2 : 1));
      ++total;
    }
  }
  ASSERT_TRUE(link.TickUntil([&] { return link.sink.groups.size() == total; }));
  for (const Json::Value& a : cache.manifest["archives"]) {
    const int id = a["id"].asInt();
    for (const Json::Value& g : a["groups"]) {
      const RecordingSink::Group& got = link.sink.groups[{id, g["id"].asInt()}];
      EXPECT_EQ(got.status, kVs5Ok);
      const std::vector<uint8_t> decoded = cache.File(g["decoded"]["path"].asString());
      // Store mode 2 hands back the wire form for archive 0, while store mode 1 hands back the
      // decoded bytes for the others.
      EXPECT_EQ(got.store, id == 0 ? WireGroup(cache, g) : decoded) << id << "/" << g["id"].asInt();
      // The separate decoded buffer is filled for the urgent archive 1 alone; the other answers
      // leave it empty.
      EXPECT_EQ(got.decoded, id == 1 ? decoded : std::vector<uint8_t>());
    }
  }
  // Each answer must release its in-flight place, so both counts are back at zero once everything
  // has arrived. A leak here would eventually use up the in-flight limit.
  EXPECT_EQ(link.requests.PostedCount(true) + link.requests.PostedCount(false), 0);
  EXPECT_EQ(link.sink.statuses.front(), std::make_pair(0, 0));
}

// With the connection up and nothing asked, the worker sleeps until a post,
// bytes or a deadline instead of stepping its connection on a short beat;
// a request after the pause is still answered.
TEST(Vs5Worker, AnIdleWorkerSleeps) {
  const GeneratedCache& cache = test::SmallCache();
  UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  Link link(&server);
  link.requests.RequestMasterIndex();
  ASSERT_TRUE(link.TickUntil([&] { return link.requests.CurrentMasterIndex() != nullptr; }));
  const uint64_t before = link.worker->UpdateCount();
  // The test thread neither pumps nor posts during this pause, so any updates counted come from
  // the worker waking by itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Twenty updates in 500 ms correspond to a steady beat of 25 ms, so a worker polling at that
  // pace or faster fails.
  EXPECT_LT(link.worker->UpdateCount() - before, 20u) << "the idle worker kept waking";
  // Rules out a worker that is quiet because it has lost its connection.
  EXPECT_TRUE(link.worker->HoldsSocket());
  const Json::Value& archive = cache.manifest["archives"][0];
  const MasterIndex::Entry* entry = link.requests.CurrentMasterIndex()->Find(archive["id"].asInt());
  ASSERT_NE(entry, nullptr);
  link.requests.RequestIndex(archive["id"].asInt(), entry->Crc, entry->Digest);
  ASSERT_TRUE(link.TickUntil([&] { return link.sink.indexes.size() == 1; }));
  EXPECT_EQ(link.sink.indexes.begin()->second.first, kVs5Ok);
}

TEST(Vs5Worker, ChecksumFailuresGiveTheirStatus) {
  const GeneratedCache& cache = test::SmallCache();
  const Json::Value& group = (*cache.Archive(1))["groups"][0];
  // The fault is named by archive, group and kind: a group with id 5 would give "1/5:digest" and
  // "1/5:crc".
  const std::string name = "1/" + group["id"].asString();
  struct Case {
    std::string fault;
    int32_t status;
  };
  for (const Case& c : {Case{name + ":digest", kVs5DigestMismatch}, Case{name + ":crc", kVs5CrcMismatch}}) {
    UpdateServer server;
    ASSERT_TRUE(server.Start(cache.dir, {"--corrupt-group", c.fault}));
    // The link is declared after the server, so it is destroyed first and the worker stops while
    // the server still exists. Each fault gets a fresh pair, so no state carries over from the
    // case before.
    Link link(&server);
    link.requests.RequestGroupFromNetwork(FetchOf(1, group, 0, true, 1));
    ASSERT_TRUE(link.TickUntil([&] { return !link.sink.groups.empty(); })) << c.fault;
    const RecordingSink::Group& got = link.sink.groups.begin()->second;
    EXPECT_EQ(got.status, c.status) << c.fault;
    EXPECT_TRUE(got.store.empty());
    EXPECT_EQ(link.requests.FiledInArchive(1), 0u);  // forgotten: the next request starts over
  }
}

TEST(Vs5Worker, RequestsNotSentArePostedAgainAndNeverDuplicated) {
  const GeneratedCache& cache = test::SmallCache();
  UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  Link link(&server);
  // Filed before any connection: the first posts are answered "not sent".
  size_t total = 0;
  for (const Json::Value& g : (*cache.Archive(2))["groups"]) {
    // Nothing waits for the master index or a connection first, which is what makes the early
    // posts come back unsent.
    link.requests.RequestGroupFromNetwork(FetchOf(2, g, 1, false, 1));
    ++total;
  }
  ASSERT_TRUE(link.TickUntil([&] { return link.sink.groups.size() == total; }));
  for (const auto& entry : link.sink.groups) EXPECT_EQ(entry.second.status, kVs5Ok);
  const auto requests = server.Events("request");
  // The sink's map would hide a group fetched twice, so the count is taken from what the server
  // received. One request per group shows that posting again did not send anything twice.
  EXPECT_EQ(requests.size(), total);
  for (const Json::Value& r : requests) EXPECT_FALSE(r["duplicate"].asBool());
}

// Filing rules and limits, with a worker that is never started: posted
// commands wait in its queue unanswered.
GroupRequest Plain(int32_t group, int32_t level, bool urgent) {
  GroupRequest fetch;
  // The archive is fixed at 3, so the filing tests look requests up as archive 3 plus the group
  // number.
  fetch.archive = 3;
  fetch.group = group;
  fetch.fileCount = 1;
  fetch.priority = level;
  fetch.urgent = urgent;
  return fetch;
}

// Builds a worker answer by hand: message kind, archive, four bytes of group, the urgent flag and
// the status, which makes the 8 bytes acquired. The archive gets one byte, so ids above 255 do not
// fit. No group data follows, so it suits failing statuses.
Vs5Buffer GroupAnswer(int32_t archive, int32_t group, bool urgent, uint8_t status) {
  Vs5Buffer message = AcquireVs5Buffer(8);
  message->WriteUInt8(kVs5MsgGroup);
  message->WriteUInt8(static_cast<uint32_t>(archive));
  message->WriteUInt32(static_cast<uint32_t>(group));
  message->WriteUInt8(urgent ? 1 : 0);
  message->WriteUInt8(status);
  return message;
}

// The two commands the game server's diagnostics and client reset post:
// the probe goes out as one whole message the server reads on its 10-byte
// boundary; a close ends the connection, and a fresh close connects again
// at once with a new handshake.
TEST(Vs5Worker, ProbeAndStreamCloseCommands) {
  const GeneratedCache& cache = test::SmallCache();
  UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  Link link(&server);
  link.requests.RequestMasterIndex();
  ASSERT_TRUE(link.TickUntil([&] { return link.requests.CurrentMasterIndex() != nullptr; }));
  // The buffer is acquired at exactly the number of bytes written, so the command has no unused
  // tail.
  auto post = [&](std::initializer_list<uint8_t> bytes) {
    Vs5Buffer command = AcquireVs5Buffer(bytes.size());
    for (uint8_t b : bytes) command->WriteUInt8(b);
    link.worker->Post(std::move(command));
  };
  post({kVs5CmdProbe});
  ASSERT_TRUE(link.TickUntil([&] {
    for (const Json::Value& m : server.Events("message")) {
      if (m["type"].asInt() == 7) return true;
    }
    return false;
  }));
  for (const Json::Value& m : server.Events("message")) {
    // The expected text is 20 hex digits, which is 10 bytes: the type 7 followed by nine zeros.
    if (m["type"].asInt() == 7) { EXPECT_EQ(m["bytes"].asString(), "07000000000000000000"); }
  }
  // Fixes the count at one before the closes, so that a count of two further down can only mean a
  // new connection.
  EXPECT_EQ(server.Events("handshake").size(), 1u);
  post({kVs5CmdCloseStream, 0});
  // The close is awaited before the second command, so the new handshake belongs to a connection
  // that had really ended.
  ASSERT_TRUE(link.TickUntil([&] { return !server.Events("close").empty(); }));
  post({kVs5CmdCloseStream, 1});
  ASSERT_TRUE(link.TickUntil([&] { return server.Events("handshake").size() == 2u; }));
  EXPECT_TRUE(server.Events("protocol_error").empty());
}

TEST(Vs5GroupRequests, FilingRules) {
  // The post flag puts a pump between the two requests, and replaced says whose level and urgency
  // must be on file afterwards. The name is just printed when a check fails.
  struct Case {
    const char* name;
    GroupRequest first;
    bool post;
    GroupRequest second;
    bool replaced;
  };
  // By the replaced flags, an unposted request gives way to one with a lower level value, or to an
  // urgent one when it is not urgent itself. Level 1 normal thus yields to level 3 urgent, and
  // level 1 urgent yields to level 0 normal. A posted request stays as it is.
  const Case cases[] = {
      {"posted request is kept whatever the level", Plain(7, 2, false), true, Plain(7, 0, true), false},
      {"urgent replaces unposted normal", Plain(7, 2, false), false, Plain(7, 2, true), true},
      {"more urgent level replaces", Plain(7, 2, false), false, Plain(7, 1, false), true},
      {"equal level, not urgent, is ignored", Plain(7, 2, false), false, Plain(7, 2, false), false},
      {"higher level value is ignored", Plain(7, 1, false), false, Plain(7, 3, true), true},
      {"normal never replaces urgent", Plain(7, 1, true), false, Plain(7, 0, false), true},
  };
  for (const Case& c : cases) {
    Link link(nullptr);
    link.requests.RequestGroupFromNetwork(c.first);
    if (c.post) link.requests.PumpVs5();
    link.requests.RequestGroupFromNetwork(c.second);
    bool urgent = false;
    int32_t level = -1;
    // The state is 0 while a request is filed and 1 once it is posted, so a value of at least 0
    // shows that the request is still known.
    EXPECT_GE(link.requests.RequestState(3, 7, &urgent, &level), 0) << c.name;
    const GroupRequest& expected = c.replaced ? c.second : c.first;
    EXPECT_EQ(level, expected.priority) << c.name;
    EXPECT_EQ(urgent, expected.urgent) << c.name;
    // Whichever request wins, the two share one place for the group.
    EXPECT_EQ(link.requests.FiledInArchive(3), 1u) << c.name;
  }
}

TEST(Vs5GroupRequests, FiveHundredUrgentInFlightStopAllPosting) {
  Link link(nullptr);
  for (int32_t g = 0; g < 600; ++g) link.requests.RequestGroupFromNetwork(Plain(g, 1, true));
  link.requests.PumpVs5();
  // The 600 filed requests exceed the limit, so the pump has to stop by itself and leave the rest
  // filed.
  EXPECT_EQ(link.requests.PostedCount(true), kVs5InFlightLimit);
  // Level 0 would come before the waiting level 1 requests, yet it is held back while the urgent
  // count is at its limit.
  link.requests.RequestGroupFromNetwork(Plain(1000, 0, false));
  link.requests.PumpVs5();
  EXPECT_EQ(link.requests.PostedCount(false), 0);
  // One answer makes room for one more urgent request and lets normal ones go.
  int32_t answered = -1;
  for (int32_t g = 0; g < 600 && answered < 0; ++g) {
    // The order of posting is not assumed; the test takes the first group that reports itself as
    // posted.
    if (link.requests.RequestState(3, g) == 1) answered = g;
  }
  // A checksum failure is a final answer that carries no data, so it frees one place without a
  // decoded group.
  Vs5Buffer answer = GroupAnswer(3, answered, true, kVs5CrcMismatch);
  link.requests.OnWorkerMessage(answer);
  // The urgent count is one below the limit when this pump begins. The same pump brings it back to
  // the limit and also posts the normal request.
  link.requests.PumpVs5();
  EXPECT_EQ(link.requests.PostedCount(true), kVs5InFlightLimit);
  EXPECT_EQ(link.requests.PostedCount(false), 1);
}

TEST(Vs5GroupRequests, NotSentIsPostedAgainOnTheNextTick) {
  Link link(nullptr);
  link.requests.RequestGroupFromNetwork(Plain(9, 1, false));
  link.requests.PumpVs5();
  ASSERT_EQ(link.requests.RequestState(3, 9), 1);
  Vs5Buffer answer = GroupAnswer(3, 9, false, kVs5NotSent);
  link.requests.OnWorkerMessage(answer);
  // An unsent request falls back from posted to filed and gives up its in-flight place. It is not
  // a result, so the sink hears nothing and the request survives for the next pump.
  EXPECT_EQ(link.requests.RequestState(3, 9), 0);
  EXPECT_EQ(link.requests.PostedCount(false), 0);
  EXPECT_TRUE(link.sink.groups.empty());
  link.requests.PumpVs5();
  EXPECT_EQ(link.requests.RequestState(3, 9), 1);
  EXPECT_EQ(link.requests.PostedCount(false), 1);
}

}  // namespace
}  // namespace hlx
