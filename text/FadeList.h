// FadeKey and FadeList: a value ramping linearly between two times, and the
// list of fading elements whose FadeOutAll starts a short fade to 0 on every
// element not already fading out. The list points at elements its owner
// keeps. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

struct FadeKey {
  uint64_t startTime = 0;
  float startValue = 0.0f;
  uint64_t endTime = 0;
  float endValue = 0.0f;

  float ValueAt(uint64_t now) const;
};

struct FadingElement {
  FadeKey key;
  uint8_t fadingOut = 0;
};

class FadeList {
 public:
  static constexpr uint64_t kFadeOutMilliseconds = 200;

  void Add(FadingElement* element) { elements_.push_back(element); }
  // `now`: the frame's start time in milliseconds.
  void FadeOutAll(uint64_t now);

 private:
  std::vector<FadingElement*> elements_;
};

}  // namespace hlx
