// Decode throughput of the world kinds (items, characters, locations) over
// files that tools/defgen writes from the opcode tables (every-opcode,
// edge and random streams), and the memory one decoded definition takes:
// the object itself and what its arrays and texts own, per kind.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/BenchTable.h"
#include "definitions/types/ContentProviders.h"
#include "tests/definitions/DefinitionsFixture.h"

namespace hlx {
namespace {

// Measures how fast generated definition streams decode and how many bytes one decoded definition
// holds. Streams() has the generator write its files on the first call, sorts their bytes by kind
// and keeps them for the process. Each benchmark builds a provider for its kind and hands it with
// that kind's streams to DecodeAll, which decodes all of them once per iteration. The first pass
// also sums Footprint, the overload for the kind adding up what Owned and Params report for its
// members.
struct Files {
  std::vector<std::string> characters, locations, items;
  bool ok = false;
};

const Files& Streams() {
  // Declared before the files because their initialiser asks it for its path. Both are function
  // statics, so generation happens once, on the first call.
  static test::ScratchFolder root;
  static Files files = [] {
    Files made;
    const std::string dir = root.Path() + "/streams";
    const Json::Value manifest = test::MakeWorldStreams(dir, 21);
    for (const Json::Value& entry : manifest) {
      std::ifstream in(dir + "/" + entry["file"].asString(), std::ios::binary);
      // The extra parentheses around the first iterator keep this from being parsed as a function
      // declaration.
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string kind = entry["kind"].asString();
      if (kind == "character") made.characters.push_back(bytes);
      if (kind == "location") made.locations.push_back(bytes);
      if (kind == "item") made.items.push_back(bytes);
    }
    made.ok = !made.items.empty();
    return made;
  }();
  return files;
}

// What the members of a definition own beyond the object.
template <typename T>
uint64_t Owned(const std::vector<T>& v) { return v.capacity() * sizeof(T); }
// An emptied text that still has capacity is counted, since it still holds its buffer. A capacity
// of 12 counts as 13 bytes, and an empty text of capacity 0 counts as nothing.
uint64_t Owned(const String& s) { return s.IsEmpty() && s.Capacity() == 0 ? 0 : s.Capacity() + 1; }
// The String objects lie inside the definition and are already in its sizeof, so just their
// buffers are added.
template <size_t N>
uint64_t Owned(const std::array<String, N>& texts) {
  uint64_t sum = 0;
  for (const String& s : texts) sum += Owned(s);
  return sum;
}
uint64_t Params(const Definition& d) { return d.Params() ? sizeof(ParamMap) + Owned(d.Params()->Entries()) : 0; }

// The object's own size is left out here, as DecodeAll adds sizeof(T) once. A new member that
// allocates has to be added to this sum by hand, or the figure silently stays too low.
uint64_t Footprint(const CharacterDefinition& d) {
  return Owned(d.optionTexts) + Owned(d.name) + Owned(d.values170) + Owned(d.valueList160) + Owned(d.iconIds) +
         Owned(d.iconSubIds) + Owned(d.modelIds) + Owned(d.secondModelIds) + Owned(d.modelOffsets) +
         Owned(d.recolourSource) + Owned(d.recolourDestination) + Owned(d.byteList42) + Owned(d.slotMapA) +
         Owned(d.retextureSource) + Owned(d.retextureDestination) + Owned(d.slotMapB) +
         (d.boundingBox ? sizeof(BoundingBox) : 0) + Owned(d.transformList) + Params(d);
}
uint64_t Footprint(const LocationDefinition& d) {
  // A list of lists owns two layers: the outer buffer with the inner vector objects, then each
  // inner buffer. Two inner lists with capacities 3 and 1 add four ids on top of the outer buffer.
  uint64_t models = Owned(d.modelIds);
  for (const auto& list : d.modelIds) models += Owned(list);
  return Owned(d.optionTexts) + Owned(d.name) + Owned(d.values190) + Owned(d.valueList160) + Owned(d.modelTypes) +
         models + Owned(d.recolourSource) + Owned(d.recolourDestination) + Owned(d.byteList42) + Owned(d.slotMapA) +
         Owned(d.retextureSource) + Owned(d.retextureDestination) + Owned(d.slotMapB) +
         (d.boundingBox ? sizeof(BoundingBox) : 0) + Owned(d.weightedIds) + Owned(d.transformList) +
         (d.attachment ? sizeof(LocationAttachment) + Owned(d.attachment->list79) : 0) + Params(d);
}
uint64_t Footprint(const ItemDefinition& d) {
  return Owned(d.optionTexts) + Owned(d.name) + Owned(d.secondName) + Owned(d.thirdText) + Owned(d.fourthText) +
         Owned(d.idListA) + Owned(d.idListB) + Owned(d.valueList) + Owned(d.countVariantIds) +
         Owned(d.countVariantCounts) + Owned(d.replaceFind1) + Owned(d.replaceWith1) + Owned(d.byteList) +
         Owned(d.slotMapA) + Owned(d.replaceFind2) + Owned(d.replaceWith2) + Owned(d.slotMapB) + Params(d);
}

// T must be the type the provider really makes, because the cast below is unchecked.
template <typename Provider, typename T>
void DecodeAll(benchmark::State& state, const std::vector<std::string>& files, Provider& provider, const char* what) {
  // The buffers are filled before the loop, so copying the streams is not timed.
  std::vector<ByteBuffer> buffers(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    buffers[i].Resize(files[i].size());
    std::memcpy(buffers[i].Data(), files[i].data(), files[i].size());
  }
  uint64_t owned = 0;
  uint64_t decoded = 0;
  for (auto _ : state) {
    for (ByteBuffer& buffer : buffers) {
      // The previous pass left the position where decoding stopped, so each decode starts by
      // rewinding.
      buffer.SetPosition(0);
      DefinitionRef<Definition> d = provider.MakeDefinition(1);
      if (IsDone(d->Decode(buffer))) d->PostDecode();
      // Sums the first pass alone: with 3 files, decodes 0, 1 and 2 are added and later ones skip
      // the walk. Dividing by the file count below therefore gives an average per definition.
      if (decoded < files.size()) owned += Footprint(static_cast<const T&>(*d));
      ++decoded;
      benchmark::DoNotOptimize(d.get());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(decoded));
  const double perDefinition = static_cast<double>(owned) / static_cast<double>(files.size());
  state.counters["object_bytes"] = static_cast<double>(sizeof(T));
  state.counters["owned_bytes"] = perDefinition;
  bench::RecordFigure(std::string("bytes per decoded ") + what + " (object + owned)", sizeof(T) + perDefinition,
                      "(none)", true);
}

void BM_DecodeItems(benchmark::State& state) {
  if (!Streams().ok) return state.SkipWithError("no streams");
  static const DefinitionKindKey key{10, 8};
  // DecodeAll asks the provider for nothing but MakeDefinition, and the bytes come from Streams().
  ItemDefinitionProvider provider(CachePolicy::kNone, nullptr, nullptr, &key, 0, true);
  DecodeAll<ItemDefinitionProvider, ItemDefinition>(state, Streams().items, provider, "item");
}

void BM_DecodeCharacters(benchmark::State& state) {
  if (!Streams().ok) return state.SkipWithError("no streams");
  static const DefinitionKindKey key{9, 7};
  CharacterDefinitionProvider provider(CachePolicy::kNone, nullptr, nullptr, &key, 0, true);
  DecodeAll<CharacterDefinitionProvider, CharacterDefinition>(state, Streams().characters, provider, "character");
}

void BM_DecodeLocations(benchmark::State& state) {
  if (!Streams().ok) return state.SkipWithError("no streams");
  static const DefinitionKindKey key{6, 8};
  LocationDefinitionProvider provider(CachePolicy::kNone, nullptr, nullptr, &key, 0, true);
  // LocationDefinition is named explicitly because no argument lets the compiler deduce T.
  DecodeAll<LocationDefinitionProvider, LocationDefinition>(state, Streams().locations, provider, "location");
}

BENCHMARK(BM_DecodeItems);
BENCHMARK(BM_DecodeCharacters);
BENCHMARK(BM_DecodeLocations);

}  // namespace
}  // namespace hlx
