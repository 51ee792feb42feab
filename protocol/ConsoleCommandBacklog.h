// ConsoleCommandBacklog: the server's console commands that passed the
// allow-list, kept until the developer console takes them.
//
// Bounded: it keeps the newest kCapacity commands; a command arriving when
// it is full pushes the oldest out (counted in Dropped), so a server that
// sends commands without end costs a fixed amount of memory. Take hands
// every kept command over, oldest first, and leaves the backlog empty.
// Owned by the GameState; main thread only, like the packet decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace hlx {

class ConsoleCommandBacklog {
 public:
  static constexpr size_t kCapacity = 64;

  void Push(std::string command);
  // Every kept command, oldest first; the backlog is empty afterwards.
  std::vector<std::string> Take();

  size_t size() const { return commands_.size(); }
  bool empty() const { return commands_.empty(); }
  const std::string& front() const { return commands_.front(); }
  const std::string& operator[](size_t index) const { return commands_[index]; }
  uint64_t Dropped() const { return dropped_; }

 private:
  std::deque<std::string> commands_;
  uint64_t dropped_ = 0;
};

}  // namespace hlx
