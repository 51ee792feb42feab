// The material texture atlas: settings-slot encoding, tile packing, the full
// atlas, rollback, and material registration through the texture manager on
// a real cache (tile images loaded from generated textures, slots written
// once their textures have settled).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "TextureManagerFixture.h"
#include "render/atlas/MaterialTextureAtlas.h"
#include "render/atlas/TileBorder.h"
#include "render/textures/PlaceholderTexels.h"
#include "render/textures/TextureFormat.h"

namespace hlx::test {
namespace {

// Returns the four bytes of one slot word in index order, so an expectation can be written as a
// byte list. The index counts words, not bytes: word 4 covers bytes 16 to 19 of the slot.
std::vector<uint8_t> Bytes(const MaterialSettingsSlot& slot, int32_t word) {
  return {slot.Byte(word, 0), slot.Byte(word, 1), slot.Byte(word, 2), slot.Byte(word, 3)};
}

// Encodes parameters into a slot without an atlas or GL context and checks single bytes. Inputs
// beyond a field's range must saturate instead of wrapping round, because a wrapped value would
// still look like a valid setting.
TEST(MaterialSettingsSlot, FixedPointFields) {
  struct Case {
    float refraction;
    // The same four bytes are expected in both slot layouts; just the word that holds them
    // differs.
    std::vector<uint8_t> bytes;
  };
  // The last two bytes hold a tenth of the refraction as a 16-bit fraction, high byte first: 2.0
  // gives 65535 x 0.2 = 13107 = 0x3333, and 0.5 gives 3276.75, cut to 3276 = 0x0CCC. The first
  // byte is the value times 255, cut and saturated, so 0.5 gives 127. Negative and NaN inputs
  // become zero, while infinity behaves like 12 and fills all four bytes.
  const Case cases[] = {{2.0f, {255, 127, 0x33, 0x33}},
                        {0.5f, {127, 0, 0x0C, 0xCC}},
                        {0.0f, {0, 0, 0, 0}},
                        {12.0f, {255, 255, 0xFF, 0xFF}},
                        {-3.0f, {0, 0, 0, 0}},
                        {std::numeric_limits<float>::quiet_NaN(), {0, 0, 0, 0}},
                        {std::numeric_limits<float>::infinity(), {255, 255, 0xFF, 0xFF}}};
  for (const Case& c : cases) {
    MaterialParameters p;
    p.refraction = c.refraction;
    MaterialSettingsSlot standard;
    standard.EncodeParameters(p);
    // The standard layout keeps the refraction in word 4.
    EXPECT_EQ(Bytes(standard, 4), c.bytes) << c.refraction;
    // The three-texture layout moves the same field to word 6, so whoever reads a slot has to know
    // which layout its material uses.
    p.threeTexture = true;
    MaterialSettingsSlot three;
    three.EncodeParameters(p);
    EXPECT_EQ(Bytes(three, 6), c.bytes) << c.refraction;
  }
  EXPECT_EQ(MaterialSettingsSlot::WrappingByte(1, 2), 4);
  EXPECT_EQ(MaterialSettingsSlot::WrappingByte(0, 3), 3);
  EXPECT_EQ(MaterialSettingsSlot::WrappingByte(1, 1), 12);
  // With kNoWrap in first place the result is 0, although the same second argument gives 12 in the
  // line above.
  EXPECT_EQ(MaterialSettingsSlot::WrappingByte(kNoWrap, 1), 0);
  MaterialParameters p;
  p.wrapU = 1;
  p.wrapV = 2;
  // The two animation values are 16-bit numbers over the range -2 to 2. The upper end is stored as
  // 0xFFFF and the lower end as 0, which is what word 2 is compared with below.
  p.uvAnimation[0] = 100.0f;  // clamped to 2 before converting
  p.uvAnimation[1] = -2.0f;
  p.specular = 1.0f;          // clamped to 5
  p.normalScale = 1.0f;
  MaterialSettingsSlot slot;
  slot.EncodeParameters(p);
  // This is WrappingByte(1, 2) from above, stored in the last byte of word 1.
  EXPECT_EQ(slot.Byte(1, 3), 4);
  EXPECT_EQ(Bytes(slot, 2), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}));
  // Both numbers are stored high byte first: 5 x 255 = 1275 = 0x04FB and 9 x 2550 = 22950 =
  // 0x59A6. The specular input of 1 lies below the range, so here the clamp raises the value.
  EXPECT_EQ(Bytes(slot, 3), (std::vector<uint8_t>{0x04, 0xFB, 0x59, 0xA6}));  // 5 x 255; 9 x 2550
  // A coordinate of 300 cells: its high bit and 44 in the low byte.
  const int32_t columns[3] = {300, 5, 0};
  // The three arrays run in parallel, one entry per texture position. The third position has size
  // 0 and stands for a texture the material does not have.
  const int32_t rows[3] = {1, 2, 0};
  const int32_t sizes[3] = {4, 2, 0};
  // The coordinates are packed into a slot that already holds its parameters, so this call must
  // leave the parameter bytes sharing word 1 alone.
  slot.PackTileCoordinates(columns, rows, sizes);
  // Word 0 holds the low bytes of column and row for the first two tiles. Column 300 is 256 + 44,
  // so 44 is stored here and the 256 has to go elsewhere.
  EXPECT_EQ(Bytes(slot, 0), (std::vector<uint8_t>{44, 1, 5, 2}));
  // Word 1 starts with the sizes 4 and 2. The third byte is 1 because it carries the missing 256
  // of the first column, and the last byte is still the wrapping value 4 written by
  // EncodeParameters.
  EXPECT_EQ(Bytes(slot, 1), (std::vector<uint8_t>{4, 2, 1, 4}));
  // The flag shows that the slot has changes which still have to be written out.
  EXPECT_TRUE(slot.dirty);
  MaterialParameters emissive;
  emissive.threeTexture = true;
  emissive.emissiveColour = 0x102030;
  emissive.emissiveScale = 64.0f;  // clamped to 32
  MaterialSettingsSlot three;
  three.EncodeParameters(emissive);
  // The colour is unpacked from its highest byte down, so 0x102030 becomes 0x10, 0x20, 0x30.
  EXPECT_EQ(Bytes(three, 5), (std::vector<uint8_t>{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(three.Byte(1, 2), 0xFF);
  EXPECT_EQ(three.Byte(1, 3), 0xFF);
}

// A small grid that makes positions easy to work out by hand: 32 cells of 8 texels across. A
// 32-texel tile takes 4 cells plus one border cell on either side, so 6 x 6 cells. The positions
// expected throughout these tests depend on these three numbers.
MaterialAtlasConfig SmallConfig() {
  MaterialAtlasConfig config;
  config.cellSize = 8;
  config.cellsPerRow = 32;
  config.borderCells = 1;
  return config;
}

// Follows the packing on an atlas with neither manager nor device. InitDefaults has to run first,
// since it places the four default tiles and takes the first four slots that later positions and
// counts build on.
TEST(MaterialTextureAtlas, DefaultTilesAndFirstFitPacking) {
  MaterialTextureAtlas atlas(nullptr, -1, kAtlasGroupUncompressed, SmallConfig(), nullptr);
  atlas.InitDefaults();
  // The default tiles have the ids -1 to -4 and stand side by side in the first row, at columns 0,
  // 6, 12 and 18. Checking the first and the last cell of each shows that the border cells are
  // marked too.
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(atlas.CellAt(6 * k, 0).textureId, -1 - k);
    EXPECT_EQ(atlas.CellAt(6 * k + 5, 5).textureId, -1 - k);
  }
  // An empty cell is known by size 0. Its texture id would not tell, because empty cells carry -1,
  // which is also the id of the first default tile.
  EXPECT_EQ(atlas.CellAt(24, 0).size, 0);
  EXPECT_EQ(atlas.UsedSlots(), 4);
  // A 4-cell tile needs an 8 x 8 search square and occupies 6 x 6 cells.
  const MaterialTextureAtlas::Placement first = atlas.FindFreeCells(32);
  // Column 24 is the last one where an 8-cell search square still fits into 32 cells, and it is
  // also the first free one after the defaults.
  EXPECT_EQ(first.column, 24);
  EXPECT_EQ(first.row, 0);
  // FindFreeCells just proposes a position; the cells count as taken after PlaceTile.
  atlas.PlaceTile(0, 50, 32, first.column, first.row);
  // Cell (29, 5) is the last of the 6 x 6 cells. Its neighbours at column 30 and row 6 stay free
  // although the search square covered them.
  EXPECT_EQ(atlas.CellAt(29, 5).textureId, 50);
  EXPECT_EQ(atlas.CellAt(30, 0).textureId, -1);
  EXPECT_EQ(atlas.CellAt(24, 6).textureId, -1);
  // The next search of the same size starts at the hint.
  const MaterialTextureAtlas::Placement second = atlas.FindFreeCells(32);
  // Columns 0 to 29 are now taken in rows 0 to 5, and no 8-cell square can start beyond column 24.
  // The first position that fits is therefore column 0 of row 6.
  EXPECT_EQ(second.row, 6);
  EXPECT_EQ(second.column, 0);
  // Nothing fits a tile wider than the grid.
  EXPECT_LT(atlas.FindFreeCells(8 * 40).column, 0);
}

// Registration is all or nothing. The first half runs out of slots and the second out of cells,
// and in both cases the refused request must leave no material, tile or slot behind.
TEST(MaterialTextureAtlas, FullAtlasAndNoRoomLeaveItUnchanged) {
  MaterialTextureAtlas atlas(nullptr, -1, kAtlasGroupUncompressed, SmallConfig(), nullptr);
  atlas.InitDefaults();
  std::vector<MaterialRecord> many;
  // These records name no textures, so they use up slots without using cells. The four slots
  // subtracted are those of the default tiles.
  for (int32_t id = 0; id < MaterialSettingsSlot::kSlotCount - 4; ++id) {
    MaterialRecord record;
    record.materialId = id;
    many.push_back(record);
  }
  ASSERT_TRUE(atlas.RegisterMaterials(many));
  EXPECT_EQ(atlas.UsedSlots(), 1344);
  MaterialRecord extra;
  extra.materialId = 5000;
  // The tile itself is small enough for the grid, so the missing slot is what makes this request
  // fail.
  extra.textureIds[0] = 70;
  extra.sizes[0] = 16;
  EXPECT_FALSE(atlas.RegisterMaterials({extra}));
  EXPECT_EQ(atlas.UsedSlots(), 1344);
  EXPECT_EQ(atlas.FindMaterial(5000), nullptr);
  EXPECT_EQ(atlas.FindTile(70), nullptr);
  // Ids ran from 0 to 1339, so this is the last material registered before the atlas was full.
  EXPECT_NE(atlas.FindMaterial(1339), nullptr) << "materials already there stay";

  // No room for the second tile: the first one placed for the request goes again.
  MaterialTextureAtlas small(nullptr, -1, kAtlasGroupUncompressed, SmallConfig(), nullptr);
  small.InitDefaults();
  MaterialRecord two;
  // One material with two tiles: the 32-texel one fits at (24, 0), the 320-texel one needs 40
  // cells and can't fit. The failure thus comes after the first tile has been placed.
  two.materialId = 1;
  two.textureIds[0] = 80;
  two.sizes[0] = 32;
  two.textureIds[1] = 81;
  two.sizes[1] = 8 * 40;
  EXPECT_FALSE(small.RegisterMaterials({two}));
  EXPECT_EQ(small.FindTile(80), nullptr);
  // The first free position after the defaults is where tile 80 was put, so this cell shows that
  // the rollback cleared the grid as well as the tile list.
  EXPECT_EQ(small.CellAt(24, 0).textureId, -1);
  EXPECT_EQ(small.UsedSlots(), 4);
}

// The release sweep on three 32-texel tiles placed first fit: 100 at
// (24, 0), 101 at (0, 6) and 102 at (6, 6), the search hint left on 102.
// Each case gives back some of the leases (one id may be given back twice,
// after being taken again in between), says which images are still on their
// way, and sweeps.
TEST(MaterialTextureAtlas, TheReleaseSweepFreesCellsOnceAndMovesTheHintBackToASameSizeHole) {
  struct Case {
    const char* name;
    // An id repeated directly after itself means released, taken again and released once more.
    std::vector<int32_t> released;  // materials whose lease goes, in order
    std::vector<int32_t> loading;   // tile images not arrived yet
    std::vector<int32_t> freed;     // tiles gone after the sweep
    // Where the hint must stand after the sweep. A size of 0 together with position (0, 0) means
    // that the hint was reset and the next search starts from the beginning.
    MaterialTextureAtlas::Placement hint;
    MaterialTextureAtlas::Placement next;  // the next 32-texel placement
  };
  // When the tile under the hint is freed, the hint goes back to the origin. When a same-size tile
  // before it is freed, the hint moves to that hole. A tile that is still loading is not freed, so
  // the hint stays at (6, 6) and the next search finds (12, 6), just right of tile 102.
  const Case cases[] = {
      // Left on 102, the next search would go on past it to (12, 6).
      {"a hole before the hint, same size", {0}, {}, {100}, {24, 0, 32}, {24, 0, 32}},
      {"the hint's own tile", {2}, {}, {102}, {0, 0, 0}, {6, 6, 32}},
      {"a hole after another hole", {1, 2}, {}, {101, 102}, {0, 0, 0}, {0, 6, 32}},
      {"queued twice, freed once", {0, 0}, {}, {100}, {24, 0, 32}, {24, 0, 32}},
      {"still loading", {0}, {100}, {}, {6, 6, 32}, {12, 6, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaterialTextureAtlas atlas(nullptr, -1, kAtlasGroupUncompressed, SmallConfig(), nullptr);
    atlas.InitDefaults();
    std::vector<MaterialRecord> records;
    for (int32_t k = 0; k < 3; ++k) {
      MaterialRecord record;
      record.materialId = k;
      record.textureIds[0] = 100 + k;
      record.sizes[0] = 32;
      records.push_back(record);
    }
    ASSERT_TRUE(atlas.RegisterMaterials(records));
    // Registering alone takes no use. Each material gets one here, so that a single release brings
    // its tile down to no users.
    for (const MaterialRecord& record : records) atlas.AddMaterialUse(record);
    // These positions are preconditions for the table above. If the packing or the grid changes,
    // the test stops here instead of failing later with misleading hints.
    ASSERT_EQ(atlas.FindTile(100)->column, 24);
    ASSERT_EQ(atlas.FindTile(101)->column, 0);
    ASSERT_EQ(atlas.FindTile(101)->row, 6);
    ASSERT_EQ(atlas.FindTile(102)->column, 6);
    ASSERT_EQ(atlas.SearchHint().column, 6);
    // Without a manager every image counts as on its way; those not listed arrive.
    for (int32_t id = 100; id < 103; ++id) {
      // Taking an id out of the pending set is how the test lets an image arrive.
      if (std::find(c.loading.begin(), c.loading.end(), id) == c.loading.end()) atlas.pendingTileLoads.erase(id);
    }
    for (size_t i = 0; i < c.released.size(); ++i) {
      const MaterialRecord& record = records[static_cast<size_t>(c.released[i])];
      // Without this new use, the second release of the same material would have nothing to give
      // back. With it, the tile becomes unused twice before one sweep, and the sweep must cope
      // with meeting it twice.
      if (i > 0 && c.released[i] == c.released[i - 1]) atlas.AddMaterialUse(record);  // taken again
      atlas.ReleaseUses({record});
    }
    // Releasing only gives up the uses; the cells of unused tiles are freed here.
    atlas.ReleaseUnusedTiles();
    for (int32_t id = 100; id < 103; ++id) {
      const bool freed = std::find(c.freed.begin(), c.freed.end(), id) != c.freed.end();
      EXPECT_EQ(atlas.FindTile(id) == nullptr, freed) << "tile " << id;
    }
    for (int32_t id : c.loading) {
      const MaterialTextureAtlas::Tile* tile = atlas.FindTile(id);
      ASSERT_NE(tile, nullptr);
      // The cells must stay reserved while an image is on its way. Otherwise another tile could be
      // placed there and then be overwritten by the late image.
      EXPECT_EQ(atlas.CellAt(tile->column, tile->row).textureId, id) << "its cells stay taken";
      EXPECT_EQ(atlas.pendingTileLoads.count(id), 1u) << "its image is still awaited";
    }
    // Indexed by texture id minus 100.
    const int32_t corners[3][2] = {{24, 0}, {0, 6}, {6, 6}};  // tiles 100 to 102
    for (int32_t id : c.freed) {
      const int32_t* at = corners[id - 100];
      EXPECT_EQ(atlas.CellAt(at[0], at[1]).textureId, -1);
      // Five cells further in both directions is the far corner of the 6 x 6 footprint, so border
      // cells are shown to be freed as well.
      EXPECT_EQ(atlas.CellAt(at[0] + 5, at[1] + 5).size, 0);
    }
    std::vector<int32_t> gone = c.released;
    // The function removes just neighbouring repeats, which is enough because the table writes
    // repeated ids next to each other.
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    // Seven is four default slots plus three materials. The loading case also drops to 6: the
    // material's slot goes at once although its tile has to wait.
    EXPECT_EQ(atlas.UsedSlots(), 7 - static_cast<int32_t>(gone.size())) << "each released material gives one slot back";
    EXPECT_EQ(atlas.SearchHint().column, c.hint.column);
    EXPECT_EQ(atlas.SearchHint().row, c.hint.row);
    EXPECT_EQ(atlas.SearchHint().size, c.hint.size);
    const MaterialTextureAtlas::Placement next = atlas.FindFreeCells(32);
    EXPECT_EQ(next.column, c.next.column);
    EXPECT_EQ(next.row, c.next.row);
    if (!c.loading.empty()) {
      // The image arrives: the next sweep frees the tile that nobody took back.
      for (int32_t id : c.loading) atlas.pendingTileLoads.erase(id);
      // No further release comes before this sweep, so the atlas must have remembered the unused
      // tile from the first one.
      atlas.ReleaseUnusedTiles();
      for (int32_t id : c.loading) {
        EXPECT_EQ(atlas.FindTile(id), nullptr) << "tile " << id;
        EXPECT_EQ(atlas.CellAt(corners[id - 100][0], corners[id - 100][1]).textureId, -1);
      }
    }
  }
}

// Gives the texture manager a small atlas grid and a material table, so that the tests go the
// whole way from a material id to texels in GL. Tests add records to the table later, and the
// manager sees them because it was given the table's address.
class MaterialAtlasTest : public TextureManagerTest {
 protected:
  void SetUp() override {
    TextureManagerTest::SetUp();
    // Records are added so that their position in the table equals their material id, here and in
    // the tests that push a third one.
    MaterialDefinition rgba8;  // material 0: texture 10 (8 x 8, 3 levels) as texture 0
    rgba8.present = true;
    rgba8.materialId = 0;
    rgba8.hasTexture0 = true;
    rgba8.texture0 = 10;
    rgba8.textureSize = 8;
    rgba8.params.refraction = 2.0f;
    MaterialDefinition rgba32 = rgba8;  // material 1: texture 11 (32 x 32, 6 levels)
    rgba32.materialId = 1;
    rgba32.texture0 = 11;
    rgba32.textureSize = 32;
    table.records = {rgba8, rgba32};
    table.defaultRecord.present = true;
    // The configuration is set before any atlas is opened, so the atlases of these tests get the
    // 8-texel cells that the position arithmetic below relies on.
    textures.SetMaterialAtlasConfig(SmallConfig());
    textures.SetMaterialDefinitions(&table);
  }
  // Material 2: a 32-texel tile of texture `texture`.
  void AddMaterialTwo(int32_t texture) {
    MaterialDefinition record = table.records[1];
    record.materialId = 2;
    record.texture0 = texture;
    table.records.push_back(record);
  }
  // Opens the group's atlas (held by `probe`) and waits until the data of
  // every texture in `ids` is local in the atlas's format class.
  bool WaitTileData(const AtlasGroup& group, const std::vector<uint32_t>& ids, SharedRef<MaterialLease>& probe) {
    // Id -1 brings in no material of its own, just an atlas with its defaults. The lease is handed
    // to the caller because an atlas without leases is dropped at a later frame.
    probe = textures.AcquireMaterialsById({-1}, group, 0);
    if (!probe) return false;
    // Data is kept per format class, so asking with another class than the atlas's own would wait
    // for the wrong data.
    const uint32_t atlasClass = probe->atlas->FormatClass();
    for (uint32_t id : ids) {
      if (!session->RunUntil([&] { return static_cast<bool>(textures.GetTextureData(kTexture2D, id, atlasClass)); })) {
        return false;
      }
    }
    return true;
  }
  // One frame: the cache side, the manager's update, the frame end.
  void Frame() {
    session->Tick();
    textures.Update();
    device->NotifyFrameListeners();
  }
  // Has to stay in place during the test, because the manager was given a pointer to it.
  MaterialDefinitionTable table;
};

// Follows one material from request to finished slot. Until its texture is uploaded and has
// settled, the slot must show the placeholder, so that a draw never reads atlas cells whose image
// is not there yet.
TEST_F(MaterialAtlasTest, PlaceholderUntilFiveFramesAfterTheUpload) {
  SharedRef<MaterialLease> lease = textures.AcquireMaterialsById({0}, kAtlasGroupUncompressed, 0);
  ASSERT_TRUE(lease);
  MaterialTextureAtlas& atlas = *lease->atlas;
  EXPECT_EQ(lease->atlasIndex, 0);
  const MaterialTextureAtlas::Material* material = atlas.FindMaterial(0);
  ASSERT_NE(material, nullptr);
  const int32_t slot = material->slot;
  // Slots 0 to 3 belong to the default tiles, so the first material gets slot 4.
  EXPECT_EQ(slot, 4);
  ASSERT_EQ(atlas.pendingTileLoads.count(10), 1u) << "texture 10 is not downloaded yet";
  // A slot is 12 words of 4 bytes, 48 bytes in all. The words of slot 1, one of the default slots,
  // serve as the placeholder.
  EXPECT_EQ(std::memcmp(atlas.SlotWords(slot), atlas.SlotWords(1), 48), 0) << "the placeholder";
  int frame = 0;
  int uploadedAt = -1;
  // The material stays in slotTable for as long as its own words are held back. The second
  // function runs once per round and counts frames, notes the first frame with no pending load,
  // and checks that the placeholder is still shown.
  ASSERT_TRUE(session->RunUntil([&] { return atlas.slotTable.count(0) == 0; }, [&] {
    textures.Update();
    device->NotifyFrameListeners();
    ++frame;
    if (uploadedAt < 0 && atlas.pendingTileLoads.empty()) uploadedAt = frame;
    if (atlas.slotTable.count(0) != 0) {
      EXPECT_EQ(std::memcmp(atlas.SlotWords(slot), atlas.SlotWords(1), 48), 0) << "frame " << frame;
    }
  }));
  ASSERT_GE(uploadedAt, 0);
  // If the upload is seen in frame 3, for example, the slot may change in frame 8 at the earliest.
  EXPECT_GE(frame - uploadedAt, 5) << "written no sooner than 5 frames after the upload";
  const uint8_t* words = reinterpret_cast<const uint8_t*>(atlas.SlotWords(slot));
  // Bytes 16 to 19 are word 4, the refraction field of the standard layout. The value 2.0 gives
  // the same bytes as in the fixed-point test.
  EXPECT_EQ(std::vector<uint8_t>(words + 16, words + 20), (std::vector<uint8_t>{255, 127, 0x33, 0x33}));
  const MaterialTextureAtlas::Tile* tile = atlas.FindTile(10);
  ASSERT_NE(tile, nullptr);
  // The tile's position includes its border, while the slot points at the image itself, one border
  // cell further in.
  EXPECT_EQ(words[0], tile->column + 1);
  EXPECT_EQ(words[1], tile->row + 1);
  EXPECT_EQ(tile->users, 1);
  // Asking again for the same material reuses the atlas without registering.
  SharedRef<MaterialLease> again = textures.AcquireMaterialsById({0}, kAtlasGroupUncompressed, 0);
  // Both leases share one atlas: the material keeps its slot, so five stay in use, and just the
  // tile's user count rises from 1 to 2.
  EXPECT_EQ(again->atlas.get(), &atlas);
  EXPECT_EQ(atlas.UsedSlots(), 5);
  EXPECT_EQ(atlas.FindTile(10)->users, 2);
  // Leases gone: the material and its tile go, then the atlas with only its defaults.
  lease.Reset();
  again.Reset();
  // The atlas goes away in this frame, so the reference and pointers taken from it above must not
  // be used afterwards.
  Frame();
  EXPECT_TRUE(textures.MaterialAtlases().empty());
}

// With the data already local and the last argument set to 1, registration writes the tile and the
// slot immediately. No frame runs between acquiring the lease and reading the textures back, so
// nothing else could have written them.
TEST_F(MaterialAtlasTest, ResidentTexturesGetTheirSlotAtRegistration) {
  // The tile data is in the data cache before the material is registered.
  SharedRef<MaterialLease> probe = textures.AcquireMaterialsById({-1}, kAtlasGroupUncompressed, 0);
  ASSERT_TRUE(probe);
  const uint32_t atlasClass = probe->atlas->FormatClass();
  ASSERT_TRUE(session->RunUntil([&] { return static_cast<bool>(textures.GetTextureData(kTexture2D, 11, atlasClass)); }));
  SharedRef<MaterialLease> lease = textures.AcquireMaterialsById({1}, kAtlasGroupUncompressed, 1);
  ASSERT_TRUE(lease);
  // The probe's lease has kept the atlas open, and the second request must join it. Data fetched
  // for the probe's format class would be of no use to a different atlas.
  EXPECT_EQ(lease->atlas.get(), probe->atlas.get());
  MaterialTextureAtlas& atlas = *lease->atlas;
  EXPECT_TRUE(atlas.pendingTileLoads.empty());
  EXPECT_TRUE(atlas.slotTable.empty()) << "written at once";
  const int32_t slot = atlas.FindMaterial(1)->slot;
  // The slot must differ from the placeholder, otherwise the comparison with the settings texture
  // below would say nothing about material 1.
  EXPECT_NE(std::memcmp(atlas.SlotWords(slot), atlas.SlotWords(1), 48), 0);
  // The tile's level 0 went into the atlas texture at its interior.
  const MaterialTextureAtlas::Tile* tile = atlas.FindTile(11);
  ASSERT_NE(tile, nullptr);
  const std::vector<uint8_t> pixels = TextureCache().Bytes("pixels_54_11.bin");
  const int32_t side = static_cast<int32_t>(atlas.AtlasSize());
  std::vector<uint8_t> all(static_cast<size_t>(side) * side * 4);
  glBindTexture(GL_TEXTURE_2D, atlas.AtlasTexture().name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // Skips the border cell of 8 texels to reach the first texel of the image.
  const int32_t x0 = (tile->column + 1) * 8;
  const int32_t y0 = (tile->row + 1) * 8;
  for (int32_t y = 0; y < 32; ++y) {
    // The atlas is wider than the tile, so the rows are compared one by one, each 32 texels of 4
    // bytes.
    EXPECT_EQ(std::memcmp(&all[(static_cast<size_t>(y0 + y) * side + x0) * 4], &pixels[static_cast<size_t>(y) * 32 * 4],
                          32 * 4),
              0)
        << "row " << y;
  }
  // The settings texture holds the slot's words (direct writes).
  std::vector<uint32_t> settings(128 * 128);
  glBindTexture(GL_TEXTURE_2D, atlas.SettingsTexture().name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, settings.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  for (int32_t k = 0; k < 12; ++k) {
    // A slot covers a block of 3 x 4 texels, its words running row by row: word 7 lies at x + 1, y
    // + 2. Blocks of this size fit 42 times across and 32 times down, which gives the 1344 slots
    // of a full atlas.
    const int32_t x = MaterialSettingsSlot::SlotX(slot) + k % 3;
    const int32_t y = MaterialSettingsSlot::SlotY(slot) + k / 3;
    EXPECT_EQ(settings[static_cast<size_t>(y) * 128 + x], atlas.SlotWords(slot)[k]) << "word " << k;
  }
}

// Tile images and slots written the staged way (not direct) reach both
// textures a few frames later, as the direct ones do at once.
TEST_F(MaterialAtlasTest, StagedTileAndSlotReachTheTexturesAfterSomeFrames) {
  SharedRef<MaterialLease> probe;
  ASSERT_TRUE(WaitTileData(kAtlasGroupUncompressed, {11}, probe));
  SharedRef<MaterialLease> lease = textures.AcquireMaterialsById({1}, kAtlasGroupUncompressed, 0);
  ASSERT_TRUE(lease);
  MaterialTextureAtlas& atlas = *lease->atlas;
  const MaterialTextureAtlas::Tile* tile = atlas.FindTile(11);
  ASSERT_NE(tile, nullptr);
  const int32_t slot = atlas.FindMaterial(1)->slot;
  const std::vector<uint8_t> pixels = TextureCache().Bytes("pixels_54_11.bin");
  const int32_t side = static_cast<int32_t>(atlas.AtlasSize());
  const int32_t x0 = (tile->column + 1) * 8;
  const int32_t y0 = (tile->row + 1) * 8;
  // True once all 32 rows of the image match the source. A partly written tile counts as not
  // arrived.
  auto tileArrived = [&] {
    std::vector<uint8_t> all(static_cast<size_t>(side) * side * 4);
    glBindTexture(GL_TEXTURE_2D, atlas.AtlasTexture().name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int32_t y = 0; y < 32; ++y) {
      if (std::memcmp(&all[(static_cast<size_t>(y0 + y) * side + x0) * 4], &pixels[static_cast<size_t>(y) * 32 * 4],
                      32 * 4) != 0) {
        return false;
      }
    }
    return true;
  };
  // Compares the texture with the words the atlas holds now, so it would also be satisfied by a
  // placeholder; the check at the end of the test rules that out.
  auto slotArrived = [&] {
    std::vector<uint32_t> settings(128 * 128);
    glBindTexture(GL_TEXTURE_2D, atlas.SettingsTexture().name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, settings.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int32_t k = 0; k < 12; ++k) {
      const int32_t x = MaterialSettingsSlot::SlotX(slot) + k % 3;
      const int32_t y = MaterialSettingsSlot::SlotY(slot) + k / 3;
      if (settings[static_cast<size_t>(y) * 128 + x] != atlas.SlotWords(slot)[k]) return false;
    }
    return true;
  };
  EXPECT_FALSE(tileArrived()) << "staged, not uploaded at once";
  int tileFrame = -1;
  int slotFrame = -1;
  // Ends as soon as both have arrived. The limit of 40 frames turns a lost upload into a failure
  // instead of an endless loop.
  for (int frame = 1; frame <= 40 && (tileFrame < 0 || slotFrame < 0); ++frame) {
    // The driver finishes the previous frame's work, so each fence has
    // signalled by the time the frame end polls it.
    glFinish();
    Frame();
    if (tileFrame < 0 && tileArrived()) tileFrame = frame;
    if (slotFrame < 0 && slotArrived()) slotFrame = frame;
  }
  // A frame number still at -1 means that the data never arrived.
  EXPECT_GE(tileFrame, 1) << "the staged tile image never reached the atlas texture";
  EXPECT_GE(slotFrame, 1) << "the staged slot never reached the settings texture";
  EXPECT_NE(std::memcmp(atlas.SlotWords(slot), atlas.SlotWords(1), 48), 0) << "the material's own slot";
}

// Calls the padding function directly with small inputs. A refused input must return false and
// leave the output as it was, so that a caller's earlier contents survive.
TEST(TileBorder, PaddingClampsTexelsAndRefusesWhatItCannotPad) {
  // A 2 x 1 RGBA image with a border of 1: rows repeat, columns clamp.
  const uint8_t image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> out;
  ASSERT_TRUE(PadTileLevel(image, sizeof image, 2, 1, 1, 7, out));
  // The border adds one texel on either side: 2 + 2 = 4 wide, 1 + 2 = 3 high, 4 bytes each, 48
  // bytes in all.
  ASSERT_EQ(out.size(), 4u * 3u * 4u);
  const std::vector<uint8_t> row = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8};
  for (size_t r = 0; r < 3; ++r) EXPECT_EQ(std::vector<uint8_t>(out.begin() + r * 16, out.begin() + r * 16 + 16), row);
  struct Case {
    uint64_t bytes;
    uint32_t w, h, border;
    int format;
  };
  // Larger than the size claimed in any of the cases, so the refusals depend on the arguments
  // alone and not on the memory behind the pointer.
  const std::vector<uint8_t> blocks(256, 0);
  for (const Case& c : {Case{7, 2, 1, 1, 7},          // short data
                        Case{16, 4, 4, 1, 27},        // border not a whole block
                        Case{32, 8, 2, 4, 27},        // height not a whole block
                        Case{64, 4, 4, 4, 0}}) {      // no format
    // Three known bytes, so that even a cleared or resized output would show.
    out.assign(3, 9);
    EXPECT_FALSE(PadTileLevel(blocks.data(), c.bytes, c.w, c.h, c.border, c.format, out)) << c.format;
    EXPECT_EQ(out.size(), 3u) << "untouched";
  }
}

// Level `level` of the atlas texture as RGBA texels (block formats decoded by GL).
std::vector<uint8_t> AtlasTexels(MaterialTextureAtlas& atlas, int level) {
  // Each level has half the side of the one before, so both the buffer and the caller's row length
  // must use the shifted size.
  const size_t side = atlas.AtlasSize() >> level;
  std::vector<uint8_t> texels(side * side * 4);
  glBindTexture(GL_TEXTURE_2D, atlas.AtlasTexture().name);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

// Finds the image texel that a border texel repeats: for a 32-texel image, position -8 gives 0 and
// position 39 gives 31.
int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

// An empty result stands for two things: a group or kind outside the table, such as group -1 or
// kind 5, and a valid pair that has no texels, such as group 3 with kind 3. Callers have to check
// for it before uploading.
TEST(PlaceholderTexels, BlocksHoldTheirBytesByGroupAndKind) {
  struct Case {
    int32_t group, kind;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {0, 0, {0x00, 0x00, 0xFF, 0xFF, 0x55, 0x55, 0x55, 0x55}},
      {0, 2, {}},
      {1, 2, {0x80, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xE0, 0x03, 0xAA, 0xAA, 0xAA, 0xAA}},
      {1, 4, std::vector<uint8_t>(16, 0x00)},
      {2, 3, {0xFF, 0x10, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00}},
      {3, 2, {0x00}},
      {3, 3, {}},
      {4, 1, {0xFF, 0xFF, 0xFF}},
      {5, 2, {0x00, 0x80, 0xFF, 0x80}},
      {5, 4, {0x00, 0x00, 0x00, 0x00}},
      {6, 0, {}},
      {-1, 0, {}},
      {0, 5, {}},
  };
  for (const Case& c : cases) {
    const std::span<const uint8_t> bytes = PlaceholderTexels(c.group, c.kind);
    // A span has no equality operator, so its bytes are copied into a vector to be compared.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.bytes) << c.group << "/" << c.kind;
  }
}

// The group found here is the first argument of PlaceholderTexels. The sRGB bit does not influence
// the choice, and a class of 0 gives -1, for which that function returns no bytes.
TEST(PlaceholderTexels, AFormatClassPicksTheGroupOfItsUnit) {
  const struct {
    uint32_t formatClass;
    int32_t group;
  } cases[] = {
      {kFormatClassDxt1, 0},
      {kFormatClassDxt5, 1},
      {kFormatClassEtc2Rgba | kFormatClassSrgb, 2},
      {kFormatClassSingleChannel, 3},
      {kFormatClassRgb, 4},
      {kFormatClassRgba, 5},
      {kFormatClassRgba | kFormatClassSrgb, 5},
      {kFormatClassDxt5 | kFormatClassRgba, 1},  // the first class bit in the format order wins
      {kFormatClassRgb | kFormatClassSingleChannel, 4},
      {0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceholderGroup(c.formatClass), c.group) << c.formatClass;
}

TEST_F(MaterialAtlasTest, DefaultTilesHoldTheirPatternsAtEveryLevel) {
  // An uncompressed atlas: -1 opaque white, -2 the flat normal, -3 green
  // with alpha 0, -4 white with alpha 0, borders included.
  SharedRef<MaterialLease> lease = textures.AcquireMaterialsById({-1}, kAtlasGroupUncompressed, 1);
  ASSERT_TRUE(lease);
  MaterialTextureAtlas& atlas = *lease->atlas;
  // In the order of the tile ids -1 to -4, as stored bytes before any sRGB decoding.
  const uint8_t patterns[4][4] = {{255, 255, 255, 255}, {0, 128, 255, 128}, {0, 255, 0, 0}, {255, 255, 255, 0}};
  const int32_t cell = static_cast<int32_t>(atlas.AtlasSize()) / atlas.M();
  for (int level : {0, 1}) {
    const std::vector<uint8_t> all = AtlasTexels(atlas, level);
    const int32_t atlasSide = static_cast<int32_t>(atlas.AtlasSize()) >> level;
    for (int32_t k = 0; k < 4; ++k) {
      const MaterialTextureAtlas::Tile* tile = atlas.FindTile(-1 - k);
      ASSERT_NE(tile, nullptr);
      // The whole footprint is compared, borders included: (4 + 2) cells of 8 texels make 48 at
      // level 0 and 24 at level 1. A wrong border would bleed into the tile when it is filtered.
      const int32_t side = ((MaterialTextureAtlas::kDefaultTileCells + 2 * atlas.ActiveBorder()) * cell) >> level;
      const int32_t x0 = (tile->column * cell) >> level, y0 = (tile->row * cell) >> level;
      int mismatches = 0;
      for (int32_t y = y0; y < y0 + side; ++y) {
        // Differences are counted and reported once per tile and level, since one wrong tile could
        // otherwise print thousands of failures.
        for (int32_t x = x0; x < x0 + side; ++x) {
          if (std::memcmp(&all[(static_cast<size_t>(y) * atlasSide + x) * 4], patterns[k], 4) != 0) ++mismatches;
        }
      }
      EXPECT_EQ(mismatches, 0) << "default tile " << -1 - k << " level " << level;
    }
  }
}

// The colour the sampler gives at (u, v) of `texture`'s level 0, as
// floats: a fragment drawn into a one-texel float target.
std::vector<float> SampledTexel(GLuint texture, float u, float v) {
  const char* vertex = "#version 120\nattribute vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
  const char* fragment =
      "#version 120\nuniform sampler2D uTexture;\nuniform vec2 uAt;\n"
      "void main() { gl_FragColor = texture2D(uTexture, uAt); }\n";
  GLuint program = glCreateProgram();
  for (const auto& [stage, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    // The shader is just marked for deletion here. It stays alive while attached and goes with the
    // program at the end.
    glDeleteShader(shader);
  }
  // An attribute location takes effect at the next link, so it has to be bound before
  // glLinkProgram.
  glBindAttribLocation(program, 0, "aPos");
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  GLuint target = 0, framebuffer = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  // A float target keeps the sampled value as it is; an 8-bit one would round it before the
  // comparison.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, 1, 1);
  // Earlier rendering may have left any of these on, and each could discard or alter the single
  // fragment. They stay off after this function, and the viewport stays at 1 x 1.
  for (GLenum state : {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_CULL_FACE}) glDisable(state);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // A sampler object bound to the unit would override the texture's own filter and wrap settings.
  glBindSampler(0, 0);
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  // Takes the place of the target on this unit, so the fragment does not read the texture it is
  // being drawn into.
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
  glUniform2f(glGetUniformLocation(program, "uAt"), u, v);
  // One oversized triangle that covers the whole viewport, which avoids the diagonal edge of a
  // quad.
  static const float triangle[] = {-1, -1, 3, -1, -1, 3};
  GLuint vertices = 0, array = 0;
  glGenVertexArrays(1, &array);
  glBindVertexArray(array);
  glGenBuffers(1, &vertices);
  glBindBuffer(GL_ARRAY_BUFFER, vertices);
  glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &vertices);
  glDeleteVertexArrays(1, &array);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Starts at -1, a value no sampled colour here can have, so a failed read shows in the
  // comparison.
  std::vector<float> texel(4, -1.0f);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, texel.data());
  glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &target);
  glDeleteProgram(program);
  return texel;
}

// A draw whose materials have no data texture of their own is given the
// value the flat data tile samples as (the atlas's sRGB colour decoded) in
// place of looking it up; one material with a data texture takes that away,
// as does a block-compressed atlas, whose decoded value is not known here.
TEST_F(MaterialAtlasTest, TheFlatDataTileSamplesAsTheValueADrawWithoutDataTexturesIsGiven) {
  MaterialDefinition withData = table.records[0];  // material 2: texture 10, data texture 11
  withData.materialId = 2;
  withData.hasTexture1 = true;
  withData.texture1 = 11;
  withData.keepAllTextures = true;  // also at the reduced texturing mode
  table.records.push_back(withData);
  SharedRef<MaterialLease> flat = textures.AcquireMaterialsById({0}, kAtlasGroupUncompressed, 0);
  SharedRef<MaterialLease> both = textures.AcquireMaterialsById({0, 2}, kAtlasGroupUncompressed, 0);
  ASSERT_TRUE(flat && both);
  ASSERT_EQ(flat->atlas.get(), both->atlas.get());
  // The answer belongs to the lease and not to the atlas: both leases share one atlas, yet only
  // the one that includes material 2 has to look data up.
  EXPECT_TRUE(flat->ReadsOnlyFlatData());
  EXPECT_FALSE(both->ReadsOnlyFlatData()) << "material 2 reads its own data texture";
  MaterialTextureAtlas& atlas = *flat->atlas;
  float value[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  ASSERT_TRUE(atlas.FlatDataTexel(value));
  const MaterialTextureAtlas::Tile* tile = atlas.FindTile(-2);
  ASSERT_NE(tile, nullptr);
  const float cell = static_cast<float>(atlas.AtlasSize()) / static_cast<float>(atlas.M());
  // Half the tile plus the border, (2 + 1) x 8 = 24 texels, is the centre of the 48-texel
  // footprint. Around it all texels are alike, so linear filtering can't mix in a neighbouring
  // tile.
  const float middle = (MaterialTextureAtlas::kDefaultTileCells / 2.0f + atlas.ActiveBorder()) * cell;
  const float side = static_cast<float>(atlas.AtlasSize());
  const std::vector<float> sampled =
      SampledTexel(atlas.AtlasTexture().name, (tile->column * cell + middle) / side, (tile->row * cell + middle) / side);
  // The tolerance is half an 8-bit step, enough for float rounding but less than a change of one
  // stored value.
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(sampled[c], value[c], 0.5f / 255.0f) << "channel " << c;
  if (GLEW_EXT_texture_compression_s3tc) {
    // Set before the standard atlas is opened, because on a software rasteriser that atlas would
    // be uncompressed and this part would check nothing.
    device->capabilities.softwareRasteriser = false;
    SharedRef<MaterialLease> compressed = textures.AcquireMaterialsById({0}, kAtlasGroupStandard, 0);
    ASSERT_TRUE(compressed);
    ASSERT_TRUE(IsCompressedFormat(compressed->atlas->AtlasTexture().formatIndex));
    EXPECT_FALSE(compressed->atlas->FlatDataTexel(value));
  }
}

// Texture 11 is 32 x 32 and gets its border made from its edges. Texture 14 is 48 x 48 for a
// material size of 32, which is exactly 32 + 2 x 8, so it already brings its border and must be
// copied unchanged.
TEST_F(MaterialAtlasTest, TileBordersRepeatTheImageEdgesOrComeWithTheImage) {
  AddMaterialTwo(14);  // 48 x 48 with its own border
  SharedRef<MaterialLease> probe;
  ASSERT_TRUE(WaitTileData(kAtlasGroupUncompressed, {11, 14}, probe));
  SharedRef<MaterialLease> lease = textures.AcquireMaterialsById({1, 2}, kAtlasGroupUncompressed, 1);
  ASSERT_TRUE(lease);
  MaterialTextureAtlas& atlas = *lease->atlas;
  // Cell 8, border 1: a 4-cell tile occupies 6 x 6 cells, 48 x 48 texels.
  const MaterialTextureAtlas::Tile* bare = atlas.FindTile(11);
  const MaterialTextureAtlas::Tile* own = atlas.FindTile(14);
  ASSERT_NE(bare, nullptr);
  ASSERT_NE(own, nullptr);
  const std::vector<uint8_t> barePixels = TextureCache().Bytes("pixels_54_11.bin");
  const std::vector<uint8_t> ownPixels = TextureCache().Bytes("pixels_54_14.bin");
  for (int level : {0, 1}) {
    const std::vector<uint8_t> all = AtlasTexels(atlas, level);
    const int32_t side = static_cast<int32_t>(atlas.AtlasSize()) >> level;
    auto at = [&](int32_t x, int32_t y) { return &all[(static_cast<size_t>(y) * side + x) * 4]; };
    // The 32 x 32 image: its border texels repeat its nearest edge texel.
    const int32_t s = 32 >> level;
    const int32_t b = 8 >> level;
    // The source file stores its levels one after the other, so level 1 starts behind the 32 x 32
    // x 4 = 4096 bytes of level 0.
    const size_t bareOffset = level == 0 ? 0 : 32 * 32 * 4;
    int mismatches = 0;
    for (int32_t y = 0; y < s + 2 * b; ++y) {
      for (int32_t x = 0; x < s + 2 * b; ++x) {
        const uint8_t* expected =
            &barePixels[bareOffset + (static_cast<size_t>(Clamp(y - b, 0, s - 1)) * s + Clamp(x - b, 0, s - 1)) * 4];
        if (std::memcmp(at(((bare->column * 8) >> level) + x, ((bare->row * 8) >> level) + y), expected, 4) != 0) {
          ++mismatches;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "level " << level;
    // The 48 x 48 image fills its whole footprint as it is.
    const int32_t f = 48 >> level;
    // Level 1 of this image starts after 48 x 48 x 4 = 9216 bytes.
    const size_t ownOffset = level == 0 ? 0 : 48 * 48 * 4;
    mismatches = 0;
    for (int32_t y = 0; y < f; ++y) {
      if (std::memcmp(at((own->column * 8) >> level, ((own->row * 8) >> level) + y),
                      &ownPixels[ownOffset + static_cast<size_t>(y) * f * 4], static_cast<size_t>(f) * 4) != 0) {
        ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << "level " << level;
  }
}

TEST_F(MaterialAtlasTest, SoftwareRasteriserGetsTheAtlasDecoded) {
  // Detection names a CPU rasteriser by its renderer text; on one the
  // standard atlas, block-compressed on a device with S3TC, takes its tiles
  // uncompressed, from the uncompressed files.
  const GpuCapabilities& caps = device->capabilities;
  EXPECT_EQ(caps.softwareRasteriser, IsSoftwareRasteriser(caps.rendererName, caps.vendorName));
  // Forced on before the first standard atlas is opened, so the result does not depend on the
  // machine running the test.
  device->capabilities.softwareRasteriser = true;
  AddMaterialTwo(11);  // in the uncompressed files only
  SharedRef<MaterialLease> probe;
  ASSERT_TRUE(WaitTileData(kAtlasGroupStandard, {11}, probe));
  // The sRGB bit is masked out because this test is about the storage layout and holds with or
  // without it.
  EXPECT_EQ(probe->atlas->FormatClass() & ~uint32_t{kFormatClassSrgb}, uint32_t{kFormatClassRgba});
  EXPECT_FALSE(IsCompressedFormat(probe->atlas->AtlasTexture().formatIndex));
}

// Borders of a block-compressed tile have to be built from whole 4 x 4 blocks. The border of 8
// texels is two blocks wide, so that is possible here.
TEST_F(MaterialAtlasTest, CompressedTileBordersRepeatTheImageEdges) {
  if (!GLEW_EXT_texture_compression_s3tc) GTEST_SKIP() << "no S3TC textures";
  device->capabilities.softwareRasteriser = false;  // compressed even on a software rasteriser
  AddMaterialTwo(21);  // DXT5, 32 x 8
  SharedRef<MaterialLease> probe;
  ASSERT_TRUE(WaitTileData(kAtlasGroupStandard, {21}, probe));
  ASSERT_NE(probe->atlas->FormatClass() & kFormatClassDxt5, 0u);
  SharedRef<MaterialLease> lease = textures.AcquireMaterialsById({2}, kAtlasGroupStandard, 1);
  ASSERT_TRUE(lease);
  MaterialTextureAtlas& atlas = *lease->atlas;
  const MaterialTextureAtlas::Tile* tile = atlas.FindTile(21);
  ASSERT_NE(tile, nullptr);
  const std::vector<uint8_t> all = AtlasTexels(atlas, 0);
  const int32_t side = static_cast<int32_t>(atlas.AtlasSize());
  auto at = [&](int32_t x, int32_t y) { return &all[(static_cast<size_t>(y) * side + x) * 4]; };
  const int32_t x0 = tile->column * 8;
  const int32_t y0 = tile->row * 8;
  // The decoded image sits at the interior; every border texel equals the
  // image texel it clamps to.
  bool anyTexel = false;
  for (int32_t y = 0; y < 8 && !anyTexel; ++y) {
    for (int32_t x = 0; x < 32; ++x) anyTexel = anyTexel || std::memcmp(at(x0 + 8 + x, y0 + 8 + y), "\0\0\0\0", 4) != 0;
  }
  EXPECT_TRUE(anyTexel) << "the image reached the atlas";
  int mismatches = 0;
  // The image is 32 x 8, and with 8 texels of border on each side the area compared is 48 x 24.
  for (int32_t y = 0; y < 8 + 16; ++y) {
    for (int32_t x = 0; x < 32 + 16; ++x) {
      const uint8_t* expected = at(x0 + 8 + Clamp(x - 8, 0, 31), y0 + 8 + Clamp(y - 8, 0, 7));
      if (std::memcmp(at(x0 + x, y0 + y), expected, 4) != 0) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// In mode 1 both textures are kept. In mode 0 a material of type key 1 keeps its first texture and
// one of type key 0 keeps none, unless keepAllTextures is set, which brings back both.
TEST(MaterialTextures, TexturingModeChoosesTextures) {
  MaterialDefinition two;
  two.present = true;
  two.hasTexture0 = true;
  // Position 1 is filled through this alternative flag; hasTexture1 is not set here, and texture 4
  // is still expected in position 1.
  two.hasTexture1Alt = true;
  two.texture0 = 3;
  two.texture1 = 4;
  two.textureSize = 64;
  two.typeKey = 1;
  struct Case {
    int32_t mode;
    bool keepAll;
    int32_t typeKey;
    int32_t ids[3];
  };
  const Case cases[] = {{1, false, 1, {3, 4, -1}}, {0, false, 1, {3, -1, -1}}, {0, true, 1, {3, 4, -1}},
                        {0, false, 0, {-1, -1, -1}}, {0, true, 0, {3, 4, -1}}};
  for (const Case& c : cases) {
    MaterialDefinition d = two;
    d.keepAllTextures = c.keepAll;
    d.typeKey = c.typeKey;
    int32_t ids[3], sizes[3];
    ResolveMaterialTextures(d, c.mode, ids, sizes);
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(ids[t], c.ids[t]) << "mode " << c.mode << " position " << t;
      // A position without a texture must also report size 0, so that no cells are searched for
      // it.
      EXPECT_EQ(sizes[t], c.ids[t] >= 0 ? 64 : 0);
    }
  }
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

// The compressed counterpart of the staged test above: block data also has to pass through the
// staging path and reach the atlas. Any texel that is not zero inside the image counts as arrival,
// since the decoded colours are not compared here.
TEST_F(MaterialAtlasTest, StagedCompressedTileReachesTheAtlasAfterSomeFrames) {
  if (!GLEW_EXT_texture_compression_s3tc) GTEST_SKIP() << "no S3TC textures";
  device->capabilities.softwareRasteriser = false;  // compressed even on a software rasteriser
  AddMaterialTwo(21);  // DXT5, 32 x 8
  SharedRef<MaterialLease> probe;
  ASSERT_TRUE(WaitTileData(kAtlasGroupStandard, {21}, probe));
  SharedRef<MaterialLease> lease = textures.AcquireMaterialsById({2}, kAtlasGroupStandard, 0);
  ASSERT_TRUE(lease);
  MaterialTextureAtlas& atlas = *lease->atlas;
  const MaterialTextureAtlas::Tile* tile = atlas.FindTile(21);
  ASSERT_NE(tile, nullptr);
  const int32_t side = static_cast<int32_t>(atlas.AtlasSize());
  auto imageThere = [&] {
    const std::vector<uint8_t> all = AtlasTexels(atlas, 0);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 32; ++x) {
        // The extra 8 in both directions skips the border cell, so just the image area is looked
        // at.
        const size_t at = (static_cast<size_t>(tile->row * 8 + 8 + y) * side + tile->column * 8 + 8 + x) * 4;
        if (std::memcmp(&all[at], "\0\0\0\0", 4) != 0) return true;
      }
    }
    return false;
  };
  EXPECT_FALSE(imageThere()) << "staged, not uploaded at once";
  bool arrived = false;
  for (int frame = 1; frame <= 40 && !arrived; ++frame) {
    // Lets the driver finish earlier work, so that the fence of a staged copy can be found
    // signalled in the frame that follows.
    glFinish();
    Frame();
    arrived = imageThere();
  }
  EXPECT_TRUE(arrived) << "the staged block image never reached the atlas texture";
}

// Goes through a settings change in the required order: release the staging buffers and textures,
// change the mode, then rebuild. The lease stays valid throughout, and the same atlas object gets
// new GL textures.
TEST_F(MaterialAtlasTest, StagingIsDroppedBeforeASettingChangeAndRebuilt) {
  SharedRef<MaterialLease> probe = textures.AcquireMaterialsById({-1}, kAtlasGroupUncompressed, 0);
  ASSERT_TRUE(probe);
  MaterialTextureAtlas& atlas = *probe->atlas;
  ASSERT_TRUE(session->RunUntil(
      [&] { return static_cast<bool>(textures.GetTextureData(kTexture2D, 11, atlas.FormatClass())); }));
  // A resident texture without the direct flag: tile and slot go through staging.
  SharedRef<MaterialLease> lease = textures.AcquireMaterialsById({1}, kAtlasGroupUncompressed, 0);
  ASSERT_TRUE(lease);
  // At least one of the two textures must hold staged data, otherwise the release below would have
  // nothing to drop.
  ASSERT_FALSE(atlas.SettingsTexture().Staging().empty() && atlas.AtlasTexture().Staging().empty())
      << "llvmpipe stages small regions";
  textures.ReleaseAtlasStagingBuffers();
  EXPECT_TRUE(atlas.AtlasTexture().Staging().empty());
  EXPECT_TRUE(atlas.SettingsTexture().Staging().empty());
  // The release also gives up the GL textures, so until the rebuild both names are 0 and the atlas
  // can't be drawn with.
  EXPECT_EQ(atlas.AtlasTexture().name, 0u);
  EXPECT_EQ(atlas.SettingsTexture().name, 0u);
  // "Texturing" 0: a material of type key 0 keeps no texture; its tile goes.
  SetTexturingMode(0);
  textures.RebuildMaterialAtlases();
  EXPECT_NE(atlas.AtlasTexture().name, 0u);
  EXPECT_NE(atlas.SettingsTexture().name, 0u);
  // The material remains registered because its lease is still held; only its choice of textures
  // is worked out anew for the mode.
  EXPECT_EQ(atlas.FindMaterial(1)->textureIds[0], -1);
  EXPECT_EQ(atlas.FindTile(11), nullptr);
  // Back to 1: the tile is placed again, asked for again, and the slot waits behind its placeholder.
  SetTexturingMode(1);
  textures.ReleaseAtlasStagingBuffers();
  textures.RebuildMaterialAtlases();
  EXPECT_EQ(atlas.FindMaterial(1)->textureIds[0], 11);
  ASSERT_NE(atlas.FindTile(11), nullptr);
  // The count must be 1 for the one lease. A rebuild that added to the old count would keep the
  // tile from ever being freed.
  EXPECT_EQ(atlas.FindTile(11)->users, 1);
  EXPECT_EQ(atlas.pendingTileLoads.count(11), 1u);
  // The rebuilt texture is empty, so the material goes back to waiting: its slot shows the
  // placeholder until the image is uploaded again.
  EXPECT_EQ(atlas.slotTable.count(1), 1u);
  EXPECT_EQ(std::memcmp(atlas.SlotWords(atlas.FindMaterial(1)->slot), atlas.SlotWords(1), 48), 0);
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

// A request that fails even in a new, empty atlas must end with an empty lease and not open one
// atlas after another.
TEST_F(MaterialAtlasTest, MaterialsNoAtlasCanHoldGetNoLease) {
  MaterialRecord huge;
  huge.materialId = 1;
  huge.textureIds[0] = 11;
  // 512 texels are 64 cells, twice the width of the grid.
  huge.sizes[0] = 8 * 64;  // wider than the 32-cell grid
  EXPECT_FALSE(textures.AcquireMaterials({huge}, kAtlasGroupUncompressed));
  ASSERT_EQ(textures.MaterialAtlases().size(), 1u) << "the new atlas, holding only its defaults";
  EXPECT_EQ(textures.MaterialAtlases()[0].second->FindMaterial(1), nullptr);
  // Nobody holds a lease on the new atlas, so the next frame removes it.
  Frame();
  EXPECT_TRUE(textures.MaterialAtlases().empty());
  // An empty list of materials also gives no lease, so callers have to test the result before
  // using its atlas.
  EXPECT_FALSE(textures.AcquireMaterials({}, kAtlasGroupUncompressed));
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

// Loads a cube map by material id and compares the compressed bytes of all faces and levels with
// the source. Reading them back undecoded avoids depending on how the driver decodes ETC2.
TEST_F(MaterialAtlasTest, MaterialCubeMapsFromSixKtxFaces) {
  if (!GLEW_ARB_ES3_compatibility) GTEST_SKIP() << "no ETC2 textures";
  MaterialDefinition cube;
  cube.present = true;
  cube.materialId = 2;
  cube.cubeMap = true;
  cube.hasTexture0 = true;
  cube.texture0 = 31;  // texgen's ETC2 cube: six 8 x 8 images of 2 levels
  table.records.push_back(cube);
  // Id -1 falls back to the default record, so this one has to be a cube map for that request to
  // succeed.
  table.defaultRecord = cube;
  std::shared_ptr<GlTexture> texture;
  // The load returns an empty pointer while data is still missing, so it is repeated until a
  // texture comes back.
  ASSERT_TRUE(session->RunUntil([&] {
    texture = textures.LoadMaterialCubeMap(2, kFormatClassEtc2Rgba, 0);
    return static_cast<bool>(texture);
  }));
  EXPECT_EQ(texture->target, static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
  const std::vector<uint8_t> pixels = TextureCache().Bytes("pixels_55_31.bin");
  // ETC2 with alpha takes 16 bytes per 4 x 4 block: 64 for the 8 x 8 level and 16 for the 4 x 4
  // level, so 80 per face and 480 for all six.
  ASSERT_EQ(pixels.size(), 6u * (64 + 16));
  glBindTexture(GL_TEXTURE_CUBE_MAP, texture->name);
  for (int face = 0; face < 6; ++face) {
    for (int level = 0; level < 2; ++level) {
      std::vector<uint8_t> back(level == 0 ? 64 : 16);
      glGetCompressedTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, back.data());
      // Each face stores level 0 and then level 1. Face 2, level 1 therefore starts at 2 x 80 + 64
      // = 224.
      EXPECT_EQ(std::memcmp(back.data(), &pixels[face * 80 + (level == 0 ? 0 : 64)], back.size()), 0)
          << "face " << face << " level " << level;
    }
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  EXPECT_TRUE(textures.LoadMaterialCubeMap(-1, kFormatClassEtc2Rgba, 0)) << "id -1: the default record";
  EXPECT_EQ(textures.GetGpuCache().Size(), 0u) << "nothing cached";
  // Changes the record that loaded successfully before, so the three-texture flag alone must be
  // what makes the same request fail.
  table.records[2].params.threeTexture = true;
  EXPECT_FALSE(textures.LoadMaterialCubeMap(2, kFormatClassEtc2Rgba, 0));
  EXPECT_FALSE(textures.LoadMaterialCubeMap(0, kFormatClassEtc2Rgba, 0)) << "no cube-map flag";
}

}  // namespace
}  // namespace hlx::test
