// ByteBuffer reads with their bounds checks against unchecked loops doing the
// same work: the same bytes, decoded into the same reused output, with the
// same conversion for strings. Reads go through the buffer (one check per
// read, the position in the buffer object) or through a ByteRecord (one check
// per record, the cursor in registers). The unchecked loops are what a decoder would
// be without any bounds check; the verdict table gives the bounded reads'
// speed as a ratio to them.
#include "bench/common/BenchTable.h"
#include "core/buffer/ByteBuffer.h"
#include "core/text/TextEncoding.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kBytes = 1 << 16;

void FillBuffer(hlx::ByteBuffer& buffer) {
  buffer.Resize(kBytes);
  for (uint64_t i = 0; i < kBytes; ++i) buffer.Data()[i] = static_cast<uint8_t>(i * 131 + 7);
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Fixed-size values into an array.
void BM_ReadUInt32Bounded(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  std::vector<uint32_t> out(kBytes / 4);
  for (auto _ : state) {
    buffer.SetPosition(0);
    for (uint32_t& value : out) value = buffer.ReadUInt32();
    if (buffer.Failed()) state.SkipWithError("buffer failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadUInt32Bounded);

// The same values as one array of a record: one check.
void BM_ReadUInt32Record(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  std::vector<uint32_t> out(kBytes / 4);
  for (auto _ : state) {
    buffer.SetPosition(0);
    hlx::ByteRecord record = buffer.OpenRecord(out.size() * 4);
    record.ReadUInt32s(out.data(), out.size());
    buffer.CloseRecord(record);
    if (buffer.Failed()) state.SkipWithError("buffer failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadUInt32Record);

// kScalar = false: the unchecked loop as the compiler likes it (vectorized).
// kScalar = true: the same loop with the position opaque to the compiler on
// every value, so it runs one value at a time. It runs as fast as the
// vectorized loop (the copy is bound by memory, not by instructions), so the
// gap of the checked reads is not the vectorizer's: it is the check's own
// cost. The compiler keeps a checked read's position in the buffer object and
// writes it back on every read (a read that may fail leaves the loop two
// ways, and GCC does not sink the store), a second store per value beside the
// compare; ByteRecord keeps its cursor in a local, checks once per record or
// array, and meets the goal.
template <bool kScalar>
void BM_ReadUInt32Unchecked(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  std::vector<uint32_t> out(kBytes / 4);
  for (auto _ : state) {
    const uint8_t* data = buffer.Data();
    uint64_t position = 0;
    for (uint32_t& value : out) {
      if constexpr (kScalar) asm("" : "+r"(position));
      value = BigEndian32(data + position);
      position += 4;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK_TEMPLATE(BM_ReadUInt32Unchecked, false);
BENCHMARK_TEMPLATE(BM_ReadUInt32Unchecked, true);

// Variable-length values until the data ends.
void BM_ReadSmartBounded(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  std::vector<uint16_t> out(kBytes);
  for (auto _ : state) {
    buffer.SetPosition(0);
    uint64_t n = 0;
    while (buffer.Readable() >= 2) out[n++] = buffer.ReadSmart();
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadSmartBounded);

void BM_ReadSmartUnchecked(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  std::vector<uint16_t> out(kBytes);
  for (auto _ : state) {
    const uint8_t* data = buffer.Data();
    uint64_t position = 0;
    uint64_t n = 0;
    while (kBytes - position >= 2) {
      if (data[position] < 128) {
        out[n++] = data[position++];
      } else {
        out[n++] = static_cast<uint16_t>(((data[position] << 8) | data[position + 1]) - 32768);
        position += 2;
      }
    }
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadSmartUnchecked);

// A record of mixed fields, as a definition decoder reads them.
struct Record {
  uint32_t id;
  uint16_t model;
  uint8_t flags;
  uint16_t count;
};

void BM_ReadRecordsBounded(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  std::vector<Record> out(kBytes / 7);
  for (auto _ : state) {
    buffer.SetPosition(0);
    uint64_t n = 0;
    while (buffer.Readable() >= 9) {
      hlx::ByteRecord record = buffer.OpenRecord(9);  // one check per record
      Record& r = out[n++];
      r.id = record.ReadUInt32();
      r.model = record.ReadUInt16();
      r.flags = record.ReadUInt8();
      r.count = record.ReadSmart();
      buffer.CloseRecord(record);
    }
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadRecordsBounded);

// The same records read value by value through the buffer itself.
void BM_ReadRecordsBuffer(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  std::vector<Record> out(kBytes / 7);
  for (auto _ : state) {
    buffer.SetPosition(0);
    uint64_t n = 0;
    while (buffer.Readable() >= 9) {
      Record& r = out[n++];
      r.id = buffer.ReadUInt32();
      r.model = buffer.ReadUInt16();
      r.flags = buffer.ReadUInt8();
      r.count = buffer.ReadSmart();
    }
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadRecordsBuffer);

void BM_ReadRecordsUnchecked(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  std::vector<Record> out(kBytes / 7);
  for (auto _ : state) {
    const uint8_t* data = buffer.Data();
    uint64_t position = 0;
    uint64_t n = 0;
    while (kBytes - position >= 9) {
      Record& r = out[n++];
      r.id = BigEndian32(data + position);
      r.model = static_cast<uint16_t>((data[position + 4] << 8) | data[position + 5]);
      r.flags = data[position + 6];
      position += 7;
      if (data[position] < 128) {
        r.count = data[position++];
      } else {
        r.count = static_cast<uint16_t>(((data[position] << 8) | data[position + 1]) - 32768);
        position += 2;
      }
    }
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadRecordsUnchecked);

// Zero-terminated names of 4 to 19 characters, converted to UTF-8 into one
// reused string on both sides.
void FillNames(hlx::ByteBuffer& buffer, uint64_t& count) {
  buffer.Resize(kBytes);
  uint64_t at = 0;
  count = 0;
  for (uint32_t k = 0; at + 21 < kBytes; ++k) {
    const uint32_t length = 4 + k % 16;
    for (uint32_t i = 0; i < length; ++i) buffer.Data()[at++] = static_cast<uint8_t>('a' + (k + i) % 26);
    buffer.Data()[at++] = 0;
    ++count;
  }
  while (at < kBytes) buffer.Data()[at++] = 0;
}

void BM_ReadStringsBounded(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  uint64_t count = 0;
  FillNames(buffer, count);
  hlx::String text;
  for (auto _ : state) {
    buffer.SetPosition(0);
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i) total += buffer.ReadGameString(text);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_ReadStringsBounded);

void BM_ReadStringsUnchecked(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  uint64_t count = 0;
  FillNames(buffer, count);
  hlx::String text;
  for (auto _ : state) {
    const uint8_t* data = buffer.Data();
    uint64_t position = 0;
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t length = std::strlen(reinterpret_cast<const char*>(data + position));
      if (length > 0) {
        hlx::GameCharsetToUtf8(data + position, length, text);
      } else {
        text.Clear();
      }
      position += length + 1;
      total += length;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_ReadStringsUnchecked);

const bool kVerdictRows = [] {
  hlx::bench::Compare({"ByteBuffer ReadUInt32, one check per read vs unchecked", "BM_ReadUInt32Bounded",
                       "BM_ReadUInt32Unchecked<false>", 0.9});
  hlx::bench::Compare({"ByteBuffer ReadUInt32, one check per read vs unchecked, not vectorized",
                       "BM_ReadUInt32Bounded", "BM_ReadUInt32Unchecked<true>", 0.9});
  hlx::bench::Compare({"ByteRecord ReadUInt32s, one check per array vs unchecked", "BM_ReadUInt32Record",
                       "BM_ReadUInt32Unchecked<false>", 0.9});
  hlx::bench::Compare({"ByteBuffer ReadSmart vs unchecked loop", "BM_ReadSmartBounded", "BM_ReadSmartUnchecked", 0.9});
  hlx::bench::Compare({"ByteRecord mixed record, one check per record vs unchecked", "BM_ReadRecordsBounded",
                       "BM_ReadRecordsUnchecked", 0.9});
  hlx::bench::Compare({"ByteBuffer mixed record, one check per read vs unchecked", "BM_ReadRecordsBuffer",
                       "BM_ReadRecordsUnchecked", 0.9});
  hlx::bench::Compare({"ByteBuffer ReadGameString vs strlen + same conversion", "BM_ReadStringsBounded",
                       "BM_ReadStringsUnchecked", 0.9});
  return true;
}();

}  // namespace
