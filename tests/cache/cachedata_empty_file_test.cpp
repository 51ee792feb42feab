// A group may hold an empty file: its container decodes, in every
// compression of the producer's generator, to no bytes and no failure.
#include <gtest/gtest.h>

#include "cache/CacheContainer.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

TEST(CachedataContainer, EmptyFileDecodesInEveryCompression) {
  const char* const types[] = {"none", "bzip2", "gzip", "lzma"};
  std::vector<std::vector<std::string>> commands;
  for (const char* type : types) {
    commands.push_back({"container", "--in", "{out}/empty.bin", "--out", std::string("{out}/") + type + ".dat",
                        "--type", type, "--version", "7"});
  }
  const std::string folder = test::FixtureFolder("empty-containers", commands, {{"empty.bin", {}}});
  ASSERT_FALSE(folder.empty()) << "the fixture generator failed";
  for (const char* type : types) {
    SCOPED_TRACE(type);
    ByteBuffer container = test::ToBuffer(test::ReadBytes(folder + "/" + type + ".dat"));
    ByteBuffer output;
    uint8_t failed = 9;
    DecompressContainer(output, container, failed);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(output.Capacity(), 0u);
  }
}

}  // namespace
}  // namespace hlx
