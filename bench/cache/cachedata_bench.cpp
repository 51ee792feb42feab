// Cache data: container decoding beside the bare library call on the same
// bytes (the container's share should stay within 10 percent), index
// decoding for 100k groups, file-position and name lookups, and the
// decoded-group cache hit.
//
//   build/.../bench/cache_bench --benchmark_filter=Container
// Compare each Container/<type>/<size> with Bare/<type>/<size>: bytes_per_second
// is the decompressed output.
#include <benchmark/benchmark.h>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "bench/common/BenchTable.h"
#include "cache/CacheContainer.h"
#include "core/memory/AllocatorStack.h"
#include "cache/DecodedGroupCache.h"
#include "cache/ReferenceTable.h"

extern "C" {
#include <lzma/LzmaDec.h>
}

namespace hlx {
namespace {

// Text-like bytes that compress about 3:1.
std::vector<uint8_t> SampleData(size_t size) {
  static const char* words[] = {"sword ", "shield ", "goblin ", "quest ", "rune ", "dragon ", "gold ",
                                "castle ", "armour ", "potion ", "village ", "bank "};
  // Seeding with the size makes the bytes a pure function of it, so BM_Container and BM_Bare
  // decode identical data for equal arguments.
  std::mt19937 random(static_cast<uint32_t>(size));
  std::vector<uint8_t> data;
  // The last round can overshoot by at most 8 bytes (an 8-character word plus one random byte,
  // begun at size - 1), so 16 spare bytes rule out a reallocation. The final resize trims the
  // overshoot.
  data.reserve(size + 16);
  while (data.size() < size) {
    const char* word = words[random() % 12];
    data.insert(data.end(), word, word + std::strlen(word));
    if (random() % 7 == 0) data.push_back(static_cast<uint8_t>(random()));
  }
  data.resize(size);
  return data;
}

// Big-endian, the byte order of the integers in both containers and index payloads: 0x01020304 is
// appended as 01 02 03 04.
void PutUInt32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
}

std::vector<uint8_t> CompressGzip(const std::vector<uint8_t>& data) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);  // 31: a gzip member
  // A single deflate call with Z_FINISH must emit the whole member, so the buffer is sized for the
  // worst case up front.
  std::vector<uint8_t> out(deflateBound(&stream, data.size()) + 32);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::vector<uint8_t> CompressBzip2(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(data.size() + data.size() / 100 + 700);
  // Goes in as the capacity of the buffer and comes back as the compressed length, which the
  // resize then uses.
  unsigned int length = static_cast<unsigned int>(out.size());
  BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length,
                           const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                           static_cast<unsigned int>(data.size()), 9, 0, 0);
  out.resize(length);
  return out;
}

std::vector<uint8_t> CompressLzma(const std::vector<uint8_t>& data) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  // Picks the smallest power of two from 4096 up that covers the data, capped at 64 MiB: 1 KiB of
  // data keeps 4096, 5000 bytes give 8192, 8 MiB give 8 MiB.
  uint32_t dictionary = 4096;
  while (dictionary < data.size() && dictionary < (64u << 20)) dictionary <<= 1;
  options.dict_size = dictionary;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> out(5 + data.size() + data.size() / 2 + 1024);
  uint32_t propsSize = 0;
  lzma_properties_size(&propsSize, &filters[0]);
  lzma_properties_encode(&filters[0], out.data());
  // The raw encoder appends at this offset and moves it forward. Starting at 5 keeps the property
  // bytes just written in front of the stream, and afterwards it is the total payload length.
  size_t position = 5;
  lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &position, out.size());
  out.resize(position);
  return out;
}

// Layout: one type byte, the payload length, the decompressed length for compressed types only,
// then the payload. The header is thus 5 bytes for uncompressed data (1024 bytes make a container
// of 1029) and 9 otherwise. For LZMA the payload length includes the 5 property bytes. BareDecode
// relies on these offsets.
std::vector<uint8_t> Container(uint8_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> payload;
  switch (type) {
    case kCompressionNone:
      payload = data;
      break;
    case kCompressionBzip2:
      payload = CompressBzip2(data);
      break;
    case kCompressionGzip:
      payload = CompressGzip(data);
      break;
    default:
      payload = CompressLzma(data);
      break;
  }
  std::vector<uint8_t> out = {type};
  PutUInt32(out, static_cast<uint32_t>(payload.size()));
  if (type != kCompressionNone) PutUInt32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The SDK passes its allocator object as the first argument; these functions keep no state, so it
// is ignored.
void* SdkAlloc(void*, size_t size) { return std::malloc(size); }
void SdkFree(void*, void* address) { std::free(address); }
ISzAlloc gSdkAllocator = {&SdkAlloc, &SdkFree};

// The bare library call on the same payload into a preallocated output.
// Bytes a vector leaves uninitialised, as the container decoder leaves its
// output: neither side pays for a zero-fill the other does not do.
template <class T>
struct DefaultInit : std::allocator<T> {
  // Without this, library versions whose std::allocator still declares rebind would hand the
  // vector a plain std::allocator, and the zero-fill would return.
  template <class U>
  struct rebind {
    using other = DefaultInit<U>;
  };
  DefaultInit() = default;
  template <class U>
  DefaultInit(const DefaultInit<U>&) {}
  // Chosen when the vector is built from a count alone. Writing U without parentheses
  // default-initialises it, which leaves a uint8_t indeterminate; U() would clear it.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  // Construction from arguments, such as copying an element, still initialises as usual.
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using RawBytes = std::vector<uint8_t, DefaultInit<uint8_t>>;

// The caller sizes out to the exact decompressed length, since the length field in the header is
// not read here. The container must hold at least 9 bytes, because the payload pointer and length
// assume the compressed header; the uncompressed case ignores both and copies from offset 5.
bool BareDecode(uint8_t type, const std::vector<uint8_t>& container, RawBytes& out) {
  const uint8_t* payload = container.data() + 9;
  const size_t length = container.size() - 9;
  switch (type) {
    case kCompressionNone:
      std::memcpy(out.data(), container.data() + 5, out.size());
      return true;
    case kCompressionBzip2: {
      unsigned int produced = static_cast<unsigned int>(out.size());
      return BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &produced,
                                        const_cast<char*>(reinterpret_cast<const char*>(payload)),
                                        static_cast<unsigned int>(length), 0, 0) == BZ_OK;
    }
    case kCompressionGzip: {
      z_stream stream{};
      // Negative window bits select raw deflate, so zlib parses no gzip header and checks no CRC.
      // The fixed 10-byte header is skipped by hand and the 8-byte trailer left out: a 500-byte
      // payload passes 482 bytes. This holds only while CompressGzip writes no optional header
      // fields such as a file name.
      inflateInit2(&stream, -15);
      stream.next_in = const_cast<Bytef*>(payload + 10);
      stream.avail_in = static_cast<uInt>(length - 18);
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      const int result = inflate(&stream, Z_FINISH);
      inflateEnd(&stream);
      return result == Z_STREAM_END;
    }
    default: {
      SizeT produced = out.size();
      // The first 5 payload bytes are the properties, passed separately below, so they are not
      // part of the stream length. LZMA_FINISH_ANY accepts a stop once the output is full, whether
      // or not an end marker follows.
      SizeT consumed = length - 5;
      ELzmaStatus status;
      return LzmaDecode(out.data(), &produced, payload + 5, &consumed, payload, 5, LZMA_FINISH_ANY, &status,
                        &gSdkAllocator) == SZ_OK;
    }
  }
}

// Indexed by the container type, so the order has to follow the numeric values of the compression
// constants.
const char* const kTypeNames[] = {"none", "bzip2", "gzip", "lzma"};

void BM_Container(benchmark::State& state) {
  const uint8_t type = static_cast<uint8_t>(state.range(0));
  const std::vector<uint8_t> data = SampleData(static_cast<size_t>(state.range(1)));
  const std::vector<uint8_t> bytes = Container(type, data);
  ByteBuffer container;
  container.Resize(bytes.size());
  std::memcpy(container.Data(), bytes.data(), bytes.size());
  ByteBuffer output;
  for (auto _ : state) {
    // Preset to failure, so a decode that never writes the flag is reported too.
    uint8_t failed = 1;
    DecompressContainer(output, container, failed);
    if (failed) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(output.Data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
  state.SetLabel(kTypeNames[type]);
}

void BM_Bare(benchmark::State& state) {
  const uint8_t type = static_cast<uint8_t>(state.range(0));
  const std::vector<uint8_t> data = SampleData(static_cast<size_t>(state.range(1)));
  const std::vector<uint8_t> bytes = Container(type, data);
  for (auto _ : state) {
    // The container decoder allocates its output each time, uncleared; so does this.
    RawBytes out(data.size());
    if (!BareDecode(type, bytes, out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
  state.SetLabel(kTypeNames[type]);
}

// Both benchmarks take their arguments from here, which gives every container row a bare row with
// the same type and size.
void ContainerSizes(benchmark::internal::Benchmark* bench) {
  for (int type = 0; type < 4; ++type) {
    for (int64_t size : {int64_t{1} << 10, int64_t{64} << 10, int64_t{8} << 20}) bench->Args({type, size});
  }
}
BENCHMARK(BM_Container)->Apply(ContainerSizes);
BENCHMARK(BM_Bare)->Apply(ContainerSizes);

// Runs during static initialisation, before main. The names built must match the registered ones
// exactly, for example BM_Container/2/65536, so the types and sizes here have to change together
// with ContainerSizes.
const bool kVerdictRows = [] {
  for (int type = 0; type < 4; ++type) {
    for (int64_t size : {int64_t{1} << 10, int64_t{64} << 10, int64_t{8} << 20}) {
      char what[96], client[64], reference[64];
      std::snprintf(what, sizeof what, "Container decode %s %lld B vs the bare library call", kTypeNames[type],
                    static_cast<long long>(size));
      std::snprintf(client, sizeof client, "BM_Container/%d/%lld", type, static_cast<long long>(size));
      std::snprintf(reference, sizeof reference, "BM_Bare/%d/%lld", type, static_cast<long long>(size));
      hlx::bench::Compare({what, client, reference, 0.0});
    }
  }
  return true;
}();

// An index of `groups` groups with names, digests and sizes; every tenth
// group skips an id and every seventh has a gap in its file ids.
std::vector<uint8_t> IndexPayload(uint32_t groups) {
  std::vector<uint8_t> out = {7};
  PutUInt32(out, 1);
  out.push_back(kTableNames | kTableDigests | kTableSizes);
  // Variable-length integer: values below 0x8000 take two bytes, larger ones four with the top bit
  // set as the marker. 4 becomes 00 04, and 100000 becomes 80 01 86 A0.
  auto smart = [&out](uint32_t value) {
    if (value < 0x8000) {
      out.push_back(static_cast<uint8_t>(value >> 8));
      out.push_back(static_cast<uint8_t>(value));
    } else {
      PutUInt32(out, value | 0x80000000u);
    }
  };
  smart(groups);
  // Ids are written as steps from the previous one. A step of 2 at every tenth group leaves a
  // hole: group 9 has id 9, group 10 has id 11, and the last of 100000 groups has id 109998.
  for (uint32_t i = 0; i < groups; ++i) smart(i == 0 ? 0 : (i % 10 == 0 ? 2 : 1));
  // The product wraps modulo 2^32, and as the multiplier is odd, distinct groups get distinct
  // hashes. BM_NameLookup repeats this formula to ask for names that exist.
  for (uint32_t i = 0; i < groups; ++i) PutUInt32(out, i * 2654435761u);  // name hashes
  for (uint32_t i = 0; i < groups; ++i) PutUInt32(out, i);                // CRCs
  for (uint32_t i = 0; i < groups; ++i) out.insert(out.end(), 64, static_cast<uint8_t>(i));
  for (uint32_t i = 0; i < groups; ++i) {
    PutUInt32(out, 1000);
    PutUInt32(out, 2000);
  }
  for (uint32_t i = 0; i < groups; ++i) PutUInt32(out, i);  // versions
  for (uint32_t i = 0; i < groups; ++i) smart(4);           // file counts
  for (uint32_t i = 0; i < groups; ++i) {
    // File ids are steps as well: 0, 1, 3, 1 add up to 0, 1, 4, 5, so id 5 occurs only in groups
    // with a gap.
    const bool gap = i % 7 == 0;
    smart(0);
    smart(1);
    smart(gap ? 3 : 1);  // files 0, 1, 4, 5 or 0, 1, 2, 3
    smart(1);
  }
  return out;
}

void BM_ReferenceTableDecode(benchmark::State& state) {
  const std::vector<uint8_t> bytes = IndexPayload(static_cast<uint32_t>(state.range(0)));
  ByteBuffer payload;
  payload.Resize(bytes.size());
  std::memcpy(payload.Data(), bytes.data(), bytes.size());
  for (auto _ : state) {
    // A fresh table each time, so the figure includes building and destroying it as well as
    // decoding.
    ReferenceTable table;
    if (!table.Load(payload, 0, nullptr, nullptr)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(table.Versions.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReferenceTableDecode)->Arg(100000)->Unit(benchmark::kMillisecond);

// Built on the first call and shared by both lookup benchmarks, so repeated runs of a benchmark do
// not decode the index again. The reference is not const because BM_NameLookup has the table build
// its name index.
ReferenceTable& LookupTable() {
  static ReferenceTable table = [] {
    ReferenceTable t;
    const std::vector<uint8_t> bytes = IndexPayload(100000);
    ByteBuffer payload;
    payload.Resize(bytes.size());
    std::memcpy(payload.Data(), bytes.data(), bytes.size());
    t.Load(payload, 0, nullptr, nullptr);
    return t;
  }();
  return table;
}

void BM_FileIndex(benchmark::State& state) {
  const ReferenceTable& table = LookupTable();
  uint32_t group = 0;
  for (auto _ : state) {
    group = (group + 7) % table.MaxGroupId;
    benchmark::DoNotOptimize(table.FileIndex(group, 5));
  }
}
BENCHMARK(BM_FileIndex);

void BM_NameLookup(benchmark::State& state) {
  ReferenceTable& table = LookupTable();
  uint32_t group = 0;
  table.FindGroupByNameHash(0, group);  // the name index is built once, outside the timing
  uint32_t i = 0;
  for (auto _ : state) {
    // The bound must equal the group count in LookupTable so that every hash asked for was
    // written. 13 shares no factor with 100000, so all groups are visited before one repeats.
    i = (i + 13) % 100000;
    benchmark::DoNotOptimize(&table.FindGroupByNameHash(i * 2654435761u, group));
  }
}
BENCHMARK(BM_NameLookup);

// A hit on a one-file group: a lookup and a shared buffer, no allocation.
void BM_DecodedGroupCacheHit(benchmark::State& state) {
  auto cache = std::make_unique<DecodedGroupCache>();
  ReferenceTable table;
  table.MakeDescriptor(5, 6, nullptr);
  for (int32_t g = 0; g < 4000; ++g) cache->Insert(3, g, 6, 5, MakeSharedByteArray(256));
  SharedByteArray out;
  int32_t g = 0;
  for (auto _ : state) {
    // 17 shares no factor with 4000, so the walk covers every inserted group before returning to
    // one, and never leaves the inserted range.
    g = (g + 17) % 4000;
    if (!IsDone(cache->ExtractFile(out, 3, g, 0, table, false))) state.SkipWithError("miss");
  }
  // Then 1000 more hits with every request of the general allocator counted.
  struct Counting : MemoryAllocator {
    void* AllocateBytes(uint64_t size, uint32_t, uint32_t) override {
      ++count;
      return std::malloc(size);
    }
    void* AllocateBytesAligned(uint64_t size, uint32_t, uint64_t alignment, uint32_t) override {
      ++count;
      // aligned_alloc is given a size rounded up to a multiple of the alignment: 100 bytes at 64
      // become 128. Both branches return C heap memory, so plain free serves both release methods.
      return alignment <= 16 ? std::malloc(size) : aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    void FreeBytes(void* address, uint32_t) override { std::free(address); }
    void FreeBytesAligned(void* address, uint32_t) override { std::free(address); }
    uint64_t count = 0;
  } counting;
  AllocatorStack* context = AllocatorStack::Current();
  // Without an allocator stack, or if the push is refused, the timing above still stands and no
  // allocation figure is recorded.
  if (context == nullptr || !context->PushAllocator(&counting)) return;
  for (int i = 0; i < 1000; ++i) {
    g = (g + 17) % 4000;
    cache->ExtractFile(out, 3, g, 0, table, false);
  }
  // The stack holds a pointer to a local object, so it has to be popped before this function
  // returns.
  context->PopAllocator();
  state.counters["allocations_per_hit"] = static_cast<double>(counting.count) / 1000.0;
  hlx::bench::RecordFigure("Decoded-group cache hit: allocations per hit", static_cast<double>(counting.count) / 1000.0,
                           "0", counting.count == 0);
}
BENCHMARK(BM_DecodedGroupCacheHit);

}  // namespace
}  // namespace hlx
