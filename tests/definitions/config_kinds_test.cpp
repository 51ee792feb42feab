// The decoders of the configuration kinds against tools/defgen's streams:
// for each kind, streams that use every opcode, random valid streams and the
// formats' edge cases, each with the fields the decoder must give
// (tools/defgen/kinds.py writes them from the opcode tables). Every proper
// prefix of a valid stream must fail.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "definitions/bulk/DefinitionPool.h"
#include "definitions/types/AnimationDefinition.h"
#include "definitions/types/AnimationSetDefinition.h"
#include "definitions/types/BodyKitDefinition.h"
#include "definitions/types/DataTableDefinition.h"
#include "definitions/types/GroundDefinitions.h"
#include "definitions/types/KeyValueTableDefinition.h"
#include "definitions/types/MapElementDefinition.h"
#include "definitions/types/OverheadDefinitions.h"
#include "definitions/types/SmallDefinitions.h"
#include "definitions/types/TaskDefinition.h"
#include "definitions/types/VariableDefinitions.h"
#include "tests/cache/vs5_fixture.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

// The J overloads turn one decoded field into JSON, so that Same can compare it with the manifest.
// The static type of the field picks the overload, so a field of a new type needs an overload of
// its own.
Json::Value J(int32_t v) { return Json::Value(v); }
// Widened to 64 bits without sign, so a value with its top bit set stays positive: 0xFFFFFFFF
// comes out as 4294967295 and not as -1.
Json::Value J(uint32_t v) { return Json::Value(static_cast<Json::UInt64>(v)); }
Json::Value J(uint16_t v) { return Json::Value(static_cast<int32_t>(v)); }
Json::Value J(uint8_t v) { return Json::Value(static_cast<int32_t>(v)); }
Json::Value J(int64_t v) { return Json::Value(static_cast<Json::Int64>(v)); }
Json::Value J(bool v) { return Json::Value(v); }
// Widening to double is exact and keeps the rounding of the float: 0.1f becomes about
// 0.1000000015. The tolerance in Same absorbs that difference from the manifest's 0.1.
Json::Value J(float v) { return Json::Value(static_cast<double>(v)); }
Json::Value J(const String& v) { return Json::Value(std::string(v.View())); }
// A value type is compared by its id, and a null pointer gives -1. Without this overload a pointer
// would convert to bool and pick J(bool), which would hide which type it is.
Json::Value J(const ValueType* type) { return Json::Value(type != nullptr ? static_cast<int32_t>(type->Id) : -1); }
// The order is level, y, x, and the manifest has to list coordinates the same way: level 1, x 3, y
// 20 gives [1, 20, 3].
Json::Value J(const Coord::Unpacked& c) {
  Json::Value out(Json::arrayValue);
  out.append(c.level);
  out.append(c.y);
  out.append(c.x);
  return out;
}
// Tries the three kinds of content in turn and writes the bare value without its type, so an
// int32_t 5 and an int64_t 5 give the same JSON. A value that holds none of the three gives null.
Json::Value J(const TypedValue& v) {
  if (const auto* i = v.Get<int32_t>()) return J(*i);
  if (const auto* l = v.Get<int64_t>()) return J(*l);
  if (const auto* s = v.GetString()) return J(*s);
  return Json::Value();
}
// Declared ahead of its body because the struct overloads below build their arrays through it,
// while the body in turn needs those overloads.
template <typename T>
Json::Value J(const std::vector<T>& list);
// Small structs become plain arrays in a fixed member order, so the manifest identifies their
// members by position. A threshold with id 4, b 1 and c 9 is [4, 1, 9].
Json::Value J(const TaskDefinition::Threshold& t) { return J(std::vector<int32_t>{t.id, t.b, t.c}); }
Json::Value J(const TaskDefinition::StatRequirement& r) { return J(std::vector<int32_t>{r.stat, r.minimum}); }
// A mixed array: the three numbers first, then the text as the fourth element.
Json::Value J(const TaskDefinition::Record& r) {
  Json::Value out = J(std::vector<int32_t>{r.a, r.b, r.c});
  out.append(J(r.text));
  return out;
}
Json::Value J(const MapElementPolygon::Point& p) { return J(std::vector<int32_t>{p.x, p.y}); }
// The body has to stay below the other J overloads. The call on an element finds overloads
// declared before this point, and argument-dependent lookup does not reach into this unnamed
// namespace for later ones. A new element type therefore needs its overload above. Nested vectors
// recurse through this same template, and an empty vector gives an empty array instead of null.
template <typename T>
Json::Value J(const std::vector<T>& list) {
  Json::Value out(Json::arrayValue);
  for (const T& v : list) out.append(J(v));
  return out;
}

// Relies on the local names out and d in the describers below. The member's own name becomes the
// JSON key, so renaming a member also changes the key that the manifest's fields are looked up by.
#define F(name) out[#name] = J(d.name)

using Describer = std::function<Json::Value(Definition&)>;

// Gives each definition type a creation function with one common signature, so the table can hold
// them as plain function pointers. The result is already a reference to the base class, which is
// all the tests handle.
template <typename T>
struct Kind {
  static DefinitionRef<Definition> Make() { return DefinitionRef<Definition>(MakePooledDefinition<T>(nullptr, 1)); }
};

// One row of the table: how to create an empty definition and how to turn a decoded one into JSON.
// Both halves must name the same type, because describe casts the base reference down with
// static_cast, which checks nothing at run time.
struct KindEntry {
  DefinitionRef<Definition> (*make)();
  Describer describe;
};

// Flattens a map element's polygon into one JSON object. The casts make colours compare as signed
// 32-bit values, so the bits 0xFFFFFFFF read as -1 and the manifest has to use the signed form
// too.
Json::Value DescribePolygon(const MapElementPolygon& p) {
  Json::Value out;
  out["points"] = J(p.points);
  out["fillColour"] = J(static_cast<int32_t>(p.fillColour));
  // A plain array of three values, copied into a vector through its begin and end pointers so that
  // the list overload can take it.
  out["values23"] = J(std::vector<int32_t>(p.values23, p.values23 + 3));
  std::vector<int32_t> colours(p.colours.begin(), p.colours.end());
  out["colours"] = J(colours);
  out["pointValues"] = J(p.pointValues);
  out["triangles"] = J(p.triangles);
  // The bounds are the minimum corner followed by the maximum corner, x before y: a polygon from
  // (1, 2) to (8, 9) gives [1, 2, 8, 9].
  out["bounds"] = J(std::vector<int32_t>{p.minX, p.minY, p.maxX, p.maxY});
  return out;
}

// The table from the generator's kind names to decoders, built on the first call and then shared
// by both tests. The keys must match the names in the stream file exactly, since the tests look a
// kind up by that name. A new kind in the generator needs a row here, or the first test fails on
// the count.
const std::map<std::string, KindEntry>& Kinds() {
  static const std::map<std::string, KindEntry> kinds = {
      {"flag_set", {&Kind<FlagSetDefinition>::Make, [](Definition& base) {
                      auto& d = static_cast<FlagSetDefinition&>(base);
                      Json::Value out;
                      F(flags);
                      F(hasFlags);
                      out["flag_count"] = static_cast<int32_t>(d.flags.size());
                      // Samples single flags so that a case can check them without listing the
                      // whole table. All three are read only when the table has more than 300
                      // entries, which keeps index 300 in range; with a shorter table even 5 and 6
                      // give -1.
                      for (int32_t i : {5, 6, 300}) {
                        out["flag_" + std::to_string(i)] = d.flags.size() > 300 ? d.flags[i] : -1;
                      }
                      return out;
                    }}},
      {"sprite_ref", {&Kind<SpriteRefDefinition>::Make, [](Definition& base) {
                        auto& d = static_cast<SpriteRefDefinition&>(base);
                        Json::Value out;
                        F(spriteId);
                        F(value2);
                        F(flag3);
                        F(flag5);
                        return out;
                      }}},
      {"item_container", {&Kind<ItemContainerDefinition>::Make, [](Definition& base) {
                            auto& d = static_cast<ItemContainerDefinition&>(base);
                            Json::Value out;
                            F(capacity);
                            F(count);
                            // Made an object before the loop so that an empty map gives {} and not
                            // null. JSON object keys are strings, hence the conversion of each
                            // key.
                            out["valueMap"] = Json::Value(Json::objectValue);
                            for (auto [k, v] : d.valueMap) out["valueMap"][std::to_string(k)] = v;
                            return out;
                          }}},
      {"param", {&Kind<ParamDefinition>::Make, [](Definition& base) {
                   auto& d = static_cast<ParamDefinition&>(base);
                   Json::Value out;
                   F(valueType);
                   F(defaultInt);
                   F(defaultString);
                   F(flag4);
                   return out;
                 }}},
      {"compact_record", {&Kind<CompactRecordDefinition>::Make, [](Definition& base) {
                            auto& d = static_cast<CompactRecordDefinition&>(base);
                            Json::Value out;
                            F(value1);
                            F(value2);
                            F(value3);
                            F(value4);
                            return out;
                          }}},
      {"cursor", {&Kind<CursorDefinition>::Make, [](Definition& base) {
                    auto& d = static_cast<CursorDefinition&>(base);
                    Json::Value out;
                    F(image);
                    F(hotspotX);
                    F(hotspotY);
                    return out;
                  }}},
      {"variable", {&Kind<VariableDefinition>::Make, [](Definition& base) {
                      auto& d = static_cast<VariableDefinition&>(base);
                      Json::Value out;
                      F(valueType);
                      // These two settings are compared by their ordinal, not by name. The ordinal
                      // is read through the member, so both must be set by the time the describer
                      // runs, even when the stream did not mention them.
                      out["lifetime"] = d.lifetime->ordinal;
                      out["setting5"] = d.setting5->ordinal;
                      F(value110);
                      F(flag7);
                      return out;
                    }}},
      {"var_bit", {&Kind<VarBitDefinition>::Make, [](Definition& base) {
                     auto& d = static_cast<VarBitDefinition&>(base);
                     Json::Value out;
                     F(lowBit);
                     F(highBit);
                     // Only whether there is a variable goes into the JSON, not which one it is.
                     out["hasVariable"] = static_cast<bool>(d.variable);
                     return out;
                   }}},
      {"body_kit", {&Kind<BodyKitDefinition>::Make, [](Definition& base) {
                      auto& d = static_cast<BodyKitDefinition&>(base);
                      Json::Value out;
                      F(bodyPart);
                      F(models);
                      F(headModels);
                      F(recolourFrom);
                      F(recolourTo);
                      F(recolourSlots);
                      F(retextureFrom);
                      F(retextureTo);
                      F(retextureSlots);
                      F(flagged);
                      return out;
                    }}},
      {"ground_underlay", {&Kind<GroundUnderlayDefinition>::Make, [](Definition& base) {
                             auto& d = static_cast<GroundUnderlayDefinition&>(base);
                             Json::Value out;
                             F(colour);
                             F(texture);
                             F(textureScale);
                             F(flag4);
                             F(fixedFlag);
                             return out;
                           }}},
      {"ground_overlay", {&Kind<GroundOverlayDefinition>::Make, [](Definition& base) {
                            auto& d = static_cast<GroundOverlayDefinition&>(base);
                            Json::Value out;
                            // Colours stay raw here; the expected palette indices are turned
                            // into colours by the comparison.
                            out["colour"] = J(d.colour);
                            out["secondaryColour"] = J(d.secondaryColour);
                            F(texture);
                            F(textureScale);
                            F(option11);
                            F(flag12);
                            F(flag10);
                            F(fixedFlag);
                            F(rawColour13);
                            F(scaled14);
                            F(option16);
                            F(value20);
                            F(flag21);
                            F(value22);
                            return out;
                          }}},
      {"overhead_mark", {&Kind<OverheadMarkDefinition>::Make, [](Definition& base) {
                           auto& d = static_cast<OverheadMarkDefinition&>(base);
                           Json::Value out;
                           F(hasTextColour);
                           F(font);
                           F(textColour);
                           F(duration);
                           F(sprite3);
                           F(sprite4);
                           F(sprite5);
                           F(sprite6);
                           F(offset7);
                           F(offset10);
                           F(timing);
                           F(textFormat);
                           F(replaceMode);
                           F(offset13);
                           F(offset16a);
                           F(offset16b);
                           F(transforms);
                           F(transformSelectorA);
                           F(transformSelectorB);
                           F(value19);
                           F(value20);
                           return out;
                         }}},
      {"overhead_bar", {&Kind<OverheadBarDefinition>::Make, [](Definition& base) {
                          auto& d = static_cast<OverheadBarDefinition&>(base);
                          Json::Value out;
                          F(sortKey);
                          F(option3);
                          F(timing);
                          F(flagOne);
                          F(duration);
                          F(sprite7);
                          F(sprite8);
                          F(sprite9);
                          F(sprite10);
                          F(sprite12);
                          F(sprite13);
                          return out;
                        }}},
      {"animation_set", {&Kind<AnimationSetDefinition>::Make, [](Definition& base) {
                           auto& d = static_cast<AnimationSetDefinition&>(base);
                           Json::Value out;
                           F(animation1);
                           F(animation1b);
                           F(idleAnimations);
                           F(idleWeights);
                           F(idleExtras);
                           F(idleWeightTotal);
                           F(scaled26a);
                           F(scaled26b);
                           F(scaled54a);
                           F(scaled54b);
                           F(value45);
                           F(enabled);
                           F(animation2);
                           F(animation3);
                           F(animation4);
                           F(animation5);
                           F(animation6);
                           F(animation7);
                           F(animation8);
                           F(animation9);
                           F(animation38);
                           F(animation39);
                           F(animation40);
                           F(animation41);
                           F(animation42);
                           F(animation43);
                           F(animation44);
                           F(animation46);
                           F(animation47);
                           F(animation48);
                           F(animation49);
                           F(animation50);
                           F(animation51);
                           return out;
                         }}},
      {"animation", {&Kind<AnimationDefinition>::Make, [](Definition& base) {
                       auto& d = static_cast<AnimationDefinition&>(base);
                       Json::Value out;
                       F(frameIds);
                       F(secondFrameIds);
                       F(frameDurations);
                       F(value25);
                       F(value2);
                       F(value5);
                       F(value6);
                       F(value7);
                       F(value8);
                       F(totalDuration);
                       F(mode9);
                       F(mode10);
                       F(value11);
                       // The extras are optional. Without them none of the three keys below is
                       // written, and reading a missing key from the const result gives null,
                       // which matches only an expected null.
                       if (d.frameExtras) {
                         const AnimationFrameExtras& e = *d.frameExtras;
                         Json::Value extras;
                         extras["frameLists"] = J(e.frameLists);
                         extras["frameBytes"] = J(e.frameBytes);
                         extras["framePairA"] = J(e.framePairA);
                         extras["framePairB"] = J(e.framePairB);
                         extras["value22"] = e.value22;
                         out["extras"] = extras;
                         // Repeated as keys of their own because objects are compared whole: a
                         // case that names extras must list all five members, while one that names
                         // extras_frameLists checks just that list.
                         out["extras_frameLists"] = extras["frameLists"];
                         out["extras_frameBytes"] = extras["frameBytes"];
                       }
                       return out;
                     }}},
      {"task", {&Kind<TaskDefinition>::Make, [](Definition& base) {
                  auto& d = static_cast<TaskDefinition&>(base);
                  Json::Value out;
                  F(text1);
                  F(text2);
                  F(variableThresholds);
                  F(varBitThresholds);
                  F(value5);
                  F(value6);
                  F(value7);
                  F(flag8);
                  F(points);
                  F(coordinates);
                  F(coordinate);
                  F(valueList13);
                  F(statRequirements);
                  F(value15);
                  F(records18);
                  F(records19);
                  F(value17);
                  return out;
                }}},
      {"map_element", {&Kind<MapElementDefinition>::Make, [](Definition& base) {
                         auto& d = static_cast<MapElementDefinition&>(base);
                         Json::Value out;
                         F(value1);
                         F(value2);
                         F(label);
                         out["colour1"] = J(static_cast<int32_t>(d.colour1));
                         out["colour2"] = J(static_cast<int32_t>(d.colour2));
                         out["colour3"] = J(static_cast<int32_t>(d.colour3));
                         out["colour4"] = J(static_cast<int32_t>(d.colour4));
                         F(labelClass);
                         F(shown);
                         F(flag2);
                         F(flag3);
                         F(optionTexts);
                         F(name);
                         F(value18);
                         F(condition1Minimum);
                         F(condition1Maximum);
                         F(condition1VarBit);
                         F(condition1Variable);
                         F(condition2Minimum);
                         F(condition2Maximum);
                         F(condition2VarBit);
                         F(condition2Variable);
                         F(valueSelection);
                         F(offsetX);
                         F(offsetY);
                         F(flag16);
                         F(category);
                         F(value25);
                         F(value28);
                         F(value29);
                         F(value30);
                         // An element without a polygon writes an explicit null here, and the
                         // three derived keys below are then left out.
                         out["polygon"] = d.polygon ? DescribePolygon(*d.polygon) : Json::Value();
                         if (d.polygon) {
                           out["polygon_pointCount"] = static_cast<int32_t>(d.polygon->points.size());
                           // The triangle list is flat, with three entries to a triangle, so nine
                           // entries count as 3 triangles. These counts and the bounds let a case
                           // check the shape without spelling out the whole polygon.
                           out["polygon_triangleCount"] = static_cast<int32_t>(d.polygon->triangles.size() / 3);
                           out["polygon_bounds"] = out["polygon"]["bounds"];
                         }
                         return out;
                       }}},
      {"key_value_table", {&Kind<KeyValueTableDefinition>::Make, [](Definition& base) {
                             auto& d = static_cast<KeyValueTableDefinition&>(base);
                             Json::Value out;
                             F(keyType);
                             F(valueType);
                             F(defaultInt);
                             F(defaultString);
                             out["entriesByKey"] = Json::Value(Json::objectValue);
                             // Integer keys become strings, as JSON objects need: key -2 is stored
                             // under "-2". The object is created first so that a table without
                             // entries gives {}.
                             for (const auto& [k, v] : d.entriesByKey) out["entriesByKey"][std::to_string(k)] = J(v);
                             F(entriesByIndex);
                             F(entryCount);
                             // Exercises Find itself next to the raw containers above. A key that
                             // is not found is written as null, so the manifest can state that a
                             // lookup must miss, and the returned reference is used only when
                             // found is set.
                             for (int32_t key : {0, 1, 7, 9, 10}) {
                               bool found = false;
                               const TypedValue& v = d.Find(key, found);
                               out["find_" + std::to_string(key)] = found ? J(v) : Json::Value();
                             }
                             return out;
                           }}},
      {"data_table", {&Kind<DataTableDefinition>::Make, [](Definition& base) {
                        auto& d = static_cast<DataTableDefinition&>(base);
                        Json::Value out;
                        F(columnTypes);
                        F(columnDefaults);
                        return out;
                      }}},
      {"data_row", {&Kind<DataRowDefinition>::Make, [](Definition& base) {
                      auto& d = static_cast<DataRowDefinition&>(base);
                      Json::Value out;
                      F(columnTypes);
                      F(columnValues);
                      F(tableId);
                      return out;
                    }}},
  };
  return kinds;
}

#undef F

// Runs the generator once, on the first call, and hands the same parsed streams to both tests.
const Json::Value& Streams() {
  // Declared before the streams because their initializer writes into this folder. A static local
  // can be used in the lambda without a capture.
  static test::ScratchFolder root;
  static const Json::Value streams = [] {
    const std::string path = root.Path() + "/streams.json";
    const std::string command = std::string(HLX_PYTHON) + " " + test::ToolPath("defgen/defgen.py") +
                                " streams --seed 11 --out " + path + " > " + path + ".log 2>&1";
    // The file is parsed only when the command reports success. Any other exit status gives a null
    // value, which the object check at the start of both tests turns into a failure.
    return std::system(command.c_str()) == 0 ? test::ReadJson(path) : Json::Value();
  }();
  return streams;
}

// Turns pairs of hex digits into bytes: "0aff" gives 10 and 255. An empty text gives an empty
// buffer, which the cut test uses as its shortest prefix, and a lone last digit is dropped.
ByteBuffer FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return test::ToBuffer(bytes);
}

// Equal JSON values, numbers compared as numbers (floats to single precision).
bool Same(const Json::Value& expected, const Json::Value& actual) {
  // Null equals only null. As a missing key also reads as null, a manifest can use null to say
  // that a field must be absent.
  if (expected.isNull()) return actual.isNull();
  // A flag may be a bool on one side and a number on the other: an expected true equals an actual
  // 1, but not 2.
  if (expected.isBool()) return actual.isBool() ? expected.asBool() == actual.asBool()
                                                : actual.isNumeric() && expected.asInt() == actual.asInt();
  if (expected.isNumeric()) {
    // The same rule the other way round: an expected 1 matches an actual true and an expected 0 an
    // actual false.
    if (actual.isBool()) return expected.asInt() == (actual.asBool() ? 1 : 0);
    if (!actual.isNumeric()) return false;
    if (expected.isDouble() || actual.isDouble()) {
      // The tolerance grows with the expected value but never drops below 1e-6: 1000 allows a
      // difference of 0.001, while 0.1 allows 0.000001.
      return std::fabs(expected.asDouble() - actual.asDouble()) <= 1e-6 * std::fmax(1.0, std::fabs(expected.asDouble()));
    }
    return expected.isUInt64() && actual.isUInt64() ? expected.asUInt64() == actual.asUInt64()
                                                    : expected.asInt64() == actual.asInt64();
  }
  if (expected.isString()) return actual.isString() && expected.asString() == actual.asString();
  if (expected.isArray()) {
    // Arrays must have the same length and the same order, and the length check also keeps the
    // loop's index valid for both.
    if (!actual.isArray() || actual.size() != expected.size()) return false;
    for (Json::ArrayIndex i = 0; i < expected.size(); ++i) {
      if (!Same(expected[i], actual[i])) return false;
    }
    return true;
  }
  if (expected.isObject()) {
    // With equal sizes and every expected key present, the two key sets are the same, so an extra
    // key in the actual object fails as well.
    if (!actual.isObject() || actual.size() != expected.size()) return false;
    for (const std::string& key : expected.getMemberNames()) {
      if (!actual.isMember(key) || !Same(expected[key], actual[key])) return false;
    }
    return true;
  }
  return false;
}

// The palette colour of an expected palette index (-1: no colour, 0).
Json::Value PaletteColour(const Json::Value& index) {
  if (index.asInt() < 0) return Json::Value(static_cast<Json::UInt64>(0));
  const int32_t* palette = BuildHslPalette();
  // The entry moves up by eight bits and the low byte is filled with 255: 0x123456 becomes
  // 0x123456FF. An entry of 0 therefore gives 255, distinct from the 0 for no colour. The cast to
  // unsigned comes before the shift so that the top bits drop out without signed overflow.
  return Json::Value(static_cast<Json::UInt64>((static_cast<uint32_t>(palette[index.asInt()]) << 8) | 0xFF));
}

// Returns a reference to the shared status object itself, because the test compares addresses.
// Every name other than done and pending counts as failed, so a mistyped name in the manifest
// expects a failure.
const AssetStatus& StatusNamed(const std::string& name) {
  return name == "done" ? kAssetDone : name == "pending" ? kAssetPending : kAssetFailed;
}

// Decodes each stream into a new definition, checks the status, and compares the described fields
// with the manifest's. SCOPED_TRACE puts the kind and the case label into every message from
// inside the loop.
TEST(ConfigurationKinds, DecodedFieldsEqualTheGeneratorsManifest) {
  const Json::Value& streams = Streams();
  ASSERT_TRUE(streams.isObject()) << "tools/defgen/defgen.py streams did not run";
  // Together with the lookup below this makes the two sets of names equal: the counts agree and
  // each generator kind is found, so no decoder here is left without streams.
  EXPECT_EQ(streams.size(), Kinds().size()) << "every kind of the generator has a decoder here";
  for (const std::string& kindName : streams.getMemberNames()) {
    auto kind = Kinds().find(kindName);
    // An assertion that ends the test, since the iterator is dereferenced below.
    ASSERT_NE(kind, Kinds().end()) << kindName;
    int32_t everyOpcode = 0;
    for (const Json::Value& c : streams[kindName]) {
      SCOPED_TRACE(kindName + ": " + c["label"].asString());
      // Cases that carry an opcodes member are counted per kind, and the check after the loop
      // wants exactly two. A kind whose coverage streams went missing fails there even if all its
      // other cases pass.
      everyOpcode += c.isMember("opcodes") ? 1 : 0;
      // A new definition for each case, so no field set by an earlier stream can make a later one
      // pass.
      DefinitionRef<Definition> d = kind->second.make();
      ByteBuffer buffer = FromHex(c["hex"].asString());
      const AssetStatus& status = d->Decode(buffer);
      // Statuses are compared by address, so the decoder has to return the very object the
      // manifest names, not just some status that is not done.
      EXPECT_EQ(&status, &StatusNamed(c["status"].asString()));
      // Cases that end as pending or failed check the status alone. A stream that should have
      // finished but did not is already reported above, and its fields are not compared.
      if (!IsDone(status)) continue;
      // Runs before the fields are read, so the manifest's values are those that hold after this
      // step, not straight after Decode.
      d->PostDecode();
      const Json::Value actual = kind->second.describe(*d);
      const Json::Value& fields = c["fields"];
      // Walks the manifest's keys, not the describer's, so a case may list only the fields it
      // cares about. A key that no describer writes reads as null here and fails unless null was
      // expected.
      for (const std::string& key : fields.getMemberNames()) {
        Json::Value expected = fields[key];
        // The generator gives these two fields as palette indices while the decoder stores
        // finished colours, so the expected side is converted first. The other overlay fields are
        // compared as they stand.
        if (kindName == "ground_overlay" && (key == "colour" || key == "secondaryColour")) {
          expected = PaletteColour(expected);
        }
        EXPECT_TRUE(Same(expected, actual[key])) << key << ": expected " << expected.toStyledString() << "got "
                                                 << actual[key].toStyledString();
      }
    }
    EXPECT_EQ(everyOpcode, 2) << kindName << ": two streams use every opcode";
  }
}

// Feeds shortened copies of the valid streams to the decoders and requires a failure for each, so
// a decoder may not accept a stream that ends early. It never calls PostDecode, as no definition
// here should finish.
TEST(ConfigurationKinds, EveryCutStreamFails) {
  const Json::Value& streams = Streams();
  ASSERT_TRUE(streams.isObject());
  for (const std::string& kindName : streams.getMemberNames()) {
    const KindEntry& kind = Kinds().at(kindName);
    for (const Json::Value& c : streams[kindName]) {
      // Only cases the generator marks as full are shortened; a case without that member reads as
      // false and is skipped.
      if (!c["full"].asBool()) continue;
      const std::string hex = c["hex"].asString();
      for (size_t cut = 0; cut + 2 <= hex.size() - 2; cut += 2) {
        DefinitionRef<Definition> d = kind.make();
        ByteBuffer buffer = FromHex(hex.substr(0, cut));
        // The cut is counted in hex digits, two to a byte, so the message halves it: cut 6 is
        // reported as 3 bytes. The first prefix that does not fail ends the whole test, leaving
        // later streams and kinds untried.
        ASSERT_TRUE(IsFailed(d->Decode(buffer))) << kindName << " " << c["label"].asString() << " cut at " << cut / 2;
      }
    }
  }
}

}  // namespace
}  // namespace hlx
