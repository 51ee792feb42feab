// Draw-record ordering: each mesh's records sorted by draw byte, with the
// mesh's arrays rewritten so every record's data lies together.
#include <algorithm>
#include <numeric>

#include "model/RenderModel.h"

namespace hlx {

namespace {

// Returns positions rather than sorted records, because the callers still need the old ranges to
// copy from. The sort is stable, so records with equal bytes keep their order: bytes 5, 2, 5 give
// 1, 0, 2.
std::vector<size_t> OrderByDrawByte(const std::vector<DrawRecord>& records) {
  std::vector<size_t> order(records.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&records](size_t a, size_t b) { return records[a].drawByte < records[b].drawByte; });
  return order;
}

// The part of [first, end) that lies inside an array of `size` entries.
void Clip(int32_t first, int32_t end, size_t size, uint32_t& from, uint32_t& to) {
  // With size 6, the range -3 to 10 becomes 0 to 6. A reversed range becomes empty, so the
  // iterator ranges built from the result are always valid.
  from = static_cast<uint32_t>(std::clamp<int64_t>(first, 0, static_cast<int64_t>(size)));
  to = static_cast<uint32_t>(std::clamp<int64_t>(end, 0, static_cast<int64_t>(size)));
  if (to < from) to = from;
}

// Copies each record's slice of every array into new arrays in sorted order, then swaps them in
// and rebuilds what refers to vertex or index positions: groups and tag runs. A mesh without
// records is left as it is.
void OrderMesh(MeshRenderable& mesh) {
  std::vector<DrawRecord>& records = mesh.drawRecords;
  if (records.empty()) return;
  ModelMesh& g = *mesh.geometry;
  const std::vector<size_t> order = OrderByDrawByte(records);
  // At least one list is rewritten, whatever the mesh's count says, and never more than the array
  // holds. The ranges inside the records are renumbered for all levels.
  const uint32_t lists = std::max<uint32_t>(1, std::min<uint32_t>(g.indexListCount, kMeshDetailLevels));

  std::vector<DrawRecord> newRecords;
  std::vector<uint16_t> newLists[kMeshDetailLevels];
  for (uint32_t l = 0; l < lists; ++l) newLists[l].reserve(g.indexLists[l].size());
  std::vector<uint16_t> newColours;
  std::vector<uint8_t> newAlphas;
  std::vector<VertexAttributes> newAttributes;
  std::vector<VertexPosition> newPositions;
  int32_t running[kMeshDetailLevels] = {0, 0, 0, 0, 0};
  int32_t vertexRunning = 0;
  for (size_t index : order) {
    const DrawRecord& old = records[index];
    DrawRecord record = old;
    for (uint32_t l = 0; l < kMeshDetailLevels; ++l) {
      const int32_t length = std::max(0, old.indexRanges[l].end - old.indexRanges[l].first);
      // Ranges are laid end to end in the new order, each starting where the previous one stopped.
      // The tag runs below depend on that.
      record.indexRanges[l] = {running[l], running[l] + length};
      running[l] += length;
    }
    const int32_t vertexLength = std::max(0, old.vertexRange.end - old.vertexRange.first);
    record.vertexRange = {vertexRunning, vertexRunning + vertexLength};
    vertexRunning += vertexLength;
    for (uint32_t l = 0; l < lists; ++l) {
      uint32_t from, to;
      Clip(old.indexRanges[l].first, old.indexRanges[l].end, g.indexLists[l].size(), from, to);
      for (uint32_t i = from; i < to; ++i) {
        // Indices follow their vertices: if a record's vertices move from 100 to 20, index 105
        // becomes 25. This holds as long as a record's indices point into its own vertex range.
        newLists[l].push_back(static_cast<uint16_t>(g.indexLists[l][i] - old.vertexRange.first + record.vertexRange.first));
      }
    }
    // Colours and alphas are kept per triangle, so the first list's range is divided by 3: indices
    // 30 to 60 own faces 10 to 20.
    if (old.indexRanges[0].end > old.indexRanges[0].first) {
      uint32_t from, to;
      Clip(old.indexRanges[0].first / 3, old.indexRanges[0].end / 3, g.faceColours.size(), from, to);
      newColours.insert(newColours.end(), g.faceColours.begin() + from, g.faceColours.begin() + to);
      Clip(old.indexRanges[0].first / 3, old.indexRanges[0].end / 3, g.faceAlphas.size(), from, to);
      newAlphas.insert(newAlphas.end(), g.faceAlphas.begin() + from, g.faceAlphas.begin() + to);
    }
    uint32_t from, to;
    Clip(old.vertexRange.first, old.vertexRange.end, g.attributes.size(), from, to);
    newAttributes.insert(newAttributes.end(), g.attributes.begin() + from, g.attributes.begin() + to);
    Clip(old.vertexRange.first, old.vertexRange.end, g.positions.size(), from, to);
    newPositions.insert(newPositions.end(), g.positions.begin() + from, g.positions.begin() + to);
    newRecords.push_back(record);
  }
  // Parts of a list no record covers are zero-filled, so every list keeps its length.
  for (uint32_t l = 0; l < lists; ++l) {
    newLists[l].resize(g.indexLists[l].size(), 0);
    g.indexLists[l] = std::move(newLists[l]);
  }
  // Unlike the index lists, these arrays are not padded and hold only what the records cover. They
  // are replaced after the loop, because every pass reads slices of the old ones.
  g.faceColours = std::move(newColours);
  g.faceAlphas = std::move(newAlphas);
  g.attributes = std::move(newAttributes);
  g.positions = std::move(newPositions);

  // The groups list vertex numbers, which the move has made stale, so they are built again from
  // each vertex's slot. A first pass counts the vertices per slot, so that GroupForSlot gets the
  // final size of each group.
  if (!g.groups.empty()) {
    g.groups.clear();
    uint32_t counts[256] = {};
    for (const VertexPosition& p : g.positions) ++counts[p.groupSlot];
    for (size_t k = 0; k < g.positions.size(); ++k) {
      const uint8_t slot = g.positions[k].groupSlot;
      GroupForSlot(g.groups, slot, counts[slot]).vertices.push_back(static_cast<uint16_t>(k));
    }
  }

  std::vector<TagRun> runs;
  // Runs are made only if at least one record has a tag of 0 or more. Neighbouring records with
  // the same tag share a run, so tags 3, 3, -1, 3 give three runs.
  const bool tagged = std::any_of(newRecords.begin(), newRecords.end(), [](const DrawRecord& r) { return r.drawTag >= 0; });
  if (tagged) {
    TagRun run;
    run.drawTag = newRecords[0].drawTag;
    for (uint32_t l = 0; l < kMeshDetailLevels; ++l) run.ranges[l].first = newRecords[0].indexRanges[l].first;
    for (size_t i = 1; i < newRecords.size(); ++i) {
      if (newRecords[i].drawTag == run.drawTag) continue;
      // A run ends where the next record starts, which is exact because the new ranges leave no
      // gaps.
      for (uint32_t l = 0; l < kMeshDetailLevels; ++l) run.ranges[l].end = newRecords[i].indexRanges[l].first;
      runs.push_back(run);
      run = TagRun{};
      run.drawTag = newRecords[i].drawTag;
      for (uint32_t l = 0; l < kMeshDetailLevels; ++l) run.ranges[l].first = newRecords[i].indexRanges[l].first;
    }
    // The loop closes a run only when the tag changes, so the last one is closed here.
    for (uint32_t l = 0; l < kMeshDetailLevels; ++l) run.ranges[l].end = newRecords.back().indexRanges[l].end;
    runs.push_back(run);
  }
  // Assigned even when empty, so runs from an earlier order do not stay behind.
  mesh.tagRuns = std::move(runs);
  // Must come last: old refers into this vector during the copy, and the runs are read from
  // newRecords.
  records = std::move(newRecords);
}

// The same rewrite as OrderMesh for quads, with a single index list, one vertex array and no tag
// runs.
void OrderBillboard(BillboardRenderable& billboard) {
  std::vector<DrawRecord>& records = billboard.drawRecords;
  if (records.empty()) return;
  BillboardMesh& g = *billboard.geometry;
  const std::vector<size_t> order = OrderByDrawByte(records);
  std::vector<DrawRecord> newRecords;
  std::vector<uint16_t> newIndices;
  std::vector<uint16_t> newColours;
  std::vector<uint8_t> newAlphas;
  std::vector<BillboardVertex> newVertices;
  int32_t running = 0;
  int32_t vertexRunning = 0;
  for (size_t index : order) {
    const DrawRecord& old = records[index];
    DrawRecord record = old;
    const int32_t length = std::max(0, old.indexRanges[0].end - old.indexRanges[0].first);
    record.indexRanges[0] = {running, running + length};
    running += length;
    const int32_t vertexLength = std::max(0, old.vertexRange.end - old.vertexRange.first);
    record.vertexRange = {vertexRunning, vertexRunning + vertexLength};
    vertexRunning += vertexLength;
    uint32_t from, to;
    Clip(old.indexRanges[0].first, old.indexRanges[0].end, g.indices.size(), from, to);
    for (uint32_t i = from; i < to; ++i) {
      newIndices.push_back(static_cast<uint16_t>(g.indices[i] - old.vertexRange.first + record.vertexRange.first));
    }
    if (length > 0) {
      // Each quad has six indices and one colour and alpha, so indices 12 to 24 own quads 2 and 3.
      Clip(old.indexRanges[0].first / 6, old.indexRanges[0].end / 6, g.quadColours.size(), from, to);
      newColours.insert(newColours.end(), g.quadColours.begin() + from, g.quadColours.begin() + to);
      Clip(old.indexRanges[0].first / 6, old.indexRanges[0].end / 6, g.quadAlphas.size(), from, to);
      newAlphas.insert(newAlphas.end(), g.quadAlphas.begin() + from, g.quadAlphas.begin() + to);
    }
    Clip(old.vertexRange.first, old.vertexRange.end, g.vertices.size(), from, to);
    newVertices.insert(newVertices.end(), g.vertices.begin() + from, g.vertices.begin() + to);
    newRecords.push_back(record);
  }
  // Padded with zeros to the old length, as the mesh lists are.
  newIndices.resize(g.indices.size(), 0);
  g.indices = std::move(newIndices);
  g.quadColours = std::move(newColours);
  g.quadAlphas = std::move(newAlphas);
  g.vertices = std::move(newVertices);
  if (!g.groups.empty() && !g.vertices.empty()) {
    g.groups.clear();
    for (size_t k = 0; k < g.vertices.size(); ++k) {
      GroupForSlot(g.groups, g.vertices[k].groupSlot, 0).vertices.push_back(static_cast<uint16_t>(k));
    }
  }
  records = std::move(newRecords);
}

}  // namespace

// Each renderable is ordered on its own and nothing moves between them. Afterwards the first
// record holds the lowest draw byte, which is the one SortMeshes compares.
void RenderModel::OrderDrawRecords() {
  for (MeshHandle& mesh : meshes) OrderMesh(*mesh);
  for (BillboardHandle& b : billboards) OrderBillboard(*b);
}

}  // namespace hlx
