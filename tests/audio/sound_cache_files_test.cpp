// Sounds fetched through the real cache: sound files written here (with Ogg
// data from the reference encoder), packed by tools/soundgen, served by the
// local update server and read by the cache manager into the sound manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/OggFixture.h"
#include "tests/support/CacheGen.h"
#include "tests/support/CacheSession.h"

namespace hlx {
namespace {

// Sound 5 takes the decoded road and sound 6 the streamed one, so a single session covers both
// archives. The same Ogg stream feeds both, which lets the sizes below be compared with known
// numbers.
TEST(SoundCacheFiles, DecodedAndStreamedSoundsComeFromTheCache) {
  test::ScratchFolder folder;
  const std::string files = folder / "files";
  const std::string cache = folder / "cache";
  std::filesystem::create_directories(files);
  const test::OggStream ogg = test::EncodeSine(2, 22050, 11025, 300.0f);
  // The cut falls on a page end, so both halves hold whole Ogg pages.
  const size_t cut = ogg.pageEnds[ogg.pageEnds.size() / 2];
  const std::vector<uint8_t> second(ogg.bytes.begin() + static_cast<long>(cut), ogg.bytes.end());
  test::WriteBytes(files + "/14_5.bin", test::SoundFile(11025, 22050, 2, {}, ogg.bytes));
  // The table {6, 7} names the groups of the parts in order. Group 6 is this file itself, with the
  // first half behind its header, and group 7 is bare Ogg data without a header.
  test::WriteBytes(files + "/40_6.bin",
                   test::SoundFile(11025, 22050, 2, {6, 7},
                                   std::vector<uint8_t>(ogg.bytes.begin(), ogg.bytes.begin() + static_cast<long>(cut))));
  test::WriteBytes(files + "/40_7.bin", second);
  const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/soundgen/soundgen.py cache --files " +
                              files + " --out " + cache + " > " + folder.Path() + "/soundgen.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "soundgen failed";

  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cache));
  test::CacheSession session(server);
  // Both archives are declared before the session starts and before any sound is asked for.
  session.manager->DeclareArchive(SoundAsset::kDecodedArchive, kPriorityLevels[1], kArchiveKinds[0], false, 1);
  session.manager->DeclareArchive(SoundAsset::kStreamedArchive, kPriorityLevels[1], kArchiveKinds[0], false, 1);
  session.Start();

  test::UseAudioDriver("dummy");
  CacheSoundFileSource source(*session.manager);
  SoundManager manager;
  manager.Init(&source, {[] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; },
                         [] { return 1.0f; }},
               nullptr, session.registry);
  auto decoded = manager.GetSound(5, false);
  auto streamed = manager.GetSound(6, true);
  // Cache keys are id * 2, plus 1 for a streamed sound: 5 gives 10 and 6 gives 13.
  ASSERT_TRUE(session.RunUntil([&] { return manager.IsCached(10) && manager.IsCached(13); },
                               [&] { manager.Update(0.02f); }));
  auto decodedBuffers = decoded->Buffers();
  ASSERT_EQ(decodedBuffers->size(), 1u);
  EXPECT_EQ((*decodedBuffers)[0]->Frames(), 11025u);
  EXPECT_EQ((*decodedBuffers)[0]->Readable(0), 11025u);
  // A period of 300 Hz at 22050 Hz is 73.5 frames, so two samples 10 frames apart cannot both sit
  // on a zero crossing.
  EXPECT_GT(std::fabs((*decodedBuffers)[0]->ReadSample(0, 2000, true)) +
                std::fabs((*decodedBuffers)[0]->ReadSample(0, 2010, true)),
            0.0f);
  auto streamedParts = streamed->Buffers();
  ASSERT_EQ(streamedParts->size(), 2u);
  // Streamed parts stay encoded, so their sizes are those of the Ogg pieces, without the header of
  // the first file.
  EXPECT_EQ((*streamedParts)[0]->Capacity(), cut);
  EXPECT_EQ((*streamedParts)[1]->Capacity(), second.size());
  EXPECT_EQ(std::memcmp((*streamedParts)[1]->Plane(0).data.data(), second.data(), second.size()), 0);
  // The reset runs while the source, the session and its registry still exist.
  manager.Reset();
}

}  // namespace
}  // namespace hlx
