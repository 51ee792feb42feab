/*
 * Wraps the POSIX descriptor calls in a record whose descriptor is -1 while closed, and holds the
 * one lock file of the process. Open, Read and GetSize store errno, or 0 on success, through the
 * optional error pointer; Close reports only by its result.
 */
#include "core/fs/File.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace hlx {
namespace {

constexpr mode_t kCreatedFileMode = 0600;

void SetError(int* error, int value) {
  if (error != nullptr) *error = value;
}

// File closes nothing when destroyed, so this wrapper does it for the static object at exit.
struct InstanceLock {
  File file;
  ~InstanceLock() { file.Close(); }
};
InstanceLock gInstanceLock;

}  // namespace

bool File::Open(int flags, int* error) {
  // An empty path names no file (the system would be handed a null name).
  if (path.empty()) {
    SetError(error, ENOENT);
    return false;
  }
  // O_CLOEXEC keeps the descriptor out of programs started later with exec. The mode matters only
  // when the flags ask for creation.
  int fd = open(path.c_str(), flags | O_CLOEXEC, kCreatedFileMode);
  if (fd < 0) {
    SetError(error, errno);
    return false;
  }
  descriptor = fd;
  SetError(error, 0);
  return true;
}

uint32_t File::Read(void* buffer, uint32_t size, int* error) {
  ssize_t got = read(descriptor, buffer, size);
  if (got < 0) {
    SetError(error, errno);
    // A result of 0 also means end of file; only the error value tells the two apart.
    return 0;
  }
  SetError(error, 0);
  return static_cast<uint32_t>(got);
}

int64_t File::GetSize(int* error) {
  // The size is found by seeking to the end and back, so a descriptor that cannot seek, such as a
  // pipe, fails here.
  off_t here = lseek(descriptor, 0, SEEK_CUR);
  if (here < 0) {
    SetError(error, errno);
    return here;
  }
  off_t end = lseek(descriptor, 0, SEEK_END);
  if (end < 0) {
    SetError(error, errno);
    return end;
  }
  lseek(descriptor, here, SEEK_SET);
  SetError(error, 0);
  return end;
}

bool File::Close() {
  if (descriptor == -1) return false;
  int result = close(descriptor);
  // Forgotten even when close fails, so a second Close cannot hit a number that the system has
  // given to another file.
  descriptor = -1;
  return result == 0;
}

FileHandle::~FileHandle() { Close(); }

File& GetInstanceLockFile() { return gInstanceLock.file; }

}  // namespace hlx
