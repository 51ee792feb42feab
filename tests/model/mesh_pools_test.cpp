// The fixed pools behind meshes and their geometry: the heap fallback of a
// full pool, slots given back, and geometry shared or copied between meshes.
#include <gtest/gtest.h>

#include <vector>

#include "model/RenderModel.h"

namespace hlx {
namespace {

TEST(MeshPools, The10241stTriangleMeshComesFromTheHeap) {
  RenderModel owner;
  // The pool is shared by the whole process, so the test fills what is left instead of assuming
  // that it starts empty.
  const int32_t free = MeshRenderablePool::Get().capacity() - MeshRenderablePool::Get().inUse();
  ASSERT_EQ(MeshRenderablePool::Get().capacity(), 10240);
  std::vector<MeshHandle> held;
  held.reserve(static_cast<size_t>(free) + 1);
  for (int32_t i = 0; i < free; ++i) held.push_back(NewMeshRenderable(&owner));
  for (const MeshHandle& h : held) ASSERT_EQ(h.get_deleter().fromHeap, 0);
  // With every slot taken, the next mesh still succeeds, and its deleter records that it must be
  // freed on the heap rather than returned to the pool.
  held.push_back(NewMeshRenderable(&owner));
  EXPECT_EQ(held.back().get_deleter().fromHeap, 1);
  EXPECT_EQ(held.back()->owner, &owner);
  held.pop_back();  // freed through the heap path
  held.erase(held.begin());  // a slot comes free
  MeshHandle again = NewMeshRenderable(&owner);
  EXPECT_EQ(again.get_deleter().fromHeap, 0);
  // The new mesh took the slot just released, so the pool is full again; the heap mesh never
  // counted towards it.
  EXPECT_EQ(MeshRenderablePool::Get().inUse(), 10240);
}

TEST(MeshPools, PoolSizesAndGeometryPoolFallback) {
  EXPECT_EQ(BillboardRenderablePool::Get().capacity(), 640);
  EXPECT_EQ(ModelAnchorPool::Get().capacity(), 768);
  EXPECT_EQ(MeshGeometryPool::Get().capacity(), 15360);
  EXPECT_EQ(QuadGeometryPool::Get().capacity(), 512);
  // Slots still held elsewhere are left out, so the loop below uses up exactly the remaining ones.
  const int32_t free = QuadGeometryPool::Get().capacity() - QuadGeometryPool::Get().inUse();
  std::vector<std::shared_ptr<BillboardMesh>> held;
  for (int32_t i = 0; i < free; ++i) held.push_back(NewQuadGeometry());
  EXPECT_FALSE((PooledFromHeap<QuadGeometryPool>(held.back())));
  auto extra = NewQuadGeometry();
  EXPECT_TRUE((PooledFromHeap<QuadGeometryPool>(extra)));
  // The heap geometry is still alive here but takes no slot, so the count can only drop through
  // the pooled one released next.
  const int32_t inUse = QuadGeometryPool::Get().inUse();
  held.pop_back();
  EXPECT_EQ(QuadGeometryPool::Get().inUse(), inUse - 1);  // the last reference gave the slot back
}

TEST(MeshPools, CopiesShareOrDuplicateGeometry) {
  RenderModel a, b;
  MeshHandle source = NewMeshRenderable(&a);
  source->geometry->positions.push_back(VertexPosition{1, 2, 3, 0, 0});
  source->geometry->indexLists[0] = {0, 0, 0};
  source->drawRecords.push_back(DrawRecord{});
  ModelMesh* geometry = source->geometry.get();
  {
    // Passing true makes the copy hold another reference to the same geometry, while the records
    // are copied and the owner becomes b. The inner scope ends that reference before the count is
    // checked again.
    MeshHandle shared = MeshRenderablePool::Acquire(*source, &b, true);
    EXPECT_EQ(shared->geometry.get(), geometry);
    EXPECT_EQ(source->geometry.use_count(), 2);
    EXPECT_EQ(shared->owner, &b);
    EXPECT_EQ(shared->drawRecords.size(), 1u);
  }
  EXPECT_EQ(source->geometry.use_count(), 1);  // releasing the copy leaves the source's geometry
  EXPECT_EQ(source->geometry->positions.size(), 1u);
  // Passing false gives the copy separate geometry, itself taken from the pool, with equal
  // vertices and index lists.
  MeshHandle deep = MeshRenderablePool::Acquire(*source, &b, false);
  EXPECT_NE(deep->geometry.get(), geometry);
  EXPECT_FALSE((PooledFromHeap<MeshGeometryPool>(deep->geometry)));
  EXPECT_EQ(deep->geometry->positions[0].y, 2.0f);
  EXPECT_EQ(deep->geometry->indexLists[0], source->geometry->indexLists[0]);
}

}  // namespace
}  // namespace hlx
