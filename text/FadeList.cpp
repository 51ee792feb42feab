#include "text/FadeList.h"

namespace hlx {

float FadeKey::ValueAt(uint64_t now) const {
  if (now >= endTime) return endValue;
  if (now < startTime) return startValue;
  const double fraction = static_cast<double>(now - startTime) / static_cast<double>(endTime - startTime);
  return startValue + static_cast<float>(static_cast<double>(endValue - startValue) * fraction);
}

void FadeList::FadeOutAll(uint64_t now) {
  for (FadingElement* element : elements_) {
    if (element == nullptr || element->fadingOut != 0) continue;
    element->fadingOut = 1;
    const float value = element->key.ValueAt(now);
    element->key = FadeKey{now, value, now + kFadeOutMilliseconds, 0.0f};
  }
}

}  // namespace hlx
