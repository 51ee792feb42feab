// Test support: the decoded members of the world kinds (characters,
// locations, items, graphic effects, goals) as JSON objects named as
// tools/defgen/worldkinds.py names them, and a comparison of such objects
// that lists every difference (numbers within single-precision rounding).
#pragma once

#include <json/json.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "definitions/types/CharacterDefinition.h"
#include "definitions/types/GoalDefinition.h"
#include "definitions/types/GraphicEffectDefinition.h"
#include "definitions/types/ItemDefinition.h"
#include "definitions/types/LocationDefinition.h"

namespace hlx::test {

// Declared first so that the container overloads find every element overload.
inline Json::Value J(const std::unique_ptr<BoundingBox>& v);
inline Json::Value J(const LocationDefinition::WeightedId& v);
inline Json::Value J(const GoalCriterion& c);
inline Json::Value J(const GoalDefinition::NumberedTextEntry& e);
// The two container templates are declared ahead of their bodies so that a vector of arrays, or
// the reverse, can resolve. Lookup by argument type would not find them in this namespace for
// elements that are built-in or standard types.
template <typename T>
Json::Value J(const std::vector<T>& v);
template <typename T, size_t N>
Json::Value J(const std::array<T, N>& v);

inline Json::Value J(bool v) { return Json::Value(v); }
// The narrow integers are widened explicitly so that they end up as JSON numbers: an int8_t of -1
// becomes -1 and a uint8_t of 255 becomes 255.
inline Json::Value J(int8_t v) { return Json::Value(static_cast<int>(v)); }
inline Json::Value J(uint8_t v) { return Json::Value(static_cast<unsigned>(v)); }
inline Json::Value J(int16_t v) { return Json::Value(static_cast<int>(v)); }
inline Json::Value J(uint16_t v) { return Json::Value(static_cast<unsigned>(v)); }
inline Json::Value J(int32_t v) { return Json::Value(v); }
inline Json::Value J(uint32_t v) { return Json::Value(v); }
// Widening exposes the float's rounding: 0.1f becomes about 0.1000000015. JsonDiff's tolerance
// absorbs that against a manifest value of 0.1.
inline Json::Value J(float v) { return Json::Value(static_cast<double>(v)); }
inline Json::Value J(const String& v) { return Json::Value(std::string(v.View())); }
template <typename T>
Json::Value J(const std::vector<T>& v) {
  // The array type is given up front so that an empty vector becomes [] and not null, which
  // JsonDiff would report as a type difference.
  Json::Value out(Json::arrayValue);
  for (const T& e : v) out.append(J(e));
  return out;
}
template <typename T, size_t N>
Json::Value J(const std::array<T, N>& v) {
  Json::Value out(Json::arrayValue);
  for (const T& e : v) out.append(J(e));
  return out;
}
// A missing box becomes JSON null, so absence stays distinct from a box of zeros.
inline Json::Value J(const std::unique_ptr<BoundingBox>& v) { return v ? J(*v) : Json::Value(); }
// Written as the pair [id, weight]; the order matters because JsonDiff compares arrays by
// position.
inline Json::Value J(const LocationDefinition::WeightedId& v) {
  Json::Value out(Json::arrayValue);
  out.append(v.id);
  out.append(v.weight);
  return out;
}
inline Json::Value J(const GoalCriterion& c) {
  // Starts as null and turns into an object at the first keyed assignment.
  Json::Value out;
  out["slot"] = c.slot;
  out["ids"] = J(c.ids);
  out["threshold"] = c.threshold;
  out["text"] = J(c.text);
  out["bit"] = c.bit;
  return out;
}
// Written as the pair [key, text], which keeps the entries in their stored order and would keep a
// repeated key too.
inline Json::Value J(const GoalDefinition::NumberedTextEntry& e) {
  Json::Value out(Json::arrayValue);
  out.append(e.key);
  out.append(J(e.text));
  return out;
}
// Keys become decimal strings, since JSON object keys are text: key 12 is stored under "12". A
// definition without a parameter map gives {} rather than null.
inline Json::Value ParamsJson(const Definition& d) {
  Json::Value out(Json::objectValue);
  if (!d.Params()) return out;
  for (const ParamMap::Entry& e : d.Params()->Entries()) {
    const std::string key = std::to_string(e.key);
    if (const String* s = e.value.GetString()) {
      out[key] = J(*s);
    } else if (const int32_t* i = e.value.Get<int32_t>()) {
      out[key] = *i;
    }
  }
  return out;
}

// Expects locals named out and d. HLX_J(scaleX) expands to out["scaleX"] = J(d.scaleX), so the
// member's name is also its JSON key, and renaming a member means renaming it in the manifest's
// generator as well.
#define HLX_J(field) out[#field] = J(d.field)

// A member has to be listed here to be compared. If the manifest has a key that this list lacks,
// JsonDiff reports it as missing; a member absent from both goes unnoticed.
inline Json::Value ToJson(const CharacterDefinition& d) {
  Json::Value out;
  HLX_J(optionTexts); HLX_J(name); HLX_J(values170); HLX_J(value137); HLX_J(valueList160); HLX_J(iconIds);
  HLX_J(iconSubIds); HLX_J(value139); HLX_J(value138); HLX_J(value123); HLX_J(gameFlag); HLX_J(value95);
  HLX_J(flag178); HLX_J(value181a); HLX_J(value181b); HLX_J(firstOtherOption); HLX_J(attackOption);
  HLX_J(examineOption); HLX_J(modelIds); HLX_J(secondModelIds); HLX_J(modelOffsets); HLX_J(recolourSource);
  HLX_J(recolourDestination); HLX_J(byteList42); HLX_J(slotMapA); HLX_J(retextureSource);
  HLX_J(retextureDestination); HLX_J(slotMapB); HLX_J(tint); HLX_J(scaleX); HLX_J(scaleY); HLX_J(scaleZ);
  HLX_J(lightness); HLX_J(value39); HLX_J(flag169); HLX_J(value180); HLX_J(value165); HLX_J(boundingBox);
  HLX_J(value163); HLX_J(flag182); HLX_J(value184); HLX_J(value127); HLX_J(value12); HLX_J(flag99);
  HLX_J(flag143); HLX_J(flag141); HLX_J(value103); HLX_J(flag107); HLX_J(flag109); HLX_J(flag111);
  HLX_J(value119); HLX_J(value125); HLX_J(token128); HLX_J(flag93); HLX_J(value142); HLX_J(transformList);
  HLX_J(transformVariableId); HLX_J(transformVarBitId); HLX_J(iconFlag); HLX_J(values134); HLX_J(value134e);
  HLX_J(value168); HLX_J(value140); HLX_J(values164);
  out["params"] = ParamsJson(d);
  return out;
}

// Stands before the location overload because that one calls it for its nested attachment.
inline Json::Value ToJson(const LocationAttachment& d) {
  Json::Value out;
  HLX_J(value78); HLX_J(value7879Byte); HLX_J(value178); HLX_J(value104); HLX_J(flag179); HLX_J(values173);
  HLX_J(value250); HLX_J(flag251); HLX_J(values252); HLX_J(values79); HLX_J(list79); HLX_J(value253);
  HLX_J(flag254); HLX_J(values255);
  return out;
}

inline Json::Value ToJson(const LocationDefinition& d) {
  Json::Value out;
  HLX_J(optionTexts); HLX_J(name); HLX_J(flag91); HLX_J(flag198); HLX_J(values190); HLX_J(valueList160);
  HLX_J(modelTypes); HLX_J(modelIds); HLX_J(scaleX); HLX_J(scaleY); HLX_J(scaleZ); HLX_J(offsetX);
  HLX_J(offsetY); HLX_J(offsetZ); HLX_J(values164); HLX_J(flag62); HLX_J(recolourSource);
  HLX_J(recolourDestination); HLX_J(byteList42); HLX_J(slotMapA); HLX_J(retextureSource);
  HLX_J(retextureDestination); HLX_J(slotMapB); HLX_J(tint); HLX_J(flag189); HLX_J(flag98); HLX_J(mode);
  HLX_J(modeValue); HLX_J(lightness); HLX_J(value39); HLX_J(flag82); HLX_J(flag88); HLX_J(flag199);
  HLX_J(flag22); HLX_J(value196); HLX_J(value197); HLX_J(boundingBox); HLX_J(value202); HLX_J(weightedIds);
  HLX_J(flag89); HLX_J(flag200); HLX_J(value14); HLX_J(value15); HLX_J(value17); HLX_J(flag18); HLX_J(flag73);
  HLX_J(value19); HLX_J(value28); HLX_J(flag69); HLX_J(flag74); HLX_J(value75); HLX_J(value167);
  HLX_J(flag188); HLX_J(examineOnly); HLX_J(value186); HLX_J(value107); HLX_J(value102); HLX_J(flag97);
  HLX_J(value101); HLX_J(flag105); HLX_J(transformList); HLX_J(transformVariableId); HLX_J(transformVarBitId);
  // Cannot go through the macro, as the pointer may be null. Null is stored under the key, so an
  // attachment present on one side only shows up as a type difference.
  out["attachment"] = d.attachment ? ToJson(*d.attachment) : Json::Value();
  out["params"] = ParamsJson(d);
  return out;
}

inline Json::Value ToJson(const ItemDefinition& d) {
  Json::Value out;
  HLX_J(optionTexts); HLX_J(name); HLX_J(secondName); HLX_J(thirdText); HLX_J(fourthText); HLX_J(restricted);
  HLX_J(idListA); HLX_J(idListB); HLX_J(valueList); HLX_J(modeByte); HLX_J(flag585); HLX_J(flag586);
  HLX_J(value); HLX_J(countVariantIds); HLX_J(countVariantCounts); HLX_J(byteValue115); HLX_J(flag641);
  HLX_J(flag642); HLX_J(byteValue96); HLX_J(flag644); HLX_J(flag645); HLX_J(value43); HLX_J(value94);
  HLX_J(flag654); HLX_J(modelReference); HLX_J(replaceFind1); HLX_J(replaceWith1); HLX_J(byteList);
  HLX_J(slotMapA); HLX_J(replaceFind2); HLX_J(replaceWith2); HLX_J(slotMapB); HLX_J(value113); HLX_J(value114);
  HLX_J(byteValue134); HLX_J(scaleX); HLX_J(scaleY); HLX_J(scaleZ); HLX_J(scalePresent); HLX_J(iconZoom);
  HLX_J(iconAngle1); HLX_J(iconAngle2); HLX_J(iconAngle3); HLX_J(iconOffset1); HLX_J(iconOffset2);
  HLX_J(extraIconValue); HLX_J(byteValue13); HLX_J(byteValue14); HLX_J(byteValue27); HLX_J(appearanceA);
  HLX_J(appearanceOffsetA); HLX_J(appearanceB); HLX_J(appearanceOffsetB); HLX_J(link1); HLX_J(base1);
  HLX_J(link2); HLX_J(base2); HLX_J(link3); HLX_J(base3); HLX_J(link4); HLX_J(base4); HLX_J(divisor);
  out["params"] = ParamsJson(d);
  return out;
}

// No params key is written for this kind, so one in the manifest would be reported as missing.
inline Json::Value ToJson(const GraphicEffectDefinition& d) {
  Json::Value out;
  HLX_J(model); HLX_J(animation); HLX_J(recolourFrom); HLX_J(recolourTo); HLX_J(retextureFrom);
  HLX_J(retextureTo); HLX_J(scaleHorizontal); HLX_J(scaleVertical); HLX_J(rotation); HLX_J(restartOnRepeat);
  HLX_J(effectMode); HLX_J(effectModeValue); HLX_J(enabled); HLX_J(shade);
  return out;
}

inline Json::Value ToJson(const GoalDefinition& d) {
  Json::Value out;
  HLX_J(text); HLX_J(numberedTexts); HLX_J(disabled); HLX_J(category); HLX_J(subCategory); HLX_J(op4Value);
  HLX_J(points); HLX_J(op18Value); HLX_J(op19Flag); HLX_J(trackedCriterion); HLX_J(op26Value); HLX_J(op27Flag);
  HLX_J(firstDay); HLX_J(secondText); HLX_J(eligibility); HLX_J(eligibilityRequired);
  HLX_J(eligibilitySlotsNeeded); HLX_J(completion); HLX_J(completionRequired); HLX_J(completionSlotsNeeded);
  HLX_J(completionSlotWeights);
  return out;
}

#undef HLX_J

// Every difference between two JSON values, one per line ("" when equal).
inline void JsonDiff(const Json::Value& want, const Json::Value& got, const std::string& path, std::string& out) {
  // Booleans count as numbers, so a flag written as 1 on one side and true on the other is equal.
  const bool wantNumber = want.isNumeric() || want.isBool();
  const bool gotNumber = got.isNumeric() || got.isBool();
  if (wantNumber && gotNumber) {
    const double a = want.isBool() ? (want.asBool() ? 1 : 0) : want.asDouble();
    const double b = got.isBool() ? (got.asBool() ? 1 : 0) : got.asDouble();
    // The allowance is absolute up to a magnitude of 1 and relative above it: 0.000001 for a
    // wanted 0.5, but 2 for a wanted 2000000.
    if (std::fabs(a - b) > 1e-6 * std::max(1.0, std::fabs(a))) {
      // toStyledString ends its text with a newline, so none is added here, unlike in the size and
      // key reports.
      out += path + ": want " + want.toStyledString() + " got " + got.toStyledString();
    }
    return;
  }
  // Numbers have already returned, so an integer against a real never reaches this check. What
  // does is a real mismatch of shape, such as null against an object.
  if (want.type() != got.type()) {
    out += path + ": want " + want.toStyledString() + " got " + got.toStyledString();
    return;
  }
  if (want.isArray()) {
    // Reported once without comparing elements, because one inserted entry would shift all those
    // after it and bury the cause.
    if (want.size() != got.size()) {
      out += path + ": size want " + std::to_string(want.size()) + " got " + std::to_string(got.size()) + "\n";
      return;
    }
    // The path grows with the descent, so a difference reads like .modelOffsets[2][0] after the
    // caller's starting path.
    for (Json::ArrayIndex i = 0; i < want.size(); ++i) JsonDiff(want[i], got[i], path + "[" + std::to_string(i) + "]", out);
    return;
  }
  if (want.isObject()) {
    for (const std::string& key : want.getMemberNames()) {
      if (!got.isMember(key)) {
        out += path + "." + key + ": missing\n";
        // Without the continue, the absent key would read as null and could be reported a second
        // time.
        continue;
      }
      JsonDiff(want[key], got[key], path + "." + key, out);
    }
    // The second pass looks just for extra keys, as those on both sides were compared above.
    for (const std::string& key : got.getMemberNames()) {
      if (!want.isMember(key)) out += path + "." + key + ": not in the manifest\n";
    }
    return;
  }
  // Strings and nulls are what is left here, and they are compared exactly.
  if (want != got) out += path + ": want " + want.toStyledString() + " got " + got.toStyledString();
}

}  // namespace hlx::test
