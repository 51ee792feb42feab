/*
 * Evicts before it appends, so the queue never exceeds kCapacity; Take must still clear it,
 * because moving the strings out leaves their elements behind.
 */
#include "protocol/ConsoleCommandBacklog.h"

#include <utility>

namespace hlx {

void ConsoleCommandBacklog::Push(std::string command) {
  if (commands_.size() >= kCapacity) {
    commands_.pop_front();
    ++dropped_;
  }
  commands_.push_back(std::move(command));
}

std::vector<std::string> ConsoleCommandBacklog::Take() {
  std::vector<std::string> taken(std::make_move_iterator(commands_.begin()), std::make_move_iterator(commands_.end()));
  commands_.clear();
  return taken;
}

}  // namespace hlx
