// Feeds arbitrary bytes to the frame-group and skeletal-animation loaders:
// the input is cut into a base file, a skeletal file and frame files (each
// preceded by a one-byte length), served from memory. Loading must end with
// a record or keep answering nothing, never read past a file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "anim/FrameGroupCache.h"
#include "anim/SkeletalAnimationCache.h"

namespace {

class MemoryFiles : public hlx::AnimationFileSource {
 public:
  std::vector<std::vector<uint8_t>> pieces;  // 0: base, 1: skeletal, rest: frames
  State ArchiveReady(int32_t) override { return State::Done; }
  void GroupFileIds(int32_t, int32_t, std::vector<uint32_t>& ids) override {
    ids.clear();
    for (uint32_t i = 2; i < pieces.size(); ++i) ids.push_back((i - 2) * 3);
  }
  State HasFile(int32_t, int32_t, uint32_t) override { return State::Done; }
  State GroupExists(int32_t, int32_t) override { return State::Done; }
  bool FetchFile(int32_t archive, int32_t, uint32_t file, std::vector<uint8_t>& out) override {
    size_t index = archive == kBaseArchive ? 0 : archive == kSkeletalArchive ? 1 : 2 + file / 3;
    if (index >= pieces.size()) return false;
    out = pieces[index];
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFiles files;
  size_t at = 0;
  while (at < size && files.pieces.size() < 16) {
    const size_t length = data[at++];
    const size_t take = length < size - at ? length : size - at;
    files.pieces.emplace_back(data + at, data + at + take);
    at += take;
  }
  hlx::FrameGroupCache groups(&files);
  auto group = groups.GetFrameGroup(1, 10);
  if (group && files.pieces.size() > 2 && group->frames.size() != (files.pieces.size() - 3) * 3 + 1) std::abort();
  hlx::SkeletalAnimationCache skeletal(&files);
  skeletal.GetSkeletalAnimation(1, 10);
  return 0;
}
