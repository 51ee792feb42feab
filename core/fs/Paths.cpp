/*
 * Builds and splits path text and runs file-system operations that answer a boolean and hand errno
 * out through an optional pointer. CreateDirectory and CreateDirectories call each other to climb
 * to an ancestor that exists, then make the missing levels below it. RenamePath falls back on
 * CopyFile when source and target lie on different file systems. Where a cleanup call could change
 * errno, the failure is saved first.
 */
#include "core/fs/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace hlx {
namespace {

constexpr mode_t kDirectoryMode = 0775;
constexpr mode_t kCopiedFileMode = 0644;
constexpr size_t kCopyChunk = 16384;

// Used for splitting only; AppendComponent does not count ":" as a separator, so "C:" and "a" join
// to "C:/a".
bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

bool Fail(int* error, int value) {
  if (error != nullptr) *error = value;
  return false;
}

bool Succeed(int* error) {
  if (error != nullptr) *error = 0;
  return true;
}

// Writes all of `size` bytes; false on any error or short write.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    // Interrupted before any byte was written: the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    // A count of zero is a failure too; otherwise the loop might never end.
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

void AppendComponent(std::string& path, std::string_view text) {
  // An empty path gets no separator, so relative text stays relative: "" and "a" give "a", not
  // "/a".
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back('/');
  path.append(text);
}

std::string JoinPath(std::string_view path, std::string_view text) {
  std::string joined(path);
  AppendComponent(joined, text);
  return joined;
}

std::string DirectoryPart(std::string_view path) {
  if (path.size() <= 1) return {};
  // A closing separator is all that is taken off: "a/b/" gives "a/b", while "a/b" gives "a".
  if (IsSeparator(path.back())) return std::string(path.substr(0, path.size() - 1));
  // The first character is never examined, so "/abc" has no directory part.
  for (size_t i = path.size() - 2; i >= 1; --i) {
    if (IsSeparator(path[i])) return std::string(path.substr(0, i));
  }
  return {};
}

bool IsDirectory(const std::string& path) {
  // stat follows links, so a link to a directory counts as one.
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR;
}

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG;
}

bool IsAccessible(const std::string& path) {
  if (access(path.c_str(), R_OK | W_OK) == 0) return true;
  // These errors mean that access was refused, not that nothing is there. Other errors count as
  // absent.
  return errno == EACCES || errno == EROFS;
}

bool CreateDirectory(const std::string& path, int* error) {
  // Whatever already exists under the path counts as success; its type is not checked.
  if (IsAccessible(path)) return Succeed(error);
  return CreateDirectories(path, error);
}

bool CreateDirectories(const std::string& path, int* error) {
  std::string parent = DirectoryPart(path);
  if (!parent.empty()) {
    // With only "a" present, "a/b/c" finds "a/b" missing and recurses; that call makes "a/b" under
    // "a", and this one then makes "a/b/c".
    if (!IsAccessible(parent) && !CreateDirectory(parent, error)) return false;
    // EEXIST is accepted because another process may have made the directory since the test.
    if (IsAccessible(parent) && mkdir(path.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
      return Fail(error, errno);
    }
  }
  if (IsAccessible(path)) return Succeed(error);
  return Fail(error, errno);
}

bool RemoveFile(const std::string& path, int* error) {
  // std::remove would also delete an empty directory; this test limits the function to regular
  // files and links to them.
  if (!IsFile(path)) return Fail(error, ENOENT);
  if (std::remove(path.c_str()) != 0) return Fail(error, errno);
  return Succeed(error);
}

bool RemoveEmptyDirectory(const std::string& path, int* error) {
  if (!IsDirectory(path)) return Fail(error, ENOTDIR);
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return Fail(error, errno);
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..") {
      closedir(dir);
      return Fail(error, ENOTEMPTY);
    }
  }
  closedir(dir);
  // rmdir itself refuses a directory that is not empty, so an entry created after the scan is not
  // lost.
  if (rmdir(path.c_str()) != 0) return Fail(error, errno);
  return Succeed(error);
}

// Works depth first and stops at the first failure; what was removed before it stays removed.
bool RemoveContents(const std::string& path, int* error) {
  if (error != nullptr) *error = 0;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return Fail(error, errno);
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    std::string child = JoinPath(path, name);
    // The type is that of the entry itself, so a link to a directory is unlinked rather than
    // entered, and its target keeps its contents.
    bool isDirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems do not fill in the type; ask without following links.
      struct stat info;
      isDirectory = lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    if (isDirectory) {
      if (!RemoveContents(child, error)) {
        closedir(dir);
        return false;
      }
      if (rmdir(child.c_str()) != 0) {
        // Saved first, because closedir may change errno.
        int failure = errno;
        closedir(dir);
        return Fail(error, failure);
      }
    } else if (std::remove(child.c_str()) != 0) {
      int failure = errno;
      closedir(dir);
      return Fail(error, failure);
    }
  }
  closedir(dir);
  return true;
}

bool RenamePath(const std::string& source, const std::string& target, int* error) {
  if (rename(source.c_str(), target.c_str()) == 0) return Succeed(error);
  if (errno != EXDEV) return Fail(error, errno);
  if (!CopyFile(source, target, true, error)) return false;
  // If this fails, the complete copy is already in place, so the file exists under both names
  // although the result is false.
  if (unlink(source.c_str()) != 0) return Fail(error, errno);
  return Succeed(error);
}

bool CopyFile(const std::string& source, const std::string& target, bool overwrite, int* error) {
  if (!overwrite && IsAccessible(target)) return Fail(error, EEXIST);
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(error, errno);

  // The temporary lies beside the target, on the same file system, so the
  // final rename is atomic.
  std::string temporary = target + ".XXXXXX";
  // Replaces the six X's in the string itself, so temporary holds the real name from here on.
  int out = mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) {
    int failure = errno;
    close(in);
    return Fail(error, failure);
  }
  // mkostemp creates the file with mode 0600. The copy gets this fixed mode, not the source's, and
  // fchmod is not subject to the umask.
  fchmod(out, kCopiedFileMode);

  int failure = 0;
  char buffer[kCopyChunk];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = errno;
      break;
    }
    if (got == 0) break;
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) {
      // A write that took zero bytes may leave errno at 0, which would read as success below, so
      // EIO stands in.
      failure = errno != 0 ? errno : EIO;
      break;
    }
  }
  close(in);
  // close can report a delayed write error, so its result is checked before the rename puts the
  // copy under the target's name. An earlier failure is kept.
  if (close(out) != 0 && failure == 0) failure = errno;
  if (failure == 0 && rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    unlink(temporary.c_str());
    return Fail(error, failure);
  }
  return Succeed(error);
}

}  // namespace hlx
