// StoreFiles: the path and file operations that the settings folders and the
// file-system SQL stores need, on plain std::string paths.
//
// A small working piece until the core file-system paths take these jobs over;
// the operations keep the meanings the rest of the client expects (Join puts
// one "/" between parts, IsAccessible counts EACCES and EROFS as usable).
// Nothing here follows a symbolic link when it deletes: removal looks at the
// link itself (lstat) and unlinks only regular files. Folders are made 0700.
// No state; every function may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace hlx {

class StoreFiles {
 public:
  static constexpr unsigned kFolderMode = 0700;
  static constexpr unsigned kFileMode = 0600;

  // left, then "/" unless left ends in "/" or "\", then right; right alone when left is empty.
  static std::string Join(std::string_view left, std::string_view right);
  // The text before the last "/", "\" or ":"; empty when there is none.
  static std::string GetParent(std::string_view path);
  static bool EndsWithSeparator(std::string_view path);

  // access(R|W) succeeds, or fails with EACCES or EROFS.
  static bool IsAccessible(const std::string& path);
  static bool IsDirectory(const std::string& path);    // stat: a directory
  static bool IsRegularFile(const std::string& path);  // lstat: a regular file, not a link

  // Makes the folder and its missing parents (mode 0700, an existing folder
  // accepted); answers whether the path is accessible afterwards.
  static bool CreateDirectory(const std::string& path);
  // Unlinks path when lstat says it is a regular file; true when nothing is left.
  // error receives 0 or the errno (2 when the path is no regular file).
  static bool RemoveFile(const std::string& path, int* error = nullptr);
  // Removes an empty directory (not a link); false otherwise.
  static bool RemoveEmptyDirectory(const std::string& path);
  // Makes an empty file of mode 0600 unless something exists at path already.
  static bool CreateEmptyPrivateFile(const std::string& path);
  // Copies a regular file; with overwrite false an existing target is left alone.
  // The copy gets mode 0600. Never follows a link at either end.
  static bool CopyFile(const std::string& source, const std::string& target, bool overwrite);
  // rename; across file systems a copy and a remove. error: 0 or the errno.
  static bool MoveFile(const std::string& source, const std::string& target, int* error);
};

}  // namespace hlx
