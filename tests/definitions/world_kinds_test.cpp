// The decoders of the world kinds against tools/defgen's streams: each
// kind's every-opcode streams, the edge lists of the formats and random
// valid streams decode to exactly the fields the generator computed from
// the opcode tables; every cut of every stream is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "definitions/types/ContentProviders.h"
#include "definitions/types/GoalDefinition.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "tests/definitions/WorldKindsJson.h"

namespace hlx {
namespace {

// Runs generated streams for five definition kinds through their providers and compares the
// decoded fields, as JSON, with those in the generator's manifest. The streams are made once and
// shared by the tests; each manifest entry names a kind, a file, the expected fields and the
// opcodes used. One test decodes whole streams, the other checks that shortened ones fail. Kind
// names select both the provider and the JSON conversion, so the two selections must agree.
struct Streams {
  std::string dir;
  Json::Value manifest;
};

const Streams& GeneratedStreams() {
  // Static so that the folder outlives the call and later tests can still read the files; declared
  // before the streams because their initialiser uses its path.
  static test::ScratchFolder root;
  static Streams streams = [] {
    Streams made;
    const std::string dir = root.Path() + "/streams";
    made.manifest = test::MakeWorldStreams(dir, 11);
    // The folder name is set only on success, so an empty name is the failure signal that SetUp
    // checks.
    if (!made.manifest.isNull()) made.dir = dir;
    return made;
  }();
  return streams;
}

void Load(ByteBuffer& buffer, const std::string& bytes) {
  buffer.Reset();
  buffer.Resize(bytes.size());
  // A cut at 0 gives an empty string, and memcpy must not be given a null pointer even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(buffer.Data(), bytes.data(), bytes.size());
  buffer.SetPosition(0);
}

// One provider per kind, without a store: language 0, content flag set.
struct Providers {
  // The keys come before the providers because members are built in declaration order and the
  // providers receive the keys' addresses. A copy of this struct would have providers pointing at
  // the original's keys.
  DefinitionKindKey locationKey{6, 8};
  DefinitionKindKey characterKey{9, 7};
  DefinitionKindKey itemKey{10, 8};
  DefinitionKindKey effectKey{13, 8};
  DefinitionKindKey goalKey{85, 7};
  LocationDefinitionProvider locations{CachePolicy::kNone, nullptr, nullptr, &locationKey, 0, true};
  CharacterDefinitionProvider characters{CachePolicy::kNone, nullptr, nullptr, &characterKey, 0, true};
  ItemDefinitionProvider items{CachePolicy::kNone, nullptr, nullptr, &itemKey, 0, true};
  GraphicEffectProvider effects{CachePolicy::kNone, nullptr, nullptr, &effectKey, 0};
  GoalDefinitionProvider goals{CachePolicy::kNone, nullptr, nullptr, &goalKey, 0};

  DefinitionProvider* Of(const std::string& kind) {
    if (kind == "location") return &locations;
    if (kind == "character") return &characters;
    if (kind == "item") return &items;
    if (kind == "effect") return &effects;
    // Any name not matched above counts as a goal. Decoded falls through the same way, so a new
    // kind has to be added to both.
    return &goals;
  }
};

// The casts are unchecked: the definition must come from the provider that Of returns for the same
// name.
Json::Value Decoded(const std::string& kind, const Definition& d) {
  if (kind == "location") return test::ToJson(static_cast<const LocationDefinition&>(d));
  if (kind == "character") return test::ToJson(static_cast<const CharacterDefinition&>(d));
  if (kind == "item") return test::ToJson(static_cast<const ItemDefinition&>(d));
  if (kind == "effect") return test::ToJson(static_cast<const GraphicEffectDefinition&>(d));
  return test::ToJson(static_cast<const GoalDefinition&>(d));
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps line-end bytes untranslated. A file that cannot be opened reads as an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test framework builds a new fixture for each test, so the providers are not shared between
// tests, unlike the streams.
class WorldKinds : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(GeneratedStreams().dir.empty()) << "tools/defgen failed"; }
  Providers providers;
};

TEST_F(WorldKinds, EveryStreamDecodesToTheGeneratorsFields) {
  std::map<std::string, int> perKind;
  std::map<std::string, std::set<int>> opcodes;
  for (const Json::Value& entry : GeneratedStreams().manifest) {
    const std::string kind = entry["kind"].asString();
    const std::string where = kind + "/" + entry["name"].asString();
    const std::string bytes = ReadFile(GeneratedStreams().dir + "/" + entry["file"].asString());
    ByteBuffer buffer;
    Load(buffer, bytes);
    DefinitionRef<Definition> d = providers.Of(kind)->MakeDefinition(17);
    ASSERT_TRUE(d) << where;
    ASSERT_TRUE(IsDone(d->Decode(buffer))) << where;
    // Success alone does not prove that the payload sizes were right; the decoder must also stop
    // exactly at the end of the file.
    EXPECT_EQ(buffer.Position(), bytes.size()) << where;
    // The expected fields describe the definition after this step, so it has to run before the
    // comparison.
    d->PostDecode();
    std::string diff;
    test::JsonDiff(entry["fields"], Decoded(kind, *d), where, diff);
    EXPECT_EQ(diff, "") << where;
    ++perKind[kind];
    // Sets merge repeats across streams, leaving the distinct opcodes of each kind.
    for (const Json::Value& op : entry["opcodes"]) opcodes[kind].insert(op.asInt());
  }
  // Five kinds, each with its every-opcode, edge and random streams; the
  // opcode counts are those of the kinds' tables.
  EXPECT_EQ(perKind.size(), 5u);
  // These counts guard the coverage itself: if the generator stopped emitting an opcode, the field
  // comparisons could still pass.
  EXPECT_EQ(opcodes["character"].size(), 72u);
  EXPECT_EQ(opcodes["location"].size(), 99u);
  EXPECT_EQ(opcodes["item"].size(), 94u);  // the table's 92 and the unknown opcodes 9 and 250
  EXPECT_EQ(opcodes["effect"].size(), 16u);
  EXPECT_EQ(opcodes["goal"].size(), 33u);  // the table's 32 and the unknown opcode 40
}

TEST_F(WorldKinds, EveryCutOfEveryStreamIsRefused) {
  for (const Json::Value& entry : GeneratedStreams().manifest) {
    const std::string kind = entry["kind"].asString();
    const std::string bytes = ReadFile(GeneratedStreams().dir + "/" + entry["file"].asString());
    // Starts at no bytes and stops one short of the full stream, so losing just the last byte must
    // fail as well.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      ByteBuffer buffer;
      Load(buffer, bytes.substr(0, cut));
      // A new definition for each cut keeps fields left by one failed decode out of the next.
      DefinitionRef<Definition> d = providers.Of(kind)->MakeDefinition(1);
      ASSERT_TRUE(d);
      EXPECT_TRUE(IsFailed(d->Decode(buffer))) << kind << "/" << entry["name"].asString() << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace hlx
