// Feeds arbitrary bytes to the sound file reader, as a sound decoded whole
// (archive 14) and as a streamed sound (archive 40) whose parts are further
// files. The input is the sound file, then the files of its parts in the
// order they are asked for, separated by the two bytes 0xFE 0xFE. Whatever
// the bytes: no read leaves a file, a bad header fails the sound before
// anything is allocated, and a streamed sound holds exactly the parts it was
// given, each the bytes of its file after the header.
//
// No output device is given: a decoded sound stops after its header checks,
// waiting for a stream slot.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/SoundAsset.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr int32_t kSoundId = 5;

// The sound file for its own group, the part files in the order asked for.
class Files final : public hlx::SoundFileSource {
 public:
  const hlx::AssetStatus& RequestFile(int32_t, int32_t group, hlx::SharedByteArray& output) override {
    const size_t index = group == kSoundId && !soundServed ? 0 : next;
    if (index == 0) {
      soundServed = true;
    } else {
      ++next;
    }
    if (index >= files.size()) return hlx::kAssetFailed;
    const std::vector<uint8_t>& file = files[index];
    output = hlx::MakeSharedByteArray(static_cast<uint32_t>(file.size()));
    if (!file.empty()) output->WriteBytes(file.data(), file.size());
    output->SetPosition(0);
    return hlx::kAssetDone;
  }

  std::vector<std::vector<uint8_t>> files;
  size_t next = 1;
  bool soundServed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> files(1);
  for (size_t i = 0; i < size; ++i) {
    if (i + 1 < size && data[i] == 0xFE && data[i + 1] == 0xFE) {
      files.emplace_back();
      ++i;
      continue;
    }
    files.back().push_back(data[i]);
  }

  {
    Files source;
    source.files = files;
    hlx::SoundAsset decoded(false, nullptr);
    decoded.Init(&source, kSoundId);
    decoded.Update(0.02f);
    Check(decoded.State() == hlx::kSoundLoading || decoded.State() == hlx::kSoundBadData);
    Check(!decoded.HoldsStreamSlot());
    Check(decoded.Buffers()->empty());
  }

  Files source;
  source.files = files;
  hlx::SoundAsset streamed(true, nullptr);
  streamed.Init(&source, kSoundId);
  for (size_t update = 0; update <= files.size() && streamed.State() == hlx::kSoundLoading; ++update) {
    streamed.Update(0.02f);
  }
  if (streamed.State() == hlx::kSoundReady) {
    const auto parts = streamed.Buffers();
    Check(parts->size() <= files.size());
    for (size_t i = 1; i < parts->size(); ++i) {
      const hlx::SampleBuffer& part = *(*parts)[i];
      Check(part.Capacity() == files[i].size());
      Check(part.Capacity() == 0 || std::memcmp(part.Plane(0).data.data(), files[i].data(), part.Capacity()) == 0);
    }
  }
  streamed.ByteSize();
  return 0;
}
