#include "scene/node/EntityModelHolder.h"

#include <algorithm>

#include "anim/AnimationPlayer.h"

namespace hlx {

void EntityModelHolder::SetModel(const SharedRef<RenderModel>& next) {
  // 1. Installing the model already shown: not even the player is touched.
  if (next.get() == current_.get()) return;
  // 2. The new model's own derived object no longer fits; the carry-over
  // state moves on from the old model, which gives it up first while in use.
  if (next) {
    next->derived.reset();
    if (current_) {
      ModelCarryOver& from = current_->carryOver;
      if (from.time > 0.0f) {
        std::copy(std::begin(ModelCarryOver::kDefaultVector), std::end(ModelCarryOver::kDefaultVector),
                  std::begin(from.vector));
        from.value = 0.0f;
      }
      ModelCarryOver& to = next->carryOver;
      std::copy(std::begin(from.vector), std::end(from.vector), std::begin(to.vector));
      to.value = from.value;  // the new model keeps its own time
    }
  }
  // 3. The player's sample task may still read the old model: wait for it,
  // then have the player sample afresh (ready) and start inactive.
  if (player_ != nullptr) {
    if (player_->Pending()) player_->WaitReady();
    player_->ready = 1;
    player_->active = 0;
  }
  // 4.
  current_ = next;
}

}  // namespace hlx
