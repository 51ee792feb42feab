/*
 * Wraps POSIX calls into path and file helpers that report failure by return value, with an errno
 * where the caller can pass a pointer. The checks on path type and access feed the operations that
 * create and remove. Files made here are private to the user.
 */
#include "cache/StoreFiles.h"

#include "core/fs/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hlx {

bool StoreFiles::EndsWithSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

std::string StoreFiles::Join(std::string_view left, std::string_view right) {
  if (left.empty()) return std::string(right);
  return JoinPath(left, right);
}

std::string StoreFiles::GetParent(std::string_view path) {
  // "/a" gives an empty parent, and "a/b/" gives "a/b", because only the text after the last
  // separator is cut.
  size_t at = path.find_last_of("/\\:");
  if (at == std::string_view::npos) return std::string();
  return std::string(path.substr(0, at));
}

// The hlx:: prefix is needed: the unqualified name would find this member and recurse without end.
bool StoreFiles::IsAccessible(const std::string& path) { return !path.empty() && hlx::IsAccessible(path); }

bool StoreFiles::IsDirectory(const std::string& path) { return !path.empty() && hlx::IsDirectory(path); }

bool StoreFiles::IsRegularFile(const std::string& path) {
  struct stat info;
  return !path.empty() && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool StoreFiles::CreateDirectory(const std::string& path) {
  if (IsAccessible(path)) return true;
  if (path.empty()) return false;
  std::string parent = GetParent(path);
  // Recursion stops at the first accessible ancestor or at an empty parent. For "a/b/" it makes
  // "a", then "a/b"; the last mkdir then meets EEXIST, which is accepted.
  if (!parent.empty() && !IsAccessible(parent) && !CreateDirectory(parent)) return false;
  if (mkdir(path.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
  return IsAccessible(path);
}

bool StoreFiles::RemoveFile(const std::string& path, int* error) {
  int code = 0;
  if (!IsRegularFile(path)) {
    // A missing path, a folder and a link all report ENOENT, and nothing is unlinked.
    code = ENOENT;
  } else if (unlink(path.c_str()) != 0) {
    code = errno;
  }
  if (error) *error = code;
  return code == 0;
}

bool StoreFiles::RemoveEmptyDirectory(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return rmdir(path.c_str()) == 0;
}

bool StoreFiles::CreateEmptyPrivateFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool StoreFiles::CopyFile(const std::string& source, const std::string& target, bool overwrite) {
  int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL makes the open fail on an existing target, so the check and the creation are one step.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  int out = open(target.c_str(), flags, kFileMode);
  if (out < 0) {
    close(in);
    return false;
  }
  char buffer[16384];
  bool ok = true;
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // write may take fewer bytes than asked: if 10000 of 16384 go out, the next pass sends the
    // remaining 6384 from offset 10000.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  close(in);
  // close can report a delayed write error, so its result counts towards success.
  if (close(out) != 0) ok = false;
  return ok;
}

bool StoreFiles::MoveFile(const std::string& source, const std::string& target, int* error) {
  int code = 0;
  bool moved = RenamePath(source, target, &code);
  // A move across file systems copies; the copy stays private like the original.
  if (moved) chmod(target.c_str(), kFileMode);
  if (error) *error = moved ? 0 : code;
  return moved;
}

}  // namespace hlx
