// GL buffer records, their updates and creation helpers, and the recycled
// buffer pools, on a real Mesa context.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "GlTestSupport.h"
#include "render/resources/BufferPool.h"
#include "render/resources/GpuBuffer.h"

namespace hlx::test {
namespace {

class BufferPoolTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    context = &ReadyMainContext();
    // The fixture does not own the pools, it reaches them by kind. Emptying them here lets each
    // test count entries from zero.
    for (BufferPoolKind kind : {BufferPoolKind::kPixel, BufferPoolKind::kVertex, BufferPoolKind::kIndex}) {
      GpuBufferPool::Get(kind).ReleaseGpuObjects();
    }
  }

  // A recyclable vertex buffer of `capacity` bytes.
  static GlBuffer Recyclable(uint32_t capacity) {
    // kDynamic is what makes the buffer eligible for a pool: with flags of 0 a release deletes it,
    // as the qualifying table further down shows.
    GlBuffer buffer;
    EXPECT_TRUE(GlBuffer::Create(buffer, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, capacity,
                                 GlBuffer::kDynamic | GlBuffer::kNotTracked, nullptr));
    return buffer;
  }

  // Steps the ages of one pool directly, without the device's frame listeners, so a test can pass
  // hundreds of frame ends cheaply.
  static void Age(GpuBufferPool& pool, int frames) {
    for (int i = 0; i < frames; ++i) pool.AgeEntries();
  }

  RenderContext* context = nullptr;
};

TEST_F(BufferPoolTest, AReturnedBufferIsHandedOutAfterTheFourthFrameEndAndDeletedAtThe301st) {
  GpuBufferPool& pool = VertexBufferPool();
  GlBuffer given = Recyclable(256);
  const uint32_t name = given.name;
  VertexBuffer::ReleaseOrRecycle(given);
  EXPECT_EQ(given.name, 0u);
  // Releasing moved the GL name into the pool and zeroed the caller's record, so from here on the
  // pool alone owns the name.
  EXPECT_EQ(pool.EntryCount(), 1u);
  // Frame ends come through the device's frame listeners.
  for (int frame = 1; frame <= 3; ++frame) {
    device->NotifyFrameListeners();
    GlBuffer early;
    EXPECT_FALSE(pool.Take(early, 256)) << "after frame end " << frame;
  }
  // The fourth frame end brings the entry to age 4, the first age at which Take accepts it.
  device->NotifyFrameListeners();
  GlBuffer taken;
  // A capacity of 256 serves a request for 200 because it lies within 200 x 1.55 = 310. The size
  // becomes the requested 200 while the capacity stays at 256, so a later return files the buffer
  // under its real storage.
  ASSERT_TRUE(pool.Take(taken, 200));
  EXPECT_EQ(taken.name, name);
  EXPECT_EQ(taken.size, 200u);
  EXPECT_EQ(taken.capacity, 256u);
  EXPECT_EQ(pool.EntryCount(), 0u);
  EXPECT_TRUE(pool.Entries().empty()) << "taking a node's only entry removes the node";

  // Nobody takes it: kept at age 300, deleted at the 301st frame end.
  VertexBuffer::ReleaseOrRecycle(taken);
  Age(pool, 300);
  ASSERT_EQ(pool.EntryCount(), 1u);
  EXPECT_EQ(glIsBuffer(name), GL_TRUE);
  pool.AgeEntries();
  EXPECT_EQ(pool.EntryCount(), 0u);
  EXPECT_EQ(glIsBuffer(name), GL_FALSE);
}

// A buffer no draw has read (made ahead of need) is handed out at once; it
// goes in front of the recently returned ones, which still rest.
TEST_F(BufferPoolTest, AnUnusedBufferIsHandedOutAtOnceAheadOfRestingOnes) {
  GpuBufferPool& pool = VertexBufferPool();
  GlBuffer resting = Recyclable(512);
  const uint32_t restingName = resting.name;
  VertexBuffer::ReleaseOrRecycle(resting);
  GlBuffer fresh = Recyclable(512);
  const uint32_t freshName = fresh.name;
  pool.ReturnUnused(fresh);
  EXPECT_EQ(fresh.name, 0u);
  ASSERT_EQ(pool.EntryCount(), 2u);
  // Entries are grouped by capacity, and the front of a group is the entry that counts as oldest.
  // The unused buffer was returned second but has to stand there, since a resting entry in front
  // would make Take miss.
  EXPECT_EQ(pool.Entries().at(512).front().buffer.name, freshName) << "oldest first";
  GlBuffer taken;
  ASSERT_TRUE(pool.Take(taken, 512));
  EXPECT_EQ(taken.name, freshName);
  GlBuffer early;
  EXPECT_FALSE(pool.Take(early, 512)) << "the returned one still rests";
  // The returned buffer has not aged until now, so four steps are just enough to make it
  // available.
  Age(pool, 4);
  ASSERT_TRUE(pool.Take(early, 512));
  EXPECT_EQ(early.name, restingName);
  VertexBuffer::ReleaseOrRecycle(taken);
  VertexBuffer::ReleaseOrRecycle(early);
}

// Take finds the smallest capacity that holds the request and accepts it only up to 1.55 times the
// request. For 100 bytes the limit is 155: 150 and 155 are taken, while 160 is refused and ends
// the search. A capacity of 99 is too small to be considered.
TEST_F(BufferPoolTest, TakeLooksOnlyAtTheSmallestFittingCapacityWithinTheBound) {
  struct Case {
    std::vector<uint32_t> capacities;
    uint32_t request;
    uint32_t expected;  // 0: miss
  };
  const Case cases[] = {
      {{150, 1000}, 100, 150},
      {{160, 1000}, 100, 0},  // the old 1000 entry is never searched
      {{155}, 100, 155},      // 100 x 1.55 rounds to 155.0 in floats
      {{99}, 100, 0},
      {{100}, 100, 100},
  };
  GpuBufferPool& pool = PixelBufferPool();
  for (const Case& c : cases) {
    // A miss leaves its buffers behind, and they would join the candidates of the next case.
    pool.ReleaseGpuObjects();
    for (uint32_t capacity : c.capacities) {
      GlBuffer buffer = Recyclable(capacity);
      // The class that releases a buffer picks the pool. These were created for the array target
      // but go to the pixel pool, the one that Take is called on below.
      PixelBuffer::ReleaseOrRecycle(buffer);
    }
    Age(pool, 4);
    GlBuffer out;
    EXPECT_EQ(pool.Take(out, c.request), c.expected != 0) << c.request << " from " << c.capacities.front();
    // A miss must leave the record empty, so the capacity is 0 in those cases and the release that
    // follows has nothing to delete.
    EXPECT_EQ(out.capacity, c.expected);
    GlBuffer::Release(out, kGlPixelUnpackBuffer);
  }
}

TEST_F(BufferPoolTest, TheMostRecentRestedEntryIsTakenAndAYoungOldestEntryMisses) {
  GpuBufferPool& pool = VertexBufferPool();
  // Ages 10, 5, 2 from oldest to most recent.
  GlBuffer a = Recyclable(64), b = Recyclable(64), c = Recyclable(64);
  const uint32_t nameB = b.name;
  VertexBuffer::ReleaseOrRecycle(a);
  // The steps add up per entry: the first buffer ages 5 + 3 + 2 = 10, the second 3 + 2 = 5 and the
  // third 2. The third has not reached 4, which leaves the second as the most recent one that has
  // rested.
  Age(pool, 5);
  VertexBuffer::ReleaseOrRecycle(b);
  Age(pool, 3);
  VertexBuffer::ReleaseOrRecycle(c);
  Age(pool, 2);
  GlBuffer out;
  ASSERT_TRUE(pool.Take(out, 64));
  EXPECT_EQ(out.name, nameB);
  VertexBuffer::Release(out);

  // Whatever younger entries hold, an oldest entry of age 3 misses.
  pool.ReleaseGpuObjects();
  GlBuffer d = Recyclable(64);
  VertexBuffer::ReleaseOrRecycle(d);
  Age(pool, 3);
  EXPECT_FALSE(pool.Take(out, 64));
  // One more step takes the entry from age 3 to 4, and the same request now succeeds.
  pool.AgeEntries();
  EXPECT_TRUE(pool.Take(out, 64));
  VertexBuffer::Release(out);
}

// The first row describes a buffer that is pooled, and each later row changes one property of it.
// That way a failing row names the condition that was lost.
TEST_F(BufferPoolTest, OnlyQualifyingBuffersArePooledTheRestAreDeleted) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t indexType;
    bool mapped;
    uint64_t backendId;  // 0: the buffer's own
    bool pooled;
  };
  const Case cases[] = {
      {"16-bit recyclable", GlBuffer::kDynamic, GL_UNSIGNED_SHORT, false, 0, true},
      {"32-bit indices", GlBuffer::kDynamic, GL_UNSIGNED_INT, false, 0, false},
      {"mapped", GlBuffer::kDynamic, GL_UNSIGNED_SHORT, true, 0, false},
      {"made without a main context (id 2)", GlBuffer::kDynamic, GL_UNSIGNED_SHORT, false, 2, false},
      {"not recyclable", 0, GL_UNSIGNED_SHORT, false, 0, false},
      {"mapping failed once", GlBuffer::kDynamic | GlBuffer::kNeverRecycle, GL_UNSIGNED_SHORT, false, 0, false},
  };
  GpuBufferPool& pool = IndexBufferPool();
  for (const Case& c : cases) {
    pool.ReleaseGpuObjects();
    IndexBuffer buffer;
    ASSERT_TRUE(GlBuffer::Create(buffer, kGlElementArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 128,
                                 c.flags | GlBuffer::kNotTracked, nullptr));
    const uint32_t name = buffer.name;
    // These fields are set by hand after creation to put the record into the wanted state. No real
    // mapping takes place, so there is nothing to unmap in GL.
    buffer.indexType = c.indexType;
    buffer.mapped = c.mapped;
    // The first context generation is 2 as well: move the context on one
    // generation so that id 2 means what it means after any reset.
    const uint64_t generation = context->cache.backendId;
    if (c.backendId != 0) {
      buffer.backendId = c.backendId;
      // The buffer now carries id 2 and the context id 3, so the release must treat the name as
      // belonging to an earlier context.
      context->cache.backendId = c.backendId + 1;
    }
    IndexBuffer::ReleaseOrRecycle(buffer);
    // The real generation returns before the checks, so that the remaining cases and the teardown
    // work with the id their buffers were made under.
    context->cache.backendId = generation;
    // The caller's record is emptied whether the buffer was pooled, deleted or given up as
    // foreign, so no second owner of the name remains.
    EXPECT_EQ(buffer.name, 0u) << c.what;
    EXPECT_EQ(buffer.size, 0u) << c.what;
    EXPECT_FALSE(buffer.mapped) << c.what;
    EXPECT_EQ(pool.EntryCount(), c.pooled ? 1u : 0u) << c.what;
    if (c.backendId != 0) {
      // A name of an earlier GL context is not deleted in this one, which
      // may have handed the same number to another buffer.
      EXPECT_EQ(glIsBuffer(name), GL_TRUE) << c.what;
      // The release left this name alone, so the test has to delete it to avoid leaking the
      // buffer.
      glDeleteBuffers(1, &name);
      continue;
    }
    EXPECT_EQ(glIsBuffer(name), c.pooled ? GL_TRUE : GL_FALSE) << c.what;
  }
  // A pooled index buffer comes back with its index type.
  pool.ReleaseGpuObjects();
  IndexBuffer buffer;
  ASSERT_TRUE(GlBuffer::Create(buffer, kGlElementArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 128,
                               GlBuffer::kDynamic | GlBuffer::kNotTracked, nullptr));
  buffer.indexType = GL_UNSIGNED_SHORT;
  // 128 bytes hold 64 indices of two bytes. Both index fields are set by hand here because the
  // test creates the buffer through GlBuffer::Create and not through CreateIndexBuffer.
  buffer.indexCount = 64;
  IndexBuffer::ReleaseOrRecycle(buffer);
  // The index type moves into the pool entry together with the name, and -1 marks the emptied
  // record.
  EXPECT_EQ(buffer.indexType, -1);
  Age(pool, 4);
  IndexBuffer out;
  ASSERT_TRUE(pool.Take(out, 128));
  EXPECT_EQ(out.indexType, GL_UNSIGNED_SHORT);
  EXPECT_EQ(out.indexCount, 64u);
  IndexBuffer::Release(out);
}

TEST_F(BufferPoolTest, ADeviceResetEmptiesThePoolsAndLaterReturnsArePooledAgain) {
  GpuBufferPool& pool = VertexBufferPool();
  GlBuffer a = Recyclable(64);
  const uint32_t name = a.name;
  VertexBuffer::ReleaseOrRecycle(a);
  // The first notice must empty the pool and delete its GL names. The pool object itself stays
  // usable, which the return after the second notice proves.
  device->TellReset(0);
  EXPECT_EQ(pool.EntryCount(), 0u);
  EXPECT_EQ(glIsBuffer(name), GL_FALSE);
  device->TellReset(1);
  GlBuffer b = Recyclable(64);
  VertexBuffer::ReleaseOrRecycle(b);
  EXPECT_EQ(pool.EntryCount(), 1u);
}

// The names are kept in a global because a GL entry point is a plain function pointer and has no
// room for test state.
std::vector<GLuint> gDeletedBuffers;
void GLAPIENTRY RecordDeleteBuffers(GLsizei n, const GLuint* names) {
  gDeletedBuffers.insert(gDeletedBuffers.end(), names, names + n);
  // The real function is called so that the buffers do go away. Calling the counter's table entry
  // instead would lead straight back into this function.
  RealGlFunctions().DeleteBuffers(n, names);
}

TEST_F(BufferPoolTest, ThePoolsAreEmptiedBeforeTheRenderDeviceGoes) {
  GlBuffer a = Recyclable(64);
  const GLuint nameA = a.name;
  VertexBuffer::ReleaseOrRecycle(a);
  GlBuffer b = Recyclable(32);
  const GLuint nameB = b.name;
  PixelBuffer::ReleaseOrRecycle(b);
  // Once the device is destroyed there is no context left to ask with glIsBuffer, so the deletions
  // are recorded while they happen. The list is cleared first in case the test runs more than once
  // in a process.
  gDeletedBuffers.clear();
  GlCallCounter::Install();
  GlCallCounter::Table().DeleteBuffers = &RecordDeleteBuffers;
  RenderDevice::Destroy();
  GlCallCounter::Uninstall();
  // Both GL names were deleted while the context still existed.
  EXPECT_NE(std::find(gDeletedBuffers.begin(), gDeletedBuffers.end(), nameA), gDeletedBuffers.end());
  EXPECT_NE(std::find(gDeletedBuffers.begin(), gDeletedBuffers.end(), nameB), gDeletedBuffers.end());
  EXPECT_EQ(GpuBufferPool::Existing(BufferPoolKind::kVertex), nullptr);
  EXPECT_EQ(GpuBufferPool::Existing(BufferPoolKind::kPixel), nullptr);
}

// Where ranges cannot be mapped, mode 2 first gives the buffer new storage and then writes, while
// mode 4 writes into the storage it has. Where they can, neither upload call may be made. The
// counts tell the paths apart, and the read-back proves that the bytes arrive on each of them.
TEST_F(BufferPoolTest, UpdatesWriteThroughAMappingOrOrphanWithoutOne) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    bool mapRange;
    int32_t mode;
    uint64_t bufferData;  // glBufferData calls
    uint64_t subData;     // glBufferSubData calls
  };
  const Case cases[] = {
      {false, 2, 1, 1},  // orphaned first
      {false, 4, 0, 1},
      {true, 2, 0, 0},   // mapped, invalidating the buffer
      {true, 4, 0, 0},
  };
  // The capability is forced per case so that both paths run on one driver. The detected value is
  // put back at the end.
  const bool hadMapRange = device->capabilities.hasMapBufferRange;
  for (const Case& c : cases) {
    device->capabilities.hasMapBufferRange = c.mapRange;
    GlBuffer buffer;
    ASSERT_TRUE(GlBuffer::Create(buffer, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 16,
                                 GlBuffer::kDynamic | GlBuffer::kNotTracked, nullptr));
    // Counting starts after the buffer is created, because the upload call that allocates its
    // storage would otherwise be counted too.
    GlCallCounter::Install();
    GlBuffer::Update(buffer, kGlArrayBuffer, GL_DYNAMIC_DRAW, 4, 8, bytes.data(), c.mode);
    EXPECT_EQ(GlCallCounter::Count(GlFunctionId::BufferData), c.bufferData) << c.mapRange << " mode " << c.mode;
    EXPECT_EQ(GlCallCounter::Count(GlFunctionId::BufferSubData), c.subData) << c.mapRange << " mode " << c.mode;
    GlCallCounter::Uninstall();
    // Only bytes 4 to 11, the range just written, are compared. Orphaning or invalidating leaves
    // the other bytes of the buffer undefined.
    std::vector<uint8_t> read(8, 0);
    glBindBuffer(GL_ARRAY_BUFFER, buffer.name);
    glGetBufferSubData(GL_ARRAY_BUFFER, 4, 8, read.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(read, bytes) << c.mapRange << " mode " << c.mode;
    EXPECT_EQ(buffer.flags & GlBuffer::kNeverRecycle, 0u);
    GlBuffer::Release(buffer, kGlArrayBuffer);
  }
  device->capabilities.hasMapBufferRange = hadMapRange;
}

TEST_F(BufferPoolTest, CreatedIndexBuffersCountTheirIndicesAndMovesHandTheNameOver) {
  struct Case {
    int32_t type;
    uint32_t count;
  };
  // The index count is the byte size divided by the index width: 600 / 2 = 300 for 16-bit and 600
  // / 4 = 150 for 32-bit indices.
  for (const Case& c : {Case{GL_UNSIGNED_SHORT, 300}, Case{GL_UNSIGNED_INT, 150}}) {
    IndexBuffer buffer;
    ASSERT_TRUE(CreateIndexBuffer(buffer, 600, nullptr, c.type));
    EXPECT_EQ(buffer.indexType, c.type);
    EXPECT_EQ(buffer.indexCount, c.count);
    EXPECT_EQ(buffer.flags, 0u) << "never pooled";
    // With flags of 0 this call deletes the buffer instead of keeping it, so the pool count stays
    // at zero.
    IndexBuffer::ReleaseOrRecycle(buffer);
    EXPECT_EQ(IndexBufferPool().EntryCount(), 0u);
  }
  VertexBuffer vertices;
  ASSERT_TRUE(CreateVertexBuffer(vertices, 48, nullptr));
  const uint32_t name = vertices.name;
  // The cast picks the move constructor of the base record. The name must leave the source, or
  // both records would delete the same buffer.
  GlBuffer moved(std::move(static_cast<GlBuffer&>(vertices)));
  EXPECT_EQ(moved.name, name);
  EXPECT_EQ(vertices.name, 0u);
  VertexBuffer::Release(vertices);  // deletes nothing
  EXPECT_EQ(glIsBuffer(name), GL_TRUE);
  VertexBuffer::Release(moved);
  EXPECT_EQ(glIsBuffer(name), GL_FALSE);
}

// Answers null, as glGetString does when it fails.
const GLubyte* GLAPIENTRY NoString(GLenum) { return nullptr; }

TEST_F(BufferPoolTest, GlStringsAreReadOrLeftEmpty) {
  std::string text = "old";
  EXPECT_TRUE(GetGlString(text, GL_VERSION));
  EXPECT_FALSE(text.empty());
  GlCallCounter::Install();
  GlCallCounter::Table().GetString = &NoString;
  // The text still holds the version from the first call. A failed read has to clear it, so that a
  // stale value is not taken for the answer.
  EXPECT_FALSE(GetGlString(text, GL_VERSION));
  EXPECT_TRUE(text.empty());
  GlCallCounter::Uninstall();
}

}  // namespace
}  // namespace hlx::test
