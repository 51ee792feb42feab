// The animation files and the sequence definitions the sequence-instance,
// model-set and animator tests play: a frame base of one bone, frames in
// groups 4 and 5 (as the animation files lay them out), and sequences over
// them whose asset sets build on a real asset worker pool.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"
#include "tests/anim/AnimFileWriter.h"
#include "tests/model/ModelFileWriter.h"
#include "world/mapsquare/EntityModelSet.h"
#include "world/mapsquare/SequenceAssetSource.h"

namespace hlx::test {

class SequenceTestFiles : public AnimationFileSource {
 public:
  SequenceTestFiles() {
    AnimBytes base;
    base.U16(1).U8(2).U8(0xEE).U8(0xEE).U8(0xEE).Smart(1).Smart(0);
    base.U16(1).U8(1).U16(0xFFFF);
    base.Matrix(kIdentity16).F32(1).F32(2).F32(3);
    base.U16(1).U16(0);
    files[{kBaseArchive, 9, 0}] = base.bytes;
    groupIds[4] = {0, 1};
    groupIds[5] = {0};
    files[{kFrameArchive, 4, 0}] = Frame(100);
    files[{kFrameArchive, 4, 1}] = Frame(200);
    files[{kFrameArchive, 5, 0}] = Frame(300);
  }
  static std::vector<uint8_t> Frame(int32_t x) {
    AnimBytes b;
    b.U8(0).U16(9).U16(1).U8(0x01).SignedSmart(x).SignedSmart(16383);
    return b.bytes;
  }
  State ArchiveReady(int32_t) override { return State::Done; }
  void GroupFileIds(int32_t archive, int32_t group, std::vector<uint32_t>& ids) override {
    ids = archive == kFrameArchive ? groupIds[group] : std::vector<uint32_t>{0};
  }
  State HasFile(int32_t archive, int32_t group, uint32_t file) override {
    return files.count({archive, group, file}) ? State::Done : State::Failed;
  }
  State GroupExists(int32_t archive, int32_t group) override { return HasFile(archive, group, 0); }
  bool FetchFile(int32_t archive, int32_t group, uint32_t file, std::vector<uint8_t>& out) override {
    auto found = files.find({archive, group, file});
    if (found == files.end()) return false;
    out = found->second;
    return true;
  }

  std::map<std::tuple<int32_t, int32_t, uint32_t>, std::vector<uint8_t>> files;
  std::map<int32_t, std::vector<uint32_t>> groupIds;
};

struct TestSequence {
  std::vector<uint32_t> frameIds;
  std::vector<uint32_t> durations;
  int32_t loopFrames = -1;
  int32_t maximumLoops = 99;
  int32_t timingMode = 0;
};

// The definitions as the world's animation objects ask them.
class TestSequenceSource final : public SequenceAssetSource {
 public:
  TestSequenceSource() : provider(&files, [this] { return ms += 10; }) {
    // Sequence 1: three frames of 3, 4 and 5 ticks. Sequence 2: two frames
    // of one tick. Sequence 3: four frames of 2 ticks, looping over the last 2.
    sequences[1] = {{(4u << 16) | 0u, (4u << 16) | 1u, (5u << 16) | 0u}, {3, 4, 5}};
    sequences[2] = {{(4u << 16) | 1u, (5u << 16) | 0u}, {1, 1}};
    sequences[3] = {{(4u << 16) | 0u, (4u << 16) | 1u, (5u << 16) | 0u, (4u << 16) | 0u}, {2, 2, 2, 2}, 2};
  }
  bool Ready() override { return ready; }
  std::shared_ptr<SequenceAssets> GetSequenceAssets(int32_t id) override {
    ++assetAsks;
    auto found = sequences.find(id);
    if (found == sequences.end()) return nullptr;
    std::shared_ptr<SequenceAssets>& made = assets[id];
    if (!made) {
      made = std::make_shared<SequenceAssets>();
      made->set = std::make_shared<AssetSet>(&provider, found->second.frameIds, found->second.durations, -1);
      made->loopFrames = found->second.loopFrames;
      made->maximumLoops = found->second.maximumLoops;
    }
    return made;
  }
  std::shared_ptr<const SequenceDefinitionView> GetSequenceDefinition(int32_t id) override {
    auto found = sequences.find(id);
    if (found == sequences.end()) return nullptr;
    auto view = std::make_shared<SequenceDefinitionView>();
    view->sequenceId = id;
    view->timingMode = found->second.timingMode;
    return view;
  }

  bool ready = true;
  int32_t assetAsks = 0;
  uint64_t ms = 0;
  SequenceTestFiles files;
  SequenceProvider provider;
  std::map<int32_t, TestSequence> sequences;
  std::map<int32_t, std::shared_ptr<SequenceAssets>> assets;
};

// Runs `step` with the pool stepped between tries until it answers true
// (giving up after a generous wait, so a stuck build fails the test).
template <typename Step>
bool PumpUntil(AssetWorkerPool& pool, Step step) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < limit) {
    pool.Update();
    if (step()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// A finished model of one triangle, x and y 0..size, all of it in bone
// group 0: the bone the test sequences move.
inline SharedRef<RenderModel> BoneTriangleModel(int16_t size) {
  ModelFileWriter writer;
  MeshSpec mesh;
  mesh.flags = 0x01 | 0x08;
  mesh.positions = {{0, 0, 0}, {size, 0, 0}, {0, size, 0}};
  mesh.faces = 1;
  mesh.colours = {0x2A5F};
  mesh.lists = {{0, 1, 2}};
  mesh.groups.assign(mesh.positions.size(), 0);
  writer.meshes.push_back(mesh);
  ByteBuffer buffer = writer.Buffer();
  SharedRef<RenderModel> model = MakeShared<RenderModel>();
  if (!model->Decode(buffer)) return {};
  model->ComputeBoneCentres();
  model->buildStage = 4;
  return model;
}

}  // namespace hlx::test
