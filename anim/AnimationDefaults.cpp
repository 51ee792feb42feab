/*
 * Build sets only the members whose fallbacks are not already supplied by in-class initialisers;
 * Get keeps the result in a function-local static and returns a reference to that one object.
 */
#include "anim/AnimationDefaults.h"

#include "render/resources/RendererConstants.h"
namespace hlx {

namespace {

constexpr std::array<float, 8> kRangeDefault = {0, 0, 1, 1, 0, 0, 0, 0};

AnimationDefaults Build() {
  AnimationDefaults d;
  d.tableD = kRangeDefault;
  for (auto& entry : d.tableE) entry = kRangeDefault;
  for (auto& entry : d.tableH) entry = kRangeDefault;
  d.mirrorZTransform = kZMirrorTransform;
  d.constants = {0, 1, 2, 3, 99, 5, 6, 7, 8, 9, 10};
  return d;
}

}  // namespace

const AnimationDefaults& AnimationDefaults::Get() {
  static const AnimationDefaults defaults = Build();
  return defaults;
}

}  // namespace hlx
