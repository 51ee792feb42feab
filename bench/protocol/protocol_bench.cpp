// The read loop and dispatch over loopback against a bare loop that only
// frames the same stream, in packets per second; the chat-text Huffman codec
// in bytes per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/common/BenchTable.h"
#include "core/buffer/ByteBuffer.h"
#include "protocol/HuffmanCodec.h"
#include "tests/protocol/ProtocolTestSupport.h"

namespace {

constexpr int kPackets = 1000;

// Mixed sizes: fixed (opcode 0, 1 byte; opcode 14, 21 bytes), one-byte
// length (opcode 21, 40 bytes) and two-byte length (opcode 1, 300 bytes).
std::vector<uint8_t> MixedStream() {
  std::vector<uint8_t> stream;
  for (int i = 0; i < kPackets; ++i) {
    switch (i % 4) {
      case 0: stream.insert(stream.end(), {0, 1}); break;
      case 1: stream.push_back(14); stream.insert(stream.end(), 21, 7); break;
      case 2: stream.insert(stream.end(), {21, 40}); stream.insert(stream.end(), 40, 3); break;
      default: stream.insert(stream.end(), {1, 1, 44}); stream.insert(stream.end(), 300, 9); break;
    }
  }
  return stream;
}

void BM_ReadLoopDispatch(benchmark::State& state) {
  const std::vector<uint8_t> stream = MixedStream();
  hlx::test::LoopbackServer server;
  hlx::test::DecoderFixture f;
  if (!server.Connect(f.game)) state.SkipWithError("no loopback");
  for (auto _ : state) {
    server.Send(stream);
    const uint64_t target = f.decoders.TotalCompleted() + kPackets;
    while (f.decoders.TotalCompleted() < target && f.game.IsConnected()) f.decoders.ReadPackets(f.game);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPackets);
}
BENCHMARK(BM_ReadLoopDispatch);

// The same stream taken apart by its framing only: no handler, no copy.
void BM_BareFraming(benchmark::State& state) {
  const std::vector<uint8_t> stream = MixedStream();
  hlx::test::LoopbackServer server;
  hlx::Connection connection;
  if (!server.Connect(connection)) state.SkipWithError("no loopback");
  uint8_t* bytes = connection.Incoming().Data();
  for (auto _ : state) {
    server.Send(stream);
    int framed = 0;
    while (framed < kPackets) {
      if (connection.Available() < 1) continue;
      connection.ReadInto(bytes, 1);
      int32_t size = hlx::FindServerPacket(bytes[0])->size;
      uint8_t prefix[2];
      if (size == -1) {
        while (connection.Available() < 1) {}
        connection.ReadInto(prefix, 1);
        size = prefix[0];
      } else if (size == -2) {
        while (connection.Available() < 2) {}
        connection.ReadInto(prefix, 2);
        size = (prefix[0] << 8) | prefix[1];
      }
      while (connection.Available() < static_cast<uint64_t>(size)) {}
      if (size > 0) connection.ReadInto(bytes, static_cast<uint64_t>(size));
      ++framed;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPackets);
}
BENCHMARK(BM_BareFraming);

hlx::HuffmanCodec MixedCodec() {
  std::vector<uint8_t> lengths(256, 0);
  for (int i = 96; i < 128; ++i) lengths[i] = 6;
  for (int i = 32; i < 96; ++i) lengths[i] = 8;
  for (int i = 128; i < 256; ++i) lengths[i] = 9;
  hlx::HuffmanCodec codec;
  codec.Build(lengths.data(), lengths.size());
  return codec;
}

const std::string kChat = "hello there, how are you doing today? selling 100 lobsters cheap";

void BM_HuffmanCompress(benchmark::State& state) {
  hlx::HuffmanCodec codec = MixedCodec();
  hlx::String text(kChat);
  hlx::ByteBuffer buffer;
  buffer.Resize(256);
  for (auto _ : state) {
    buffer.SetPosition(0);
    benchmark::DoNotOptimize(codec.Compress(buffer, text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChat.size()));
}
BENCHMARK(BM_HuffmanCompress);

void BM_HuffmanDecompress(benchmark::State& state) {
  hlx::HuffmanCodec codec = MixedCodec();
  hlx::ByteBuffer buffer;
  buffer.Resize(256);
  codec.Compress(buffer, hlx::String(kChat));
  hlx::String text;
  for (auto _ : state) {
    buffer.SetPosition(0);
    benchmark::DoNotOptimize(codec.Decompress(text, buffer));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChat.size()));
}
BENCHMARK(BM_HuffmanDecompress);

// The read loop pays for the dispatch (the handler, the payload's own
// bounded buffer and the packet record) over the bare framing.
const bool kVerdictRows = hlx::bench::Compare(
    {"read loop and dispatch vs bare framing, same stream", "BM_ReadLoopDispatch", "BM_BareFraming", 0.5});

}  // namespace
