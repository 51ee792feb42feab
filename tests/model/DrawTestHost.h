// A scene host for draw-submission tests: programs are plain records with an
// id per distinct key, the view state is set by the test, and nothing is
// drawn on a GPU.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "model/draw/DrawProgram.h"
#include "model/draw/SceneDrawHost.h"

namespace hlx::test {

// Hands out one shared DrawProgram for each combination of the two key words and the variant, and
// counts the lookups, including repeated ones. TestSceneHost owns this source and returns it from
// Programs(), so a test can read finds and programs after submitting draws. The host answers its
// other queries from public fields, except for the mesh layouts, which are null.
class TestProgramSource final : public DrawProgramSource {
 public:
  std::shared_ptr<DrawProgram> FindProgram(const uint64_t key[2], int32_t variant, const VertexLayout*, int32_t,
                                           int32_t) override {
    ++finds;
    // operator[] inserts the empty slot before the id is taken, so size() already counts it and
    // ids start at 1. The layout and the last two arguments play no part in the lookup.
    auto& slot = programs[{key[0], key[1], variant}];
    if (!slot) {
      slot = std::make_shared<DrawProgram>();
      slot->key[0] = key[0];
      slot->key[1] = key[1];
      slot->programId = static_cast<uint16_t>(programs.size());
      slot->ready = 1;
    }
    return slot;
  }
  struct Key {
    uint64_t a, b;
    int32_t variant;
    // Orders by a, then b, then variant; keys that differ in just one of them stay separate map
    // entries.
    bool operator<(const Key& o) const {
      return a != o.a ? a < o.a : b != o.b ? b < o.b : variant < o.variant;
    }
  };
  std::map<Key, std::shared_ptr<DrawProgram>> programs;
  int finds = 0;
};

class TestSceneHost final : public SceneDrawHost {
 public:
  DrawProgramSource& Programs() override { return programs; }
  bool HdrOutput() const override { return hdr; }
  bool PointLightDataAt(const float*) override { return pointLights; }
  bool ScatteringActive() override { return scattering; }
  uint64_t FrameTime() override { return now; }
  RenderContext* Context() override { return context; }
  const VertexLayout* TriangleMeshLayout() override { return nullptr; }
  const VertexLayout* QuadMeshLayout() override { return nullptr; }
  const VertexLayout* SceneObjectLayout() override { return nullptr; }

  TestProgramSource programs;
  bool hdr = true;
  bool pointLights = false;
  bool scattering = false;
  uint64_t now = 0;
  RenderContext* context = nullptr;
};

}  // namespace hlx::test
