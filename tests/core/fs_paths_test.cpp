#include "core/fs/File.h"
#include "core/fs/Paths.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace hlx {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

int CountEntries(const std::string& directory) {
  int count = 0;
  DIR* dir = opendir(directory.c_str());
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(dir);
  return count;
}

// A private directory under `parent`, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& parent = "/tmp") {
    std::string pattern = parent + "/hlx-fs-XXXXXX";
    path = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    RemoveContents(path);
    rmdir(path.c_str());
  }
  std::string path;
};

TEST(Paths, DirectoryPart) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/c", "a/b"}, {"a/b/", "a/b"}, {"abc", ""}, {"/abc", ""}, {"C:x", "C"},
      {"a\\b", "a"},    {"", ""},        {"/", ""},   {"ab/", "ab"}, {"/a/b", "/a"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(DirectoryPart(path), expected) << path;
}

TEST(Paths, JoinAndAppendComponent) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"dir", "f", "dir/f"}, {"dir/", "f", "dir/f"}, {"dir\\", "f", "dir\\f"}, {"", "f", "f"}};
  for (const auto& [path, text, expected] : cases) {
    EXPECT_EQ(JoinPath(path, text), expected);
    std::string appended = path;
    AppendComponent(appended, text);
    EXPECT_EQ(appended, expected);
  }
}

TEST(Paths, TestsWhatAPathNames) {
  TempDir dir;
  std::string file = JoinPath(dir.path, "ro.txt");
  WriteText(file, "x");
  chmod(file.c_str(), 0444);
  EXPECT_TRUE(IsAccessible(file));
  EXPECT_TRUE(IsFile(file));
  EXPECT_FALSE(IsDirectory(file));
  EXPECT_TRUE(IsDirectory(dir.path));
  EXPECT_FALSE(IsFile(dir.path));
  EXPECT_FALSE(IsAccessible(JoinPath(dir.path, "missing")));
}

TEST(Paths, CreateDirectoriesMakesEveryLevel) {
  TempDir dir;
  std::string deep = dir.path + "/x/y/z";
  int error = -1;
  EXPECT_TRUE(CreateDirectories(deep, &error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(IsDirectory(dir.path + "/x"));
  EXPECT_TRUE(IsDirectory(dir.path + "/x/y"));
  EXPECT_TRUE(IsDirectory(deep));
  EXPECT_TRUE(CreateDirectory(deep, &error));
}

TEST(Paths, RemoveEmptyDirectoryAndRemoveFile) {
  TempDir dir;
  std::string sub = JoinPath(dir.path, "sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0775), 0);
  WriteText(JoinPath(sub, "f"), "data");

  int error = 0;
  EXPECT_FALSE(RemoveEmptyDirectory(sub, &error));
  EXPECT_EQ(error, ENOTEMPTY);
  EXPECT_TRUE(IsFile(JoinPath(sub, "f")));
  EXPECT_FALSE(RemoveEmptyDirectory(JoinPath(sub, "f"), &error));
  EXPECT_EQ(error, ENOTDIR);

  EXPECT_FALSE(RemoveFile(sub, &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_TRUE(RemoveFile(JoinPath(sub, "f"), &error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(RemoveEmptyDirectory(sub, &error));
  EXPECT_FALSE(IsDirectory(sub));
}

TEST(Paths, RemoveContentsKeepsTheDirectory) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectories(dir.path + "/a/b/c"));
  WriteText(dir.path + "/a/b/c/f", "1");
  WriteText(dir.path + "/a/g", "2");
  WriteText(dir.path + "/h", "3");
  int error = -1;
  EXPECT_TRUE(RemoveContents(dir.path, &error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(IsDirectory(dir.path));
  EXPECT_EQ(CountEntries(dir.path), 0);
  EXPECT_FALSE(RemoveContents(dir.path + "/missing", &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(Paths, CopyFileRespectsOverwriteAndLeavesNoPartialTarget) {
  TempDir dir;
  std::string source = JoinPath(dir.path, "source");
  std::string target = JoinPath(dir.path, "target");
  std::string big(100000, 'q');
  WriteText(source, big);
  WriteText(target, "old");

  EXPECT_FALSE(CopyFile(source, target, false));
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_TRUE(CopyFile(source, target, true));
  EXPECT_EQ(ReadAll(target), big);

  // A source that cannot be read (a directory) fails without creating anything.
  std::string failed = JoinPath(dir.path, "failed");
  int error = 0;
  EXPECT_FALSE(CopyFile(dir.path, failed, true, &error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(IsAccessible(failed));
  EXPECT_EQ(CountEntries(dir.path), 2);
}

TEST(Paths, RenameAcrossFileSystemsCopiesThenUnlinks) {
  TempDir memory("/dev/shm");
  TempDir disk(HLX_BINARY_DIR);
  ASSERT_FALSE(memory.path.empty());
  ASSERT_FALSE(disk.path.empty());
  struct stat a, b;
  stat(memory.path.c_str(), &a);
  stat(disk.path.c_str(), &b);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "no second file system here";

  std::string source = JoinPath(memory.path, "moving");
  std::string target = JoinPath(disk.path, "moved");
  WriteText(source, "contents");
  int error = -1;
  EXPECT_TRUE(RenamePath(source, target, &error));
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(IsAccessible(source));
  EXPECT_EQ(ReadAll(target), "contents");
  EXPECT_EQ(CountEntries(disk.path), 1);

  EXPECT_FALSE(RenamePath(source, target, &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(File, OpenReadSizeAndCloseTwice) {
  TempDir dir;
  std::string path = JoinPath(dir.path, "f");
  WriteText(path, "hello world");
  File file(path);
  int error = -1;
  ASSERT_TRUE(file.Open(O_RDONLY, &error));
  EXPECT_EQ(error, 0);
  char buffer[5];
  EXPECT_EQ(file.Read(buffer, sizeof(buffer), &error), 5u);
  EXPECT_EQ(file.GetSize(&error), 11);
  EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 5u);
  EXPECT_EQ(std::string(buffer, 5), " worl");
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.Close());

  File missing(JoinPath(dir.path, "none"));
  EXPECT_FALSE(missing.Open(O_RDONLY, &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(GetInstanceLockFile().IsOpen());
  File unnamed;
  EXPECT_FALSE(unnamed.Open(O_RDONLY, &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(File, HandleClosesOnDestruction) {
  TempDir dir;
  int fd;
  {
    FileHandle handle(JoinPath(dir.path, "created"));
    ASSERT_TRUE(handle.Open(O_WRONLY | O_CREAT));
    fd = handle.descriptor;
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  struct stat info;
  ASSERT_EQ(stat((dir.path + "/created").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);  // created private to the user
}

}  // namespace
}  // namespace hlx
