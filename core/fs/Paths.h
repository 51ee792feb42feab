// Paths and the file-system operations on them.
//
// A thin layer over POSIX. Paths are plain text; building a path uses "/",
// splitting one accepts "/", "\" and ":" as separators. Every operation that
// can fail answers a boolean (or a count) and, when the caller passes an
// error-code pointer, stores the system error number there (0 on success).
// Nothing throws and nothing is logged.
//
// Copies never leave a partial file under the target's name: the data goes to
// a temporary file beside the target, which is renamed over it only when the
// copy is complete and removed when it is not.
#pragma once

#include <string>
#include <string_view>

namespace hlx {

// Building.
void AppendComponent(std::string& path, std::string_view text);  // adds "/" unless one ends the path
std::string JoinPath(std::string_view path, std::string_view text);
std::string DirectoryPart(std::string_view path);

// Testing.
bool IsDirectory(const std::string& path);
bool IsFile(const std::string& path);
// Exists; also true when it exists but may not be read and written.
bool IsAccessible(const std::string& path);

// Changing the file system.
bool CreateDirectory(const std::string& path, int* error = nullptr);
bool CreateDirectories(const std::string& path, int* error = nullptr);  // mode 0775
bool RemoveFile(const std::string& path, int* error = nullptr);
bool RemoveEmptyDirectory(const std::string& path, int* error = nullptr);
bool RemoveContents(const std::string& path, int* error = nullptr);  // keeps the directory itself
// rename; across file systems a complete copy followed by unlinking the source.
bool RenamePath(const std::string& source, const std::string& target, int* error = nullptr);
bool CopyFile(const std::string& source, const std::string& target, bool overwrite,
              int* error = nullptr);

}  // namespace hlx
