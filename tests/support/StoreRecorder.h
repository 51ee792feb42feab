// Collects the callbacks of file-system store requests in arrival order.
#pragma once

#include <string>
#include <vector>

#include "cache/FileSystemStore.h"

namespace hlx::test {

// Each method that makes a callback returns a lambda appending one event to the same vector, so
// requests given callbacks from one recorder leave a single ordered list for a test to check.
// Fields a callback has no value for stay empty or 0.
struct StoreEvent {
  std::string what;  // "row", "done", "error", "cleared"
  std::string key;
  std::string data;
  int error = 0;
  std::string message;
};

class StoreRecorder {
 public:
  // The lambda holds a bare pointer to this recorder, which must therefore outlive every request
  // that can still call it.
  FileSystemRowCallback Row() {
    return [this](const std::string& key, const FileSystemBytes& data) {
      events.push_back({"row", key, std::string(data.begin(), data.end()), 0, {}});
    };
  }
  FileSystemDoneCallback Done() {
    return [this](const std::string& key) { events.push_back({"done", key, {}, 0, {}}); };
  }
  FileSystemErrorCallback Error() {
    return [this](const std::string& key, int error, const std::string& message) {
      events.push_back({"error", key, {}, error, message});
    };
  }
  FileSystemClearedCallback Cleared() {
    return [this]() { events.push_back({"cleared", {}, {}, 0, {}}); };
  }
  static FileSystemBytes Bytes(const std::string& text) { return FileSystemBytes(text.begin(), text.end()); }

  std::vector<StoreEvent> events;
};

}  // namespace hlx::test
