/*
 * Builds the lists of feature switches for the two sprite kinds. Each list is a function-local
 * static filled on first use and returned by reference, so its callers share one copy. One
 * function spells its define names out, the other gets them by number from EffectDefineName.
 */
#include "model/sprite/SpriteFeatures.h"

#include <cstdint>

#include "render/shaders/ShaderSourceStream.h"

namespace hlx {

const SpriteFeatureList& ObjectSpriteFeatures() {
  static const SpriteFeatureList features = {
      {"GLOBAL_ENVIRONMENTMAPPING", false}, {"LIGHT_SCATTERING", false},     {"VOLUMETRIC_SCATTERING", false},
      {"FOG_DISTANCE", false},              {"SSAO", false},                 {"SUNLIGHT_SHADOWS", false},
      {"IRRADIANCE_LIGHTING", false},       {"REFLECTION", false},           {"REFRACTION", false},
      {"SPECULAR_LIGHTING", false},         {"TEXTURE_ATLAS", false},        {"TEXTURE_ALBEDO_GLOBAL", false},
      {"CAUSTICS", false},                  {"SUNLIGHT_DIRECT_LIGHTING", true}, {"GAMMA_CORRECT_INPUTS", true},
      {"GOURAUD_SHADING", true}};
  return features;
}

const SpriteFeatureList& ModelComponentFeatures(bool meshFlag) {
  const auto make = [](bool opaque) {
    SpriteFeatureList switches;
    for (int32_t id : {27, 7}) switches.emplace_back(EffectDefineName(id), true);
    for (int32_t id : {42, 48, 90, 28, 19, 87, 88, 38, 95, 96}) switches.emplace_back(EffectDefineName(id), false);
    switches.emplace_back(EffectDefineName(76), opaque);
    return switches;
  };
  // Two statics are needed because a single one would keep the flag of the first call. Both are
  // filled on that call and differ only in their last entry.
  static const SpriteFeatureList withFlag = make(true);
  static const SpriteFeatureList withoutFlag = make(false);
  return meshFlag ? withFlag : withoutFlag;
}

}  // namespace hlx
