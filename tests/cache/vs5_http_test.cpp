// The HTTP side of the update link against the local update server's web
// port: the request address, good answers, and answers that must fail
// cleanly (another content type, an error status, a redirect).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cache/Vs5Http.h"
#include "vs5_fixture.h"

namespace hlx {
namespace {

using test::GeneratedCache;
using test::UpdateServer;

// Drives a Vs5HttpClient through transfers and records what its callbacks report. Enqueue queues
// one manifest group with a success and a failure callback that write to the same Outcome, and
// PumpUntil pumps the client until the test's condition holds. The callbacks keep a reference to
// that Outcome, so it must stay in place until one has run or the request is replaced. MakeUrl is
// checked alone, with no server.
struct Outcome {
  int calls = 0;
  bool success = false;
  std::vector<uint8_t> bytes;
};

// The condition is tested before the deadline, so one that already holds costs no pump; false
// means about 15 seconds passed without it.
bool PumpUntil(Vs5HttpClient& client, const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    client.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void Enqueue(Vs5HttpClient& client, const Json::Value& g, int archive, Outcome& outcome) {
  // A failed ASSERT leaves only this helper, so the test goes on with calls still 0. The CRC is
  // read unsigned and then cast, since asInt throws above 0x7FFFFFFF; 0xFFFFFFFF becomes -1.
  ASSERT_TRUE(client.Enqueue(
      archive, g["id"].asInt(), static_cast<int32_t>(g["crc"].asUInt()), g["version"].asInt(), kVs5GroupTrailer, true,
      [&outcome](int32_t, int32_t, Vs5Buffer& response, ByteBuffer&, bool) {
        ++outcome.calls;
        outcome.success = true;
        outcome.bytes.assign(response->Data(), response->Data() + response->Capacity());
      },
      [&outcome](int32_t, int32_t, ByteBuffer&, bool) { ++outcome.calls; },
      ByteBuffer(), 1));
}

TEST(Vs5Http, RequestAddress) {
  EXPECT_STREQ(Vs5HttpClient::MakeUrl(HeapString("http://h:1/x"), 3, 7, -5, 2).CStr(),
               "http://h:1/x/ms?m=0&a=3&k=917&g=7&c=-5&v=2");
  EXPECT_STREQ(Vs5HttpClient::MakeUrl(HeapString("http://h"), 255, 255, 0, 0).CStr(),
               "http://h/ms?m=0&a=255&k=917&g=255&c=0&v=0");
}

TEST(Vs5Http, AnswersSucceedOnlyAsOctetStreams) {
  const GeneratedCache& cache = test::SmallCache();
  const Json::Value& g = (*cache.Archive(2))["groups"][0];
  std::vector<uint8_t> expected = cache.File(g["container"]["path"].asString());
  // Only the first wire_length bytes of the stored file travel, and the response is expected to
  // end in two zero bytes: a wire length of 120 gives 122.
  expected.resize(g["container"]["wire_length"].asUInt());
  expected.insert(expected.end(), {0, 0});
  struct Case {
    std::vector<std::string> options;
    bool success;
  };
  const Case cases[] = {
      {{}, true},
      {{"--http-content-type", "text/plain"}, false},
      {{"--http-status", "404"}, false},
      {{"--http-redirect"}, false},
  };
  for (const Case& c : cases) {
    UpdateServer server;
    ASSERT_TRUE(server.Start(cache.dir, c.options));
    Vs5HttpClient client(HeapString(server.HttpBase()));
    Outcome outcome;
    Enqueue(client, g, 2, outcome);
    // Waiting for a nonzero count and an empty queue, not for exactly one call, lets a duplicate
    // callback fail the check below.
    ASSERT_TRUE(PumpUntil(client, [&] { return outcome.calls != 0 && client.Count() == 0; }));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.success, c.success) << (c.options.empty() ? "plain" : c.options[0]);
    if (c.success) {
      EXPECT_EQ(outcome.bytes, expected);
    }
  }
}

TEST(Vs5Http, WaitingRequestForTheSameKeyIsReplaced) {
  const GeneratedCache& cache = test::SmallCache();
  const Json::Value& g = (*cache.Archive(2))["groups"][0];
  UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  Vs5HttpClient client(HeapString(server.HttpBase()));
  Outcome first;
  Outcome second;
  Enqueue(client, g, 2, first);
  // No Pump runs in between, so the first request has not started when its key is queued again.
  Enqueue(client, g, 2, second);
  EXPECT_EQ(client.Count(), 1u);
  ASSERT_TRUE(PumpUntil(client, [&] { return second.calls != 0; }));
  EXPECT_EQ(first.calls, 0);
  EXPECT_TRUE(second.success);
  EXPECT_EQ(server.Events("request").size(), 1u);
}

TEST(Vs5Http, FifthRunningRequestAddsASlot) {
  const GeneratedCache& cache = test::SmallCache();
  UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir, {"--http-stall"}));
  Vs5HttpClient client(HeapString(server.HttpBase()));
  // Sized up front because the callbacks refer to its elements, which growth would move.
  std::vector<Outcome> outcomes(5);
  int i = 0;
  for (const Json::Value& a : cache.manifest["archives"]) {
    for (const Json::Value& g : a["groups"]) {
      if (i < 5) Enqueue(client, g, a["id"].asInt(), outcomes[i++]);
    }
  }
  client.Pump();
  EXPECT_EQ(client.Count(), 5u);
  EXPECT_EQ(client.RunningSlots(), 5u);
}

}  // namespace
}  // namespace hlx
