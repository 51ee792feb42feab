/*
 * Evaluates linear fades and turns the listed ones towards zero, starting from the value reached
 * at that moment so that an interrupted fade does not jump.
 */
#include "text/FadeList.h"

#include "core/math/LinearFade.h"

namespace hlx {

float FadeKey::ValueAt(uint64_t now) const { return LinearFadeValue(startTime, startValue, endTime, endValue, now); }

void FadeList::FadeOutAll(uint64_t now) {
  for (FadingElement* element : elements_) {
    if (element == nullptr || element->fadingOut != 0) continue;
    element->fadingOut = 1;
    const float value = element->key.ValueAt(now);
    element->key = FadeKey{now, value, now + kFadeOutMilliseconds, 0.0f};
  }
}

}  // namespace hlx
