#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/SystemInfo.h"
#include "core/fs/File.h"
#include "settings/UserFolders.h"

namespace hlx {
namespace {

// A child process that takes its instance number, reports it through a pipe
// and holds the lock until its release pipe closes.
struct Copy {
  pid_t pid = -1;
  int numberRead = -1;
  int releaseWrite = -1;
};

Copy StartCopy(const std::string& home) {
  int numberPipe[2];
  int releasePipe[2];
  EXPECT_EQ(pipe(numberPipe), 0);
  EXPECT_EQ(pipe(releasePipe), 0);
  Copy copy;
  copy.pid = fork();
  if (copy.pid == 0) {
    // Only this copy's own pipe ends stay open, so a copy started earlier sees
    // its release pipe close when the test closes it.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != numberPipe[1] && fd != releasePipe[0]) close(fd);
    }
    setenv("HOME", home.c_str(), 1);
    // The folders this process computed earlier name the real home; the copy
    // computes its own from the test's home.
    UserFolders::Reset();
    // A suite that ran earlier in this process may have fixed the parent's
    // number, which the fork copied: the copy takes a lock of its own.
    InstanceLock::AcquireInstanceLock();
    int32_t number = InstanceLock::GetInstanceNumber();
    // The lock lives in the process's lock file, held open under its path.
    const File& lockFile = GetInstanceLockFile();
    if (!lockFile.IsOpen() || lockFile.path != home + "/Varnu/launcher/instance.lock") number = -3;
    if (write(numberPipe[1], &number, sizeof(number)) != sizeof(number)) _exit(2);
    char byte;
    while (read(releasePipe[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(numberPipe[1]);
  close(releasePipe[0]);
  copy.numberRead = numberPipe[0];
  copy.releaseWrite = releasePipe[1];
  return copy;
}

int32_t NumberOf(Copy& copy) {
  int32_t number = -2;
  EXPECT_EQ(read(copy.numberRead, &number, sizeof(number)), static_cast<ssize_t>(sizeof(number)));
  return number;
}

void EndCopy(Copy& copy) {
  close(copy.releaseWrite);
  close(copy.numberRead);
  int status = 0;
  waitpid(copy.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(InstanceLock, NumbersAcrossProcesses) {
  const std::string home = testing::TempDir() + "instance_home_" + std::to_string(getpid());
  std::filesystem::create_directories(home);
  Copy first = StartCopy(home);
  EXPECT_EQ(NumberOf(first), 0);
  Copy second = StartCopy(home);
  EXPECT_EQ(NumberOf(second), 1);
  EndCopy(first);
  Copy third = StartCopy(home);
  EXPECT_EQ(NumberOf(third), 0);
  EndCopy(second);
  EndCopy(third);
  EXPECT_TRUE(std::filesystem::exists(home + "/Varnu/launcher/instance.lock"));
  std::filesystem::remove_all(home);
}

TEST(InstanceLock, BypassGivesZeroWithoutTouchingFiles) {
  const std::string home = testing::TempDir() + "instance_bypass_" + std::to_string(getpid());
  std::filesystem::create_directories(home);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    InstanceLock::SetBypass(true);
    _exit(InstanceLock::GetInstanceNumber() == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(std::filesystem::exists(home + "/Varnu"));
  std::filesystem::remove_all(home);
}

TEST(SystemInfo, DescribesThisMachine) {
  SystemInfo& info = SystemInfo::Create();
  EXPECT_EQ(&info, SystemInfo::Get());
  EXPECT_STREQ(info.osName.CStr(), "HLX-Linux");
  EXPECT_EQ(info.osKind, 3);
  EXPECT_GT(info.memoryMiB, 0u);
  EXPECT_EQ(info.processorVendor.Length(), 12u);  // x86-64 vendors fill all twelve characters
  EXPECT_NE(info.signature, 0u);
  EXPECT_GT(info.osMajor, 0);
  const std::string brand(info.processorBrand.View());
  if (!brand.empty()) {
    EXPECT_NE(brand.front(), ' ');
    EXPECT_NE(brand.back(), ' ');
  }
}

TEST(SystemInfo, OsVersionText) {
  struct Case {
    const char* release;
    int32_t major, minor;
  };
  const Case cases[] = {{"6.1.0-18-amd64", 6, 1}, {"5.15", 5, 15}, {"", 0, 0}, {"x.y", 0, 0}, {nullptr, 0, 0}};
  for (const Case& c : cases) {
    int32_t major = -1, minor = -1;
    ParseOsVersion(c.release, major, minor);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
  }
}

}  // namespace
}  // namespace hlx
