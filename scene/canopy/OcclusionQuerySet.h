// OcclusionQuerySet and OcclusionQueryPool: the GPU occlusion queries that
// count how many pixels of the local player's character pass the depth
// test, and the renderer's pool of reusable query sets.
//
// A set holds records; each record has four GL query names used in turn,
// one per frame, so that a result is read only once the GPU has it (a frame
// or more later) and measuring never waits for the GPU. The last result
// read, whether it is valid and which names still wait for theirs are
// guarded by the record's mutex (the render thread writes them). GL names are made, used and deleted only by
// render commands submitted to the render context (run at once on an
// immediate context, on the render thread otherwise); the commands hold the
// record through a shared pointer, so a record dropped by the main thread
// stays alive until its commands ran. Releasing a set takes its names under
// the record mutex and submits their deletion. The pool owns its sets by
// shared reference; a set only the pool holds (use count 1) is free.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/containers/SharedRef.h"
#include "core/math/Aabb.h"
#include "core/math/Matrix.h"

namespace hlx {

class RenderContext;
class RenderTarget;

struct OcclusionQueryRecord {
  std::mutex mutex;
  bool registered = false;
  uint32_t names[4] = {0, 0, 0, 0};
  int32_t sampleCount = 0;
  bool countValid = false;
  bool live = true;
  uint8_t pending = 0;  // bit i: names[i] has a query whose result is not read yet
  int32_t next = 0;     // the name the next query uses
};

// Draws the measured shape (called on the render thread inside the query).
using OcclusionDraw = std::function<void(RenderContext&)>;

class OcclusionQuerySet {
 public:
  OcclusionQuerySet() = default;
  ~OcclusionQuerySet();
  OcclusionQuerySet(const OcclusionQuerySet&) = delete;
  OcclusionQuerySet& operator=(const OcclusionQuerySet&) = delete;

  // Adds a record and submits the creation of its query names.
  std::shared_ptr<OcclusionQueryRecord> AddRecord(RenderContext& context);
  // Reads the results the GPU has ready (the newest becomes the count), then
  // counts the samples of draw that pass with the record's next free name.
  // When all four names still wait for their results this frame is not
  // measured; nothing ever waits for the GPU.
  static void Measure(RenderContext& context, const std::shared_ptr<OcclusionQueryRecord>& record,
                      OcclusionDraw draw);
  // Only reads the results that are ready.
  static void Poll(RenderContext& context, const std::shared_ptr<OcclusionQueryRecord>& record);
  // Whether any record has read a result yet.
  bool HasCount();
  // The sum of the valid counts (each read under its record's mutex).
  int64_t VisibleSamples();
  // Takes every record's names and submits their deletion; empties the set.
  void Release();
  void Reset();

  uint64_t backendId = 0;
  int32_t useFlag = 1;
  uint8_t flag = 1;
  std::vector<std::shared_ptr<OcclusionQueryRecord>> records;
};

// The shape the renderer measures the character with: its world bounds as a
// box, drawn into the scene's target against the depth the scene left there
// (depth test "less or equal", no colour or depth writes, both faces), so
// that only the parts not hidden by nearer geometry count. Its small program
// and vertex buffer are made by the first draw on the render thread; the
// draw puts back every GL state it changes. Dropping the last reference
// submits the deletion of its GL objects.
class OcclusionBoxDraw {
 public:
  OcclusionBoxDraw() = default;
  ~OcclusionBoxDraw();
  OcclusionBoxDraw(const OcclusionBoxDraw&) = delete;
  OcclusionBoxDraw& operator=(const OcclusionBoxDraw&) = delete;

  // The draw of the box (eight corners, row-vector world to clip transform)
  // into the target's framebuffer over its whole size.
  static OcclusionDraw Box(const std::shared_ptr<OcclusionBoxDraw>& self, const std::shared_ptr<RenderTarget>& target,
                           const Aabb& bounds, const Matrix& viewProjection);

  uint32_t program = 0, vertexArray = 0, buffer = 0;
  bool failed = false;  // the program could not be made; nothing is drawn

 private:
  bool Make();
  void Draw(RenderTarget& target, const float* clip);
};

class OcclusionQueryPool {
 public:
  // A free set (reset) or a new one; empty without query support.
  SharedRef<OcclusionQuerySet> Acquire(bool supported);
  size_t Size() const { return sets.size(); }

  std::vector<SharedRef<OcclusionQuerySet>> sets;
};

}  // namespace hlx
