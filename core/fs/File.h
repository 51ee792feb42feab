// Open files: a descriptor and the path it was opened from.
//
// `File` is a plain record: it closes nothing by itself, its owner calls
// Close. `FileHandle` is the owning form: destroying it closes the descriptor.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

class File {
 public:
  File() = default;
  explicit File(std::string path) : path(std::move(path)) {}

  bool Open(int flags, int* error = nullptr);  // created files get mode 0600
  uint32_t Read(void* buffer, uint32_t size, int* error = nullptr);  // one read; 0 on failure
  int64_t GetSize(int* error = nullptr);  // keeps the current offset
  bool Close();                           // false when already closed
  bool IsOpen() const { return descriptor != -1; }

  int32_t descriptor = -1;
  std::string path;
};

class FileHandle : public File {
 public:
  using File::File;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  virtual ~FileHandle();
};

// The single-instance lock file of the process, closed until the application
// takes its lock; closed again at exit.
File& GetInstanceLockFile();

}  // namespace hlx
