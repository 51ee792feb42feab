// FileSystemRequest: one unit of work for a file-system SQL store and, once
// done, its result.
//
// A request is moved, never copied, from its caller into the store's queue, to
// the worker, and into the completion list, whose callbacks the main thread
// runs. Whoever holds the record owns its key, data and callbacks; destroying
// the record destroys them. Any callback may be empty and is then skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hlx {

enum class FileSystemRequestKind : int32_t {
  Empty = -1,  // a record whose content was moved out
  Read = 0,
  Write = 1,
  Delete = 2,
  Clear = 3,
  Nothing = 4,
  Begin = 5,
  End = 6,
};

using FileSystemBytes = std::vector<uint8_t>;
using FileSystemClearedCallback = std::function<void()>;
using FileSystemDoneCallback = std::function<void(const std::string& key)>;
using FileSystemRowCallback = std::function<void(const std::string& key, const FileSystemBytes& data)>;
using FileSystemErrorCallback =
    std::function<void(const std::string& key, int error, const std::string& message)>;

struct FileSystemRequest {
  FileSystemRequestKind kind = FileSystemRequestKind::Empty;
  std::string key;  // row key, or "table/row" in named-table mode
  FileSystemBytes data;  // the value to write, or the value read
  FileSystemClearedCallback OnCleared;
  FileSystemDoneCallback OnDone;
  FileSystemRowCallback OnRow;
  FileSystemErrorCallback OnError;
  int32_t error = 0;  // 0, ENOENT (no such row or table), EIO (database failure), EINVAL (refused key)

  FileSystemRequest() = default;
  FileSystemRequest(FileSystemRequest&&) = default;
  FileSystemRequest& operator=(FileSystemRequest&&) = default;
  FileSystemRequest(const FileSystemRequest&) = delete;
  FileSystemRequest& operator=(const FileSystemRequest&) = delete;
};

}  // namespace hlx
