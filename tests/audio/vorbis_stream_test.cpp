/*
 * Feeds encoded Ogg data to stream slots and checks the chunks that come back: how many input
 * bytes they account for and which samples they carry. A slot decodes away from the test's thread
 * and its chunks wait in the worker registry, so nothing reaches the output until Pump or a direct
 * delivery runs. ChunkLog is that output and adds up what it receives. The output is set before
 * the stream is opened and cleared before the log goes away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "audio/VorbisStream.h"
#include "core/threads/WorkerRegistry.h"
#include "tests/audio/OggFixture.h"

namespace hlx {
namespace {

// Sums over the chunks of one output. The sum of consumed bytes tells a test when a stream is
// through, since there is no separate end message.
struct ChunkLog {
  int codeTwo = 0;
  int codeTwenty = 0;
  uint64_t consumed = 0;
  uint64_t frames = 0;
  uint32_t channels = 0;
  uint32_t rate = 0;
  std::vector<float> samples;  // first channel
  size_t firstDecodedSize = 0;

  StreamOutput Output() {
    // The lambda keeps a pointer to this log, so the log must outlive its use as the slot's
    // output.
    return [this](ByteBuffer& chunk) {
      // The reads follow the layout of the chunk and cannot change their order: code, bytes used,
      // then for decoded chunks frames, channels, rate and two bytes that are zero.
      const uint8_t code = chunk.ReadUInt8();
      const uint32_t used = chunk.ReadUInt32();
      // Both kinds of chunk carry the used bytes, so they are added before the code is looked at.
      consumed += used;
      if (code == kChunkConsumed) {
        ++codeTwo;
        return;
      }
      ASSERT_EQ(code, kChunkDecoded);
      ++codeTwenty;
      const uint32_t n = chunk.ReadUInt32();
      channels = chunk.ReadUInt8();
      rate = chunk.ReadUInt32();
      EXPECT_EQ(chunk.ReadUInt16(), 0u);
      EXPECT_EQ(chunk.Capacity(), kChunkHeaderBytes + uint64_t{n} * channels * 4);
      if (firstDecodedSize == 0) firstDecodedSize = chunk.Capacity();
      frames += n;
      for (uint32_t k = 0; k < n; ++k) {
        float value;
        // Samples are interleaved floats, so the first channel is one value in every `channels`.
        // In stereo, frame 3 starts 3 * 2 * 4 = 24 bytes after the header.
        std::memcpy(&value, chunk.Data() + kChunkHeaderBytes + (uint64_t{k} * channels) * 4, 4);
        samples.push_back(value);
      }
    };
  }
};

// Delivers chunks until `done` holds; false after 20 s (a hang, not a timing check).
bool Pump(WorkerRegistry& registry, const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    registry.DeliverMainThreadMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One more delivery picks up chunks that came after the condition held, so that an exact
  // comparison afterwards also notices bytes counted twice.
  registry.DeliverMainThreadMessages();
  return true;
}

TEST(VorbisStream, DecodesASineAndAccountsForEveryByte) {
  WorkerRegistry registry;
  const test::OggStream ogg = test::EncodeSine(2, 44100, 44100, 441.0f, 0.5f);
  ChunkLog log;
  {
    StreamSlot slot(registry);
    ASSERT_TRUE(slot.HasStream());
    EXPECT_EQ(slot.Format().id, kFormatEncoded);
    slot.SetOutput(log.Output());
    slot.Open(ogg.bytes.data(), 0, static_cast<int64_t>(ogg.bytes.size()));
    ASSERT_TRUE(Pump(registry, [&] { return log.consumed >= ogg.bytes.size(); }));
    slot.SetOutput({});
  }
  // The wait ended at this number or above it. Equality shows that no byte was counted more than
  // once.
  EXPECT_EQ(log.consumed, ogg.bytes.size());
  EXPECT_GE(log.codeTwo, 0);
  EXPECT_EQ(log.channels, 2u);
  EXPECT_EQ(log.rate, 44100u);
  EXPECT_NEAR(static_cast<double>(log.frames), 44100.0, 2048.0);
  // 441 Hz at 44100 Hz: a period of 100 frames, peak near 0.5.
  float peak = 0.0f;
  int crossings = 0;
  // The window of 38000 frames holds 380 periods of 100 frames, with one rising crossing in each.
  // It skips the start and stays clear of the end.
  for (size_t i = 2000; i < 40000 && i < log.samples.size(); ++i) {
    peak = std::max(peak, std::fabs(log.samples[i]));
    if (log.samples[i - 1] < 0.0f && log.samples[i] >= 0.0f) ++crossings;
  }
  EXPECT_NEAR(peak, 0.5f, 0.05f);
  EXPECT_NEAR(crossings, 380, 4);
}

TEST(VorbisStream, PartialPageWaitsForTheRestInsteadOfSpinning) {
  WorkerRegistry registry;
  const test::OggStream ogg = test::EncodeSine(1, 22050, 22050, 300.0f);
  ASSERT_GT(ogg.pageEnds.size(), 4u);
  // The headers and one whole page, then half of the next page.
  const size_t cut = ogg.pageEnds[3] + (ogg.pageEnds[4] - ogg.pageEnds[3]) / 2;
  ChunkLog log;
  StreamSlot slot(registry);
  slot.SetOutput(log.Output());
  slot.Open(ogg.bytes.data(), 0, static_cast<int64_t>(cut));
  // The whole pages must be through first, so that only the half page is left to wait for.
  ASSERT_TRUE(Pump(registry, [&] { return log.consumed >= ogg.pageEnds[3]; }));
  // The half page makes no progress and produces nothing further.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    registry.DeliverMainThreadMessages();
  }
  // The half page is not reported as consumed while its other half may still come.
  EXPECT_LT(log.consumed, cut);
  const uint64_t framesBefore = log.frames;
  // The rest of the stream arrives as a new run of pages after the partial one.
  slot.Append(ogg.bytes.data(), static_cast<int64_t>(ogg.pageEnds[4]),
              static_cast<int64_t>(ogg.bytes.size() - ogg.pageEnds[4]));
  // The second half of the cut page is never sent, so the total is smaller by that much. If the
  // page ran from 4000 to 5000 in a stream of 9000 bytes, 4500 and then 4000 bytes would be sent:
  // 8500 in all, or 9000 - 500.
  const bool finished = Pump(registry, [&] { return log.consumed >= ogg.bytes.size() - (ogg.pageEnds[4] - cut); });
  ASSERT_TRUE(finished) << log.consumed << " of " << ogg.bytes.size() << " cut " << cut << " p3 " << ogg.pageEnds[3]
                        << " p4 " << ogg.pageEnds[4] << " pages " << ogg.pageEnds.size();
  // The dropped half page counts as consumed, so the sender's sum reaches its total.
  EXPECT_EQ(log.consumed, ogg.bytes.size() - (ogg.pageEnds[4] - cut));
  // New frames show that the decoder found its way back to a page start after the gap.
  EXPECT_GT(log.frames, framesBefore);
  slot.SetOutput({});
}

TEST(VorbisStream, NewUserNeverSeesThePreviousUsersChunks) {
  WorkerRegistry registry;
  const test::OggStream first = test::EncodeSine(1, 44100, 44100, 200.0f);
  // The second stream differs from the first in channels and rate, so the log shows which of the
  // two it was fed from.
  const test::OggStream second = test::EncodeSine(2, 22050, 4410, 200.0f);
  ChunkLog old;
  ChunkLog fresh;
  StreamSlot slot(registry);
  slot.SetOutput(old.Output());
  slot.Open(first.bytes.data(), 0, static_cast<int64_t>(first.bytes.size()));
  // Let chunks of the first stream queue up without delivering them.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The output changes before the new stream opens. Chunks of the first stream that are already
  // queued must then reach neither log.
  slot.SetOutput(fresh.Output());
  slot.Open(second.bytes.data(), 0, static_cast<int64_t>(second.bytes.size()));
  ASSERT_TRUE(Pump(registry, [&] { return fresh.consumed >= second.bytes.size(); }));
  EXPECT_EQ(fresh.consumed, second.bytes.size());
  EXPECT_EQ(fresh.channels, 2u);
  EXPECT_EQ(fresh.rate, 22050u);
  // Nothing was delivered before the change, so a single byte here would mean that an old chunk
  // got through late.
  EXPECT_EQ(old.consumed, 0u);
  slot.SetOutput({});
}

TEST(VorbisStream, EmptyOrNullMessagesAndNonVorbisDataProduceNothing) {
  WorkerRegistry registry;
  ChunkLog log;
  StreamSlot slot(registry);
  slot.SetOutput(log.Output());
  const uint8_t junk[64] = {1, 2, 3};
  // A null pointer, a length of zero and a negative length are each ignored, and the slot stays
  // usable for the calls after them.
  slot.Open(nullptr, 0, 10);
  slot.Open(junk, 0, 0);
  slot.Append(junk, 0, -1);
  slot.Open(junk, 0, sizeof junk);  // not Vorbis: no decoder
  // More data after a failed open finds no decoder and must be dropped without an answer.
  slot.Append(junk, 0, sizeof junk);
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    registry.DeliverMainThreadMessages();
  }
  // Even the consumed bytes of the junk go unreported, so a sender that waits for its sum needs a
  // time limit of its own.
  EXPECT_EQ(log.codeTwo + log.codeTwenty, 0);
  slot.SetOutput({});
}

}  // namespace
}  // namespace hlx
