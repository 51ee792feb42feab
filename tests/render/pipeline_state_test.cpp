// Pipeline states without a GL context: pooled state blocks, the preset
// records, vertex layouts and their keys, the shader input names and the
// owned argument arrays of recorded commands.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render/gl/RenderCommand.h"
#include "render/pipeline/ArgumentArray.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderInputNames.h"

namespace hlx {
namespace {

// A new block is as large as the pool's whole capacity so far, so the blocks hold 512, 512 and
// 1024 slots and the total goes 512, 1024, 2048. The live vector keeps the pointers in allocation
// order: indices 0 to 511 lie in the first block, 512 to 1023 in the second, 1024 in the third.
TEST(StateBlockPool, GrowsByDoublingAndRefillsTheFirstBlockFirst) {
  StateBlockPool<OutputState> pool;
  std::vector<OutputState*> live;
  for (int i = 0; i < 512; ++i) live.push_back(pool.Allocate());
  EXPECT_EQ(pool.BlockCount(), 1u);
  live.push_back(pool.Allocate());  // the 513th
  ASSERT_EQ(pool.BlockCount(), 2u);
  EXPECT_EQ(pool.BlockAt(1).capacity, 512u);
  EXPECT_TRUE(pool.BlockAt(1).Holds(live[512]));
  while (live.size() < 1024) live.push_back(pool.Allocate());
  EXPECT_EQ(pool.BlockCount(), 2u);
  live.push_back(pool.Allocate());  // the 1025th
  ASSERT_EQ(pool.BlockCount(), 3u);
  EXPECT_EQ(pool.BlockAt(2).capacity, 1024u);
  EXPECT_TRUE(pool.BlockAt(2).Holds(live[1024]));

  // A slot freed in block 2 waits until block 1 is full again.
  OutputState* second = live[600];
  OutputState* first = live[10];
  // The slot in the later block is freed first, so a pool that simply reused the most recent or
  // the oldest free slot could not pass both allocations below by chance of position alone: block
  // order decides.
  EXPECT_TRUE(pool.Free(second));
  EXPECT_TRUE(pool.Free(first));
  EXPECT_FALSE(pool.Free(first)) << "already free";
  EXPECT_EQ(pool.Allocate(), first);
  // The third block still has 1023 unused slots here, yet the hole in the second block is taken
  // before them.
  OutputState* next = pool.Allocate();
  EXPECT_EQ(next, second) << "block 1 is full again, so block 2's free slot";
  // An object on the stack belongs to no block, so Free must refuse it by its address and report
  // false.
  OutputState outside;
  EXPECT_FALSE(pool.Contains(&outside));
  EXPECT_FALSE(pool.Free(&outside));
  // Reset gives up the slots and not the memory: 512 + 512 + 1024 = 2048 slots remain. The
  // pointers in live no longer stand for allocated slots after this.
  pool.Reset();
  EXPECT_EQ(pool.Used(), 0u);
  EXPECT_EQ(pool.Capacity(), 2048u) << "blocks stay with the pool";
}

TEST(PipelineStateBlocks, LazyBlocksCopiesAndRelease) {
  PipelineState state;
  RenderStateBlock& block = state.GetRenderState();
  // The Get accessors create a block on first use and return that same block afterwards, while
  // RenderState(), Output() and VertexInput() just report the pointer, which may be null.
  EXPECT_EQ(&block, &state.GetRenderState());
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  // Addresses are compared, not values: a fresh render block points at row 0 of the shared preset
  // tables and holds no state objects of its own.
  EXPECT_EQ(block.blend, &presets.blend[0]);
  EXPECT_EQ(block.depthStencil, &presets.depthStencil[0]);
  EXPECT_EQ(block.raster, &presets.raster[0]);
  EXPECT_EQ(block.program, nullptr);

  OutputState& output = state.GetOutput();
  for (int i = 0; i < 3; ++i) output.viewports.push_back(Viewport{i, 0, 10, 10, 0.0f, 1.0f});
  PipelineState copy;
  copy.CopyFrom(state);
  // The assertion stops the test here if both states share one output block, since the write to
  // viewport 1 below would then change the source too.
  ASSERT_NE(copy.Output(), state.Output());
  copy.GetOutput().viewports[1].x = 99;
  EXPECT_EQ(state.Output()->viewports[1].x, 1) << "the copy has storage of its own";
  EXPECT_EQ(copy.Output()->viewports.size(), 3u);

  // External blocks are shared by copies and left alone by Release.
  VertexInputState external;
  // A block set from outside stays the caller's property. The state stores its address, so the
  // block has to stay alive for as long as a state uses it.
  state.SetVertexInput(&external);
  PipelineState shared;
  shared.CopyFrom(state);
  EXPECT_EQ(shared.VertexInput(), &external);
  // The pools are shared by the whole process and other states here hold blocks too, so the test
  // compares with an earlier reading and not with a fixed number.
  const uint64_t usedBefore = GetRenderStatePool().Used();
  state.Release();
  // Release treats the two kinds of block differently: the pooled render and output blocks go back
  // and their pointers become null, but the external pointer stays set.
  EXPECT_EQ(state.VertexInput(), &external);
  EXPECT_EQ(state.RenderState(), nullptr);
  EXPECT_EQ(state.Output(), nullptr);
  EXPECT_EQ(GetRenderStatePool().Used(), usedBefore - 1);

  // Setting no vertex input frees a pooled one; the next access makes a new one.
  PipelineState fresh;
  fresh.GetVertexInput();
  // Read after the first access, so the count already includes the block of fresh. It must fall by
  // one on the null set and return to the same value on the next access.
  const uint64_t inputs = GetVertexInputPool().Used();
  fresh.SetVertexInput(nullptr);
  EXPECT_EQ(fresh.VertexInput(), nullptr);
  EXPECT_EQ(GetVertexInputPool().Used(), inputs - 1);
  fresh.GetVertexInput();
  EXPECT_EQ(GetVertexInputPool().Used(), inputs);
  shared.SetVertexInput(nullptr);
}

// A vertex array object records the buffers and attribute formats it was set up with, so a cached
// one is valid just as long as these stay the same. The setters compare the new source with the
// old one and drop the array on a difference.
TEST(PipelineStateBlocks, VertexInputKeepsItsVertexArrayOnlyWhileTheSourceIsUnchanged) {
  VertexAttribute list[2];
  VertexAttribute::Init(list[0], 0, "aPos", 2, 0, kSemanticPosition, 0);
  VertexAttribute::Init(list[1], 0, "aTexCoord", 1, 0, kSemanticTexCoord, 0);
  VertexLayout layout;
  layout.SetAttributes(list);
  VertexLayout sameLayout;
  sameLayout.SetAttributes(list);
  GpuBuffer first;
  first.name = 5;
  GpuBuffer second;
  second.name = 6;
  VertexInputState block;
  block.SetVertexBuffer(&layout, &first);
  block.vertexArray = std::make_shared<VertexArray>();
  // The layout object is another one at another address, but its content is equal, so the
  // comparison must go by content.
  block.SetVertexBuffer(&sameLayout, &first);
  EXPECT_TRUE(block.vertexArray) << "an equal layout and the same buffer";
  block.SetVertexBuffer(&layout, &second);
  EXPECT_FALSE(block.vertexArray) << "another buffer of the same layout";
  // The previous step dropped the array. Without a new one here the next EXPECT_FALSE would pass
  // whatever the setter did.
  block.vertexArray = std::make_shared<VertexArray>();
  // The stream is changed without calling Init again, so the attribute's hash stays as it was. The
  // layout still counts as different because SetAttributes takes the stream into the key by
  // itself.
  list[1].stream = 1;
  sameLayout.SetAttributes(list);
  block.SetVertexBuffer(&sameLayout, &second);
  EXPECT_FALSE(block.vertexArray) << "a different layout";

  IndexBuffer indices;
  indices.name = 9;
  IndexBuffer sameName;
  sameName.name = 9;
  IndexBuffer otherName;
  otherName.name = 10;
  // The first index buffer is set before the array is stored, so the two checks below compare one
  // index buffer with another and not with none.
  block.SetIndexBuffer(&indices);
  block.vertexArray = std::make_shared<VertexArray>();
  block.SetIndexBuffer(&sameName);
  EXPECT_TRUE(block.vertexArray) << "another buffer under the same GL name";
  block.SetIndexBuffer(&otherName);
  EXPECT_FALSE(block.vertexArray);
}

TEST(DefaultRenderStatesTable, PresetsHoldTheirRows) {
  const DefaultRenderStates& s = DefaultRenderStates::Get();
  EXPECT_EQ(s.depthStencil[0], DepthStencilState{});
  EXPECT_EQ(s.raster[0], RasterState{});
  EXPECT_EQ(s.blend[0], BlendState{});
  // OpenGL's own initial cull mode is GL_BACK, so row 0 is not the state of a new context. Row 2
  // is the preset that culls back faces.
  EXPECT_EQ(s.raster[0].cullFace, static_cast<uint32_t>(GL_FRONT)) << "the default culls front faces";
  struct DepthCase {
    int index;
    bool test, clip, write;
    uint32_t func;
  };
  // Test, clip and write are independent flags. Row 6 turns testing and writing off but keeps
  // clipping, and row 7 tests without writing.
  for (const DepthCase& c : {DepthCase{1, true, false, true, GL_LESS}, DepthCase{2, true, true, true, GL_GREATER},
                             DepthCase{6, false, true, false, GL_LESS}, DepthCase{7, true, true, false, GL_LEQUAL}}) {
    const DepthStencilState& d = s.depthStencil[c.index];
    EXPECT_EQ(d.depthTest, c.test) << c.index;
    EXPECT_EQ(d.depthClip, c.clip) << c.index;
    EXPECT_EQ(d.depthWrite, c.write) << c.index;
    EXPECT_EQ(d.depthFunc, c.func) << c.index;
    EXPECT_FALSE(d.stencilTest);
  }
  EXPECT_EQ(s.raster[1].polygonMode, static_cast<uint32_t>(GL_LINE));
  EXPECT_EQ(s.raster[2].cullFace, static_cast<uint32_t>(GL_BACK));
  EXPECT_EQ(s.raster[3].cullFace, 0u);
  // Negative factor and units lower the depth that glPolygonOffset produces, which moves the
  // polygons towards the near plane under the usual depth range.
  EXPECT_EQ(s.raster[4].offsetFactor, -0.5f);
  EXPECT_EQ(s.raster[4].offsetUnits, -2.5f);
  // Two rows may hold equal values and still be separate objects, so code that compares preset
  // pointers sees rows 2 and 4 as different.
  EXPECT_EQ(s.blend[2], s.blend[4]);
  struct BlendCase {
    int index;
    bool coverage, enable;
    uint32_t srcColour, dstColour, srcAlpha, dstAlpha;
    uint8_t mask;
  };
  // The factors are checked for rows with blending off as well, such as row 12 with GL_ONE
  // throughout. The masks 7 and 8 of rows 8 and 12 share no bit and together make the full 15.
  for (const BlendCase& c :
       {BlendCase{1, true, false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, 15},
        BlendCase{3, true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 15},
        BlendCase{5, false, true, GL_DST_COLOR, GL_ZERO, GL_DST_ALPHA, GL_ZERO, 1},
        BlendCase{6, false, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO, 1},
        BlendCase{8, false, false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, 7},
        BlendCase{12, false, false, GL_ONE, GL_ONE, GL_ONE, GL_ONE, 8}}) {
    const BlendState& b = s.blend[c.index];
    EXPECT_EQ(b.alphaToCoverage, c.coverage) << c.index;
    EXPECT_EQ(b.blendEnable, c.enable) << c.index;
    EXPECT_EQ(b.sourceColour, c.srcColour) << c.index;
    EXPECT_EQ(b.destinationColour, c.dstColour) << c.index;
    EXPECT_EQ(b.sourceAlpha, c.srcAlpha) << c.index;
    EXPECT_EQ(b.destinationAlpha, c.dstAlpha) << c.index;
    EXPECT_EQ(b.writeMask, c.mask) << c.index;
  }
}

// Builds an attribute through Init, which also computes its hash. The index argument ends up in
// the attribute's offset field, which is part of the key; the layout tests leave it at 0 and check
// the byte offsets that SetAttributes computes.
VertexAttribute Entry(const char* name, uint32_t format, uint32_t semantic = kSemanticGeneric, uint32_t index = 0,
                      int32_t stream = 0) {
  VertexAttribute entry;
  VertexAttribute::Init(entry, stream, name, format, 0, semantic, static_cast<int32_t>(index));
  return entry;
}

TEST(VertexLayouts, OffsetsStridesAndStreams) {
  struct Case {
    std::vector<VertexAttribute> list;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> strides;
    int32_t streams;
  };
  // Offsets are running sums of the format sizes within a stream, with no padding for alignment.
  // The last case has sizes 64, 36, 8 and 3, giving offsets 0, 64, 100, 108 and a stride of 111. A
  // disabled attribute still takes its space: 12 + 2 + 2 = 16.
  const Case cases[] = {
      {{Entry("aUv", 1)}, {0}, {8}, 1},
      {{Entry("aPos", 2), Entry("aTexCoord", 1)}, {0, 12}, {20}, 1},
      {{Entry("aPos", 2), Entry("aTexCoord", 1, kSemanticTexCoord, 0, 1)}, {0, 0}, {12, 8}, 2},
      {{Entry("aPos", 2), Entry("aCascadeIndex", 17), Entry("aDummy0", 17, kSemanticDisabled)}, {0, 12, 14}, {16}, 1},
      {{Entry("aA", 29), Entry("aB", 28), Entry("aC", 27), Entry("aD", 7)}, {0, 64, 100, 108}, {111}, 1},
  };
  for (const Case& c : cases) {
    VertexLayout layout;
    layout.SetAttributes(c.list.data(), c.list.size());
    EXPECT_EQ(layout.offsets, c.offsets);
    EXPECT_EQ(layout.streamCount, c.streams);
    for (size_t s = 0; s < c.strides.size(); ++s) EXPECT_EQ(layout.strides[s], c.strides[s]) << s;
  }

  // A stream listed again after another starts a new run.
  VertexLayout runs;
  // The streams run 0, 1, 0, so streamCount is 3: it counts runs and not distinct streams, and the
  // offset restarts at 0 with each run.
  const VertexAttribute again[] = {Entry("aA", 0), Entry("aB", 0, 14, 0, 1), Entry("aC", 1)};
  runs.SetAttributes(again);
  EXPECT_EQ(runs.streamCount, 3);
  EXPECT_EQ(runs.offsets, (std::vector<uint32_t>{0, 0, 0}));
  // The later run of stream 0 replaces the stride of the earlier one: 8 from aC, not 4 and not the
  // sum 12.
  EXPECT_EQ(runs.strides[0], 8u);

  // Out-of-range streams stay inside the eight strides.
  VertexLayout wild;
  const VertexAttribute bad[] = {Entry("aA", 0, 14, 0, 9), Entry("aB", 0, 14, 0, -3)};
  wild.SetAttributes(bad);
  // Streams 9 and -3 both fall back to stream 0 and form one run, so its stride is 4 + 4 = 8.
  EXPECT_EQ(wild.streamCount, 1);
  EXPECT_EQ(wild.strides[0], 8u);
}

TEST(VertexLayouts, KeysFollowTheContent) {
  const VertexAttribute base[] = {Entry("aPos", 2, kSemanticPosition), Entry("aTexCoord", 1, kSemanticTexCoord)};
  VertexLayout a;
  a.SetAttributes(base);
  VertexLayout b;
  b.SetAttributes(base);
  EXPECT_EQ(a.key, b.key);
  EXPECT_NE(a.key, 0u);
  // The key of a one-entry list by the combine rule, written out.
  auto combine = [](uint32_t h, uint32_t v) { return h ^ (v + 0x9E3779B9u + (h << 6) + (h >> 2)); };
  VertexLayout single;
  const VertexAttribute one[] = {Entry("aUv", 1)};
  single.SetAttributes(one);
  // The order of these steps is part of the key, since combine gives other results for swapped
  // values. The first step yields 0 ^ (1 + 0x9E3779B9) = 0x9E3779BA. A value of 0 is mixed in too,
  // and the final 8 equals the stride of this layout.
  uint32_t expected = combine(0, 1);
  expected = combine(expected, one[0].hash);
  expected = combine(expected, 0);
  expected = combine(expected, 1);
  expected = combine(expected, 8);
  EXPECT_EQ(single.key, expected);

  // The set collects the key of each variation, so a new key must differ from the base and from
  // all earlier variations.
  std::set<uint32_t> keys = {a.key};
  auto vary = [&](auto change) {
    VertexAttribute list[2] = {base[0], base[1]};
    change(list[1]);
    // Init runs again after the change because the hash is computed there. Without it the layout
    // would be built from the hash of the old fields.
    VertexAttribute::Init(list[1], list[1].stream, list[1].name, list[1].format, list[1].normalised, list[1].usage,
                          list[1].offset);
    VertexLayout changed;
    changed.SetAttributes(list);
    EXPECT_TRUE(keys.insert(changed.key).second) << "a changed field gives a new key";
  };
  vary([](VertexAttribute& e) { e.name = "aTexCoord0"; });
  vary([](VertexAttribute& e) { e.format = 26; });
  vary([](VertexAttribute& e) { e.normalised = 1; });
  vary([](VertexAttribute& e) { e.usage = kSemanticGeneric; });
  vary([](VertexAttribute& e) { e.offset = 4; });
  VertexAttribute moved[2] = {base[0], base[1]};
  moved[1].stream = 1;
  EXPECT_EQ(moved[1].hash, base[1].hash) << "a field changed after Init leaves the hash";
  VertexLayout streamed;
  streamed.SetAttributes(moved);
  EXPECT_TRUE(keys.insert(streamed.key).second);

  // Formats with the same GL description keep their own keys.
  VertexLayout bytes;
  const VertexAttribute twelve[] = {Entry("aColour", 12)};
  bytes.SetAttributes(twelve);
  VertexLayout bytes21;
  const VertexAttribute twentyOne[] = {Entry("aColour", 21)};
  bytes21.SetAttributes(twentyOne);
  // The format id itself enters the key, so layouts that OpenGL would read alike are still told
  // apart.
  EXPECT_NE(bytes.key, bytes21.key);
  EXPECT_EQ(VertexAttributeFormatTable[12].componentType, VertexAttributeFormatTable[21].componentType);
}

// The registry stores addresses of layouts owned by the caller and looks them up by key. A second
// layout with an equal key does not replace the first.
TEST(VertexLayouts, RegistryKeepsTheFirstLayoutOfAKey) {
  const VertexAttribute list[] = {Entry("aPos", 2), Entry("aTexCoord", 1)};
  VertexLayout first;
  first.SetAttributes(list);
  VertexLayout second;
  second.SetAttributes(list);
  VertexLayoutRegistry registry;
  registry.Register(first);
  registry.Register(second);
  EXPECT_EQ(registry.Find(first.key), &first);
  // Removal goes by key and does not check which object was registered. Dropping a duplicate
  // therefore makes the first layout impossible to find, even though it still exists.
  registry.Unregister(second);
  EXPECT_EQ(registry.Find(first.key), nullptr) << "unregistering either removes the entry";
  EXPECT_EQ(registry.Size(), 0u);
}

TEST(VertexLayouts, StartUpListsAndFormatTable) {
  const StaticVertexLists& lists = GetStaticVertexLists();
  struct Case {
    const VertexAttribute* list;
    size_t count;
    std::vector<uint32_t> offsets;
    uint32_t stride;
  };
  // The lists are plain pointers, so the count must match the list. In the longest one the sizes
  // 12, 8, 8, 8, 8, 16, 16 add up to the stride 76.
  const Case cases[] = {
      {lists.cascadeIndex, 3, {0, 12, 14}, 16},
      {lists.positionTexCoord, 2, {0, 12}, 20},
      {lists.texCoord, 1, {0}, 8},
      {lists.positionColour, 2, {0, 12}, 28},
      {lists.positionTexCoordColour, 3, {0, 12, 20}, 36},
      {lists.fourTextureSets, 7, {0, 12, 20, 28, 36, 44, 60}, 76},
  };
  for (const Case& c : cases) {
    VertexLayout layout;
    layout.SetAttributes(c.list, c.count);
    EXPECT_EQ(layout.offsets, c.offsets);
    EXPECT_EQ(layout.strides[0], c.stride);
  }
  struct FormatCase {
    uint32_t id;
    uint32_t type, count, shaderType, bytes;
  };
  // The stored type and the shader type may differ: format 4 stores an unsigned integer that the
  // shader receives as a float. A matrix is counted in scalars, so format 28 has 9.
  for (const FormatCase& c : {FormatCase{0, GL_FLOAT, 1, GL_FLOAT, 4}, FormatCase{4, GL_UNSIGNED_INT, 1, GL_FLOAT, 4},
                              FormatCase{7, GL_BYTE, 3, GL_FLOAT_VEC3, 3},
                              FormatCase{19, GL_UNSIGNED_SHORT, 3, GL_FLOAT_VEC3, 6},
                              FormatCase{26, GL_HALF_FLOAT, 2, GL_FLOAT_VEC2, 4},
                              FormatCase{28, GL_FLOAT, 9, GL_FLOAT_MAT3, 36},
                              FormatCase{33, GL_UNSIGNED_INT, 4, GL_UNSIGNED_INT_VEC4, 16}}) {
    EXPECT_EQ(VertexAttributeFormatTable[c.id].componentType, c.type) << c.id;
    EXPECT_EQ(VertexAttributeFormatTable[c.id].componentCount, c.count) << c.id;
    EXPECT_EQ(VertexAttributeFormatTable[c.id].shaderType, c.shaderType) << c.id;
    // The byte sizes sit in a second table under the same ids, so both must change together. For
    // these rows the size is the component size times the count, as in 2 * 3 = 6 for format 19.
    EXPECT_EQ(kVertexFormatBytes[c.id], c.bytes) << c.id;
  }
}

// FNV-1 written out here from its definition: multiply first, then XOR.
uint32_t Fnv1(const std::string& text) {
  uint32_t h = 2166136261u;
  // Plain char may be signed. A byte above 127 would then be sign-extended and the XOR would flip
  // the upper 24 bits as well.
  for (unsigned char c : text) {
    // The unsigned product wraps modulo 2^32, which the hash relies on. Empty text skips the loop
    // and returns the starting value.
    h *= 16777619u;
    h ^= c;
  }
  return h;
}

TEST(ShaderInputNames, RecordsCarryTheirFnv1Hashes) {
  EXPECT_EQ(static_cast<size_t>(ShaderInput::kCount), 224u);
  EXPECT_EQ(static_cast<size_t>(PostProcessInput::kCount), 48u);
  EXPECT_EQ(HashFnv1(""), 2166136261u);
  for (const ShaderInputName& record : kShaderInputNames) {
    EXPECT_EQ(record.hash, Fnv1(record.name)) << record.name;
    const char first = record.name[0];
    EXPECT_TRUE(first == 'u' || first == 's' || first == 'a') << record.name;
    // Just the names that begin with 'a' are vertex attributes, so a uniform or sampler record
    // must keep the neutral semantic and normalisation.
    if (first != 'a') {
      EXPECT_EQ(record.semantic, kSemanticGeneric) << record.name;
      EXPECT_EQ(record.normalized, 0) << record.name;
    }
  }
  for (const ShaderInputName& record : kPostProcessInputNames) EXPECT_EQ(record.hash, Fnv1(record.name));
  // FNV-1a (XOR first) gives another value.
  uint32_t fnv1a = 2166136261u;
  for (unsigned char c : std::string("uTint")) fnv1a = (fnv1a ^ c) * 16777619u;
  EXPECT_NE(Input(ShaderInput::uTint).hash, fnv1a);

  // Records of one name share the hash whatever their format.
  EXPECT_EQ(Input(ShaderInput::uZBufferParams).hash, Input(ShaderInput::uZBufferParams_Volumetric).hash);
  EXPECT_EQ(Input(ShaderInput::uZBufferParams).format, 2u);
  EXPECT_EQ(Input(ShaderInput::uZBufferParams_Volumetric).format, 3u);
  EXPECT_EQ(Input(PostProcessInput::uZBufferParams).hash, Input(ShaderInput::uZBufferParams).hash);

  // Attribute records and the order of the table: uniforms, attributes, dummies last.
  const ShaderInputName& normal = Input(ShaderInput::aVertexNormal_Short3);
  // The enumerator's suffix is not part of the name in the record, so several records can describe
  // one shader attribute in different formats.
  EXPECT_STREQ(normal.name, "aVertexNormal");
  EXPECT_EQ(normal.format, 15u);
  EXPECT_EQ(normal.normalized, 1);
  EXPECT_EQ(normal.semantic, kSemanticNormal);
  // These positions are fixed numbers: a record inserted before them shifts the index and breaks
  // the checks, as does one added after the last dummy.
  EXPECT_STREQ(kShaderInputNames[168].name, "aVertexPosition2D");
  EXPECT_STREQ(kShaderInputNames[223].name, "aDummy3");
  EXPECT_EQ(kShaderInputNames[223].format, 9u);
  EXPECT_EQ(kShaderInputNames[223].semantic, kSemanticDisabled);
}

TEST(RecordedArguments, OwnedArraysKeepTheirElements) {
  int32_t counts[3] = {3, 6, 9};
  ArgumentArray<int32_t> owned(counts, 3, true);
  ArgumentArray<int32_t> borrowed(counts, 3, false);
  ArgumentArray<int32_t> copied = owned;
  // Changing the source shows who holds the data: the owning arrays keep 3, while the borrowed one
  // points at counts and now reads 100.
  counts[0] = 100;
  EXPECT_EQ(owned.data()[0], 3);
  EXPECT_EQ(copied.data()[0], 3);
  EXPECT_NE(copied.data(), owned.data()) << "a copy owns storage of its own";
  EXPECT_EQ(borrowed.data(), counts);
  ArgumentArray<uint64_t> empty(nullptr, 0, true);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.data(), nullptr);

  // Recording lists grow from nothing to 1, then by doubling.
  std::vector<RenderCommand> list;
  RenderCommandClosure closure;
  // The closure captures the array by value, so it carries storage of its own and does not depend
  // on the locals of the recording code.
  MakeRenderClosure(closure, [copied](RenderContext&) { (void)copied; });
  std::vector<size_t> capacities;
  for (int i = 0; i < 4; ++i) {
    list.emplace_back(closure);
    capacities.push_back(list.capacity());
  }
  // The C++ standard leaves the growth factor open. This sequence holds for libraries that double,
  // such as libstdc++, where the fifth element then takes the capacity from 4 to 8.
  EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4}));
  list.emplace_back(closure);
  EXPECT_EQ(list.capacity(), 8u);
}

}  // namespace
}  // namespace hlx
