// ByteBuffer reads with their bounds checks against unchecked loops doing the
// same work: the same bytes, decoded into the same reused output, with the
// same conversion for strings. What differs is the checks alone: the reads
// test their room (strings look for the terminator with memchr within what
// can be read, where the unchecked loop runs strlen) and fail the buffer
// when it runs out. Reads go through the buffer (one check per read, the
// position in the buffer object) or through a ByteRecord (one check per
// record, the cursor in registers). The unchecked loops are what a decoder
// would be without any bounds check; the verdict table gives the bounded
// reads' speed as a ratio to them. The separate runs (BM_ReadUInt32Bounded
// against BM_ReadUInt32Unchecked...) measure each side at another moment and
// stay in the console for reference; the *Interleaved runs alternate both
// sides block by block within one run, the figure to judge on a shared
// machine, and give every verdict. The limit of one check per read is measured too: the unchecked
// loop with nothing added but one compare and a never-taken branch per
// value, against the plain unchecked loop; the per-read reader is judged
// against the plain loop and shown against that limit. This file's loops
// start on 64-byte lines (bench/CMakeLists.txt).
#include "bench/common/BenchTable.h"
#include "bench/common/Interleave.h"
#include "core/buffer/ByteBuffer.h"
#include "core/text/TextEncoding.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kBytes = 1 << 16;

void FillBuffer(hlx::ByteBuffer& buffer) {
  buffer.Resize(kBytes);
  for (uint64_t i = 0; i < kBytes; ++i) buffer.Data()[i] = static_cast<uint8_t>(i * 131 + 7);
}

// The same load as the client's readers (memcpy and a byte swap), the
// fastest unchecked form.
uint32_t BigEndian32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return __builtin_bswap32(value);
}
uint16_t BigEndian16(const uint8_t* p) {
  uint16_t value;
  std::memcpy(&value, p, sizeof value);
  return __builtin_bswap16(value);
}

// An output array placed half a page away from the input bytes (modulo
// 4 KiB), the same for both sides: the heap would put it right after the
// input, where every load would alias, for the processor's store-to-load
// check, with a store of a few values earlier, and the ratio would depend
// on each loop's shape rather than on its checks.
template <typename T>
struct Output {
  Output(const uint8_t* input, size_t count) : storage(count + 8192 / sizeof(T)) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
    const uintptr_t want = (reinterpret_cast<uintptr_t>(input) + 2048) % 4096;
    const uintptr_t skip = (want - base % 4096 + 4096) % 4096;
    data = reinterpret_cast<T*>(base + skip);  // skip is a multiple of 16: both addresses are 16-aligned
  }
  std::vector<T> storage;
  T* data;
};

// Every decoder below is a function of its own, called once per benchmark
// iteration and given the buffer by reference, as the client's decoders are:
// the checked and the unchecked forms are compiled alike.

// Fixed-size values into an array, one check per read.
[[gnu::noinline]] void DecodeUInt32s(hlx::ByteBuffer& buffer, uint32_t* out, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) out[i] = buffer.ReadUInt32();
}

// The same values as one array of a record: one check.
[[gnu::noinline]] void DecodeUInt32sRecord(hlx::ByteBuffer& buffer, uint32_t* out, uint64_t count) {
  hlx::ByteRecord record = buffer.OpenRecord(count * 4);
  record.ReadUInt32s(out, count);
  buffer.CloseRecord(record);
}

// kScalar = false: the unchecked loop as the compiler likes it (vectorized).
// kScalar = true: the same loop with the position opaque to the compiler on
// every value, so it runs one value at a time.
template <bool kScalar>
[[gnu::noinline]] void DecodeUInt32sUnchecked(const uint8_t* data, uint32_t* out, uint64_t count) {
  uint64_t position = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if constexpr (kScalar) asm("" : "+r"(position));
    out[i] = BigEndian32(data + position);
    position += 4;
  }
}

// The limit of one check per value: the unchecked loop with one compare of
// the position against a bound the compiler cannot see (so it stays in the
// loop) and a branch that is never taken; no reader, no counters in memory.
[[gnu::noinline]] void DecodeUInt32sOneCompare(const uint8_t* data, uint64_t size, uint32_t* out, uint64_t count) {
  asm("" : "+r"(size));
  uint64_t position = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (__builtin_expect(position + 4 > size, 0)) {
      out[i] = 0;
      continue;
    }
    out[i] = BigEndian32(data + position);
    position += 4;
  }
}

void BM_ReadUInt32Bounded(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  Output<uint32_t> out(buffer.Data(), kBytes / 4);
  for (auto _ : state) {
    buffer.SetPosition(0);
    DecodeUInt32s(buffer, out.data, kBytes / 4);
    if (buffer.Failed()) state.SkipWithError("buffer failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadUInt32Bounded);

void BM_ReadUInt32Record(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  Output<uint32_t> out(buffer.Data(), kBytes / 4);
  for (auto _ : state) {
    buffer.SetPosition(0);
    DecodeUInt32sRecord(buffer, out.data, kBytes / 4);
    if (buffer.Failed()) state.SkipWithError("buffer failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadUInt32Record);

template <bool kScalar>
void BM_ReadUInt32Unchecked(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  Output<uint32_t> out(buffer.Data(), kBytes / 4);
  for (auto _ : state) {
    DecodeUInt32sUnchecked<kScalar>(buffer.Data(), out.data, kBytes / 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK_TEMPLATE(BM_ReadUInt32Unchecked, false);
BENCHMARK_TEMPLATE(BM_ReadUInt32Unchecked, true);

// Variable-length values until the data ends.
[[gnu::noinline]] uint64_t DecodeSmarts(hlx::ByteBuffer& buffer, uint16_t* out) {
  uint64_t n = 0;
  while (buffer.Readable() >= 2) out[n++] = buffer.ReadSmart();
  return n;
}

[[gnu::noinline]] uint64_t DecodeSmartsUnchecked(const uint8_t* data, uint64_t size, uint16_t* out) {
  uint64_t position = 0;
  uint64_t n = 0;
  while (size - position >= 2) {
    if (data[position] < 128) {
      out[n++] = data[position++];
    } else {
      out[n++] = static_cast<uint16_t>(BigEndian16(data + position) - 32768);
      position += 2;
    }
  }
  return n;
}

void BM_ReadSmartBounded(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  Output<uint16_t> out(buffer.Data(), kBytes);
  for (auto _ : state) {
    buffer.SetPosition(0);
    benchmark::DoNotOptimize(DecodeSmarts(buffer, out.data));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadSmartBounded);

void BM_ReadSmartUnchecked(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  Output<uint16_t> out(buffer.Data(), kBytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeSmartsUnchecked(buffer.Data(), kBytes, out.data));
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

// One check per record (ByteRecord).
[[gnu::noinline]] uint64_t DecodeRecords(hlx::ByteBuffer& buffer, Record* out) {
  uint64_t n = 0;
  while (buffer.Readable() >= 9) {
    hlx::ByteRecord record = buffer.OpenRecord(9);
    Record& r = out[n++];
    r.id = record.ReadUInt32();
    r.model = record.ReadUInt16();
    r.flags = record.ReadUInt8();
    r.count = record.ReadSmart();
    buffer.CloseRecord(record);
  }
  return n;
}

// The same records read value by value through the buffer itself.
[[gnu::noinline]] uint64_t DecodeRecordsBuffer(hlx::ByteBuffer& buffer, Record* out) {
  uint64_t n = 0;
  while (buffer.Readable() >= 9) {
    Record& r = out[n++];
    r.id = buffer.ReadUInt32();
    r.model = buffer.ReadUInt16();
    r.flags = buffer.ReadUInt8();
    r.count = buffer.ReadSmart();
  }
  return n;
}

[[gnu::noinline]] uint64_t DecodeRecordsUnchecked(const uint8_t* data, uint64_t size, Record* out) {
  uint64_t position = 0;
  uint64_t n = 0;
  while (size - position >= 9) {
    Record& r = out[n++];
    r.id = BigEndian32(data + position);
    r.model = BigEndian16(data + position + 4);
    r.flags = data[position + 6];
    position += 7;
    if (data[position] < 128) {
      r.count = data[position++];
    } else {
      r.count = static_cast<uint16_t>(BigEndian16(data + position) - 32768);
      position += 2;
    }
  }
  return n;
}

template <uint64_t (*kDecode)(hlx::ByteBuffer&, Record*)>
void BM_ReadRecords(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  Output<Record> out(buffer.Data(), kBytes / 7);
  for (auto _ : state) {
    buffer.SetPosition(0);
    benchmark::DoNotOptimize(kDecode(buffer, out.data));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
void BM_ReadRecordsBounded(benchmark::State& state) { BM_ReadRecords<DecodeRecords>(state); }
BENCHMARK(BM_ReadRecordsBounded);
void BM_ReadRecordsBuffer(benchmark::State& state) { BM_ReadRecords<DecodeRecordsBuffer>(state); }
BENCHMARK(BM_ReadRecordsBuffer);

void BM_ReadRecordsUnchecked(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  Output<Record> out(buffer.Data(), kBytes / 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeRecordsUnchecked(buffer.Data(), kBytes, out.data));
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

// All the names through the buffer: memchr for the terminator within what
// can be read, then the conversion.
[[gnu::noinline]] uint64_t DecodeNames(hlx::ByteBuffer& buffer, uint64_t count, hlx::String& text) {
  uint64_t total = 0;
  for (uint64_t i = 0; i < count; ++i) total += buffer.ReadGameString(text);
  return total;
}

// The same names with strlen, trusting that a terminator comes, and the
// same conversion (an empty name clears the text, as the reader does).
[[gnu::noinline]] uint64_t DecodeNamesUnchecked(const uint8_t* data, uint64_t count, hlx::String& text) {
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
  return total;
}

void BM_ReadStringsBounded(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  uint64_t count = 0;
  FillNames(buffer, count);
  hlx::String text;
  for (auto _ : state) {
    buffer.SetPosition(0);
    benchmark::DoNotOptimize(DecodeNames(buffer, count, text));
  }
  if (buffer.Failed()) state.SkipWithError("buffer failed");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_ReadStringsBounded);

void BM_ReadStringsUnchecked(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  uint64_t count = 0;
  FillNames(buffer, count);
  hlx::String text;
  for (auto _ : state) benchmark::DoNotOptimize(DecodeNamesUnchecked(buffer.Data(), count, text));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_ReadStringsUnchecked);

// Both sides in one run, interleaved: each round times a block of the
// client's decodes, then a block of the reference's (the order swapped every
// round), on the same bytes into the same output, so that both sides see the
// same machine load, caches and frequency. Load only ever adds time, so the
// verdict compares the fastest block of each side (ratio_fastest: reference
// time / client time); each round's own ratio is kept as well, and the
// counters show their median, lowest and highest.
template <typename ClientDecode, typename ReferenceDecode>
void Interleaved(benchmark::State& state, const std::string& what, ClientDecode client, ReferenceDecode reference,
                 double goal = 0.9) {
  constexpr int kBlock = 8;  // decodes per timed block (a block takes tens of microseconds)
  using Clock = std::chrono::steady_clock;
  auto timeBlock = [](auto& decode) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kBlock; ++i) {
      decode();
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const hlx::bench::InterleavedRatios ratios =
      hlx::bench::RunInterleaved(state, [&] { return timeBlock(client); }, [&] { return timeBlock(reference); });
  if (!ratios.timed) return;
  const double fastest = ratios.fastest;
  hlx::bench::RecordRatio(what + ", interleaved (fastest blocks)", fastest, goal);
}

constexpr int kInterleavedRounds = 4000;

// range 0: one check per read against the unchecked loop as the compiler
// likes it; 1: against the unchecked loop one value at a time; 2: one check
// per array (ByteRecord) against the first; 3: the limit, the unchecked loop
// with one compare and branch per value (no reader) against the first;
// 4: one check per read against that limit.
void BM_ReadUInt32Interleaved(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  Output<uint32_t> place(buffer.Data(), kBytes / 4);
  uint32_t* out = place.data;
  const int64_t form = state.range(0);
  auto client = [&] {
    buffer.SetPosition(0);
    if (form == 2) {
      DecodeUInt32sRecord(buffer, out, kBytes / 4);
    } else if (form == 3) {
      DecodeUInt32sOneCompare(buffer.Data(), kBytes, out, kBytes / 4);
    } else {
      DecodeUInt32s(buffer, out, kBytes / 4);
    }
  };
  auto reference = [&] {
    if (form == 1) {
      DecodeUInt32sUnchecked<true>(buffer.Data(), out, kBytes / 4);
    } else if (form == 4) {
      DecodeUInt32sOneCompare(buffer.Data(), kBytes, out, kBytes / 4);
    } else {
      DecodeUInt32sUnchecked<false>(buffer.Data(), out, kBytes / 4);
    }
  };
  const char* what[] = {"ByteBuffer ReadUInt32, one check per read vs unchecked",
                        "ByteBuffer ReadUInt32, one check per read vs unchecked, not vectorized",
                        "ByteRecord ReadUInt32s, one check per array vs unchecked",
                        "Limit: unchecked + one compare and branch per value vs unchecked",
                        "ByteBuffer ReadUInt32, one check per read vs that limit"};
  const double goal[] = {0.9, 0.9, 0.9, 0.0, 0.0};  // the last two for information
  Interleaved(state, what[form], client, reference, goal[form]);
  if (buffer.Failed()) state.SkipWithError("buffer failed");
}
BENCHMARK(BM_ReadUInt32Interleaved)->DenseRange(0, 4)->Iterations(kInterleavedRounds);

void BM_ReadSmartInterleaved(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  Output<uint16_t> out(buffer.Data(), kBytes);
  auto client = [&] {
    buffer.SetPosition(0);
    benchmark::DoNotOptimize(DecodeSmarts(buffer, out.data));
  };
  auto reference = [&] { benchmark::DoNotOptimize(DecodeSmartsUnchecked(buffer.Data(), kBytes, out.data)); };
  Interleaved(state, "ByteBuffer ReadSmart vs unchecked loop", client, reference);
}
BENCHMARK(BM_ReadSmartInterleaved)->Iterations(kInterleavedRounds);

void BM_ReadRecordsInterleaved(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  Output<Record> out(buffer.Data(), kBytes / 7);
  const bool perRecord = state.range(0) != 0;
  auto client = [&] {
    buffer.SetPosition(0);
    benchmark::DoNotOptimize(perRecord ? DecodeRecords(buffer, out.data) : DecodeRecordsBuffer(buffer, out.data));
  };
  auto reference = [&] { benchmark::DoNotOptimize(DecodeRecordsUnchecked(buffer.Data(), kBytes, out.data)); };
  Interleaved(state,
              perRecord ? "ByteRecord mixed record, one check per record vs unchecked"
                        : "ByteBuffer mixed record, one check per read vs unchecked",
              client, reference);
}
BENCHMARK(BM_ReadRecordsInterleaved)->Arg(0)->Arg(1)->Iterations(kInterleavedRounds);

// A decode of all the names takes most of a millisecond, a block of them
// several: fewer rounds than the others.
void BM_ReadStringsInterleaved(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  uint64_t count = 0;
  FillNames(buffer, count);
  hlx::String text;
  auto client = [&] {
    buffer.SetPosition(0);
    benchmark::DoNotOptimize(DecodeNames(buffer, count, text));
  };
  auto reference = [&] { benchmark::DoNotOptimize(DecodeNamesUnchecked(buffer.Data(), count, text)); };
  Interleaved(state, "ByteBuffer ReadGameString vs strlen + same conversion", client, reference);
  if (buffer.Failed()) state.SkipWithError("buffer failed");
}
BENCHMARK(BM_ReadStringsInterleaved)->Iterations(400);

}  // namespace
