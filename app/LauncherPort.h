// LauncherPort: what the application shell says to the game's launcher.
//
// The shell reports its window (shown, moved) and its start-up progress to the
// launcher through this interface; the launcher connection implements it and
// registers a factory for it. Without a registered factory the client cannot
// talk to a launcher: a start that names one then fails instead of running
// unconnected. Message bodies are built here, framing and pipes belong to the
// connection. Sends happen on the thread that calls them (the main thread, or
// the thread that pushes a window event).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace hlx {

class ClientApplication;

class LauncherPort {
 public:
  static constexpr uint16_t kWindowShownMessage = 3;
  static constexpr uint16_t kWindowPlacementMessage = 26;

  virtual ~LauncherPort() = default;
  // Opens the link to the launcher with this identifier and waits for its
  // hello; false when the launcher could not be reached or refused.
  virtual bool Connect(uint64_t launcherId) = 0;
  // Message 3, once per connection.
  virtual void OnWindowShown() = 0;
  // Message 13, only when the value changed.
  virtual void SendLoadingProgress(float progress) = 0;
  // One message of this type with this body, when the write side is open.
  virtual void SendMessage(uint16_t type, const uint8_t* body, size_t length) = 0;
};

using LauncherPortFactory = std::unique_ptr<LauncherPort> (*)(ClientApplication& application);
void SetLauncherPortFactory(LauncherPortFactory factory);
LauncherPortFactory GetLauncherPortFactory();

// The 16-byte placement record: x, y, width, height, big-endian 32-bit each.
std::vector<uint8_t> BuildPlacementRecord(int32_t x, int32_t y, int32_t width, int32_t height);
// The body of message 26: centre x and y (16-bit), the record's length
// (16-bit) and the record.
std::vector<uint8_t> BuildPlacementMessageBody(int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace hlx
