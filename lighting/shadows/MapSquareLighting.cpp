/*
 * Turns the point lights touching a map square into a byte image, uploads it as a texture and
 * publishes the square's block in the registry, where it is looked up by world position. The
 * builder keeps only weak references to its records; a record holds the image, texture and block,
 * and the registry shares the block. GL work may be queued for another thread, so it takes shared
 * ownership of the texture and its own copy of the image.
 */
#include "lighting/shadows/MapSquareLighting.h"

#include <algorithm>
#include <functional>

#include "core/memory/FixedPool.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderProgram.h"
#include "render/textures/GlTexture.h"

namespace hlx {
namespace {

constexpr int32_t kTiles = 64;
constexpr int32_t kMaskWidth = 21;
constexpr int32_t kMaxLights = 255;
constexpr int kFormatRgba8 = 7;

// GL work runs at once where this thread may make GL calls, else on the
// render thread of the main context.
void RunGl(std::function<void()> body) {
  // The body may run after the caller has returned, so whatever it captures must own its data; the
  // callers here capture shared pointers by value.
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->MainContext() : nullptr;
  if (context != nullptr && context->IsDeferred() && !context->OnOwningThread()) {
    context->Submit([body = std::move(body)](RenderContext&) { body(); });
    return;
  }
  body();
}

// Makes the grid texture from a whole image (on the GL thread, see RunGl).
void AllocateGridTexture(const std::shared_ptr<GlTexture>& texture, std::shared_ptr<std::vector<uint8_t>> image) {
  RunGl([texture, image] {
    TextureDesc desc;
    desc.width = kPointLightGridWidth;
    desc.height = kPointLightGridHeight;
    desc.format = kFormatRgba8;
    desc.levels = 1;
    MipLevelData level{image->data(), image->size(), 0};
    if (texture->AllocateLevels(desc, &level, level.size)) {
      texture->ApplySampler(GetSamplerPreset(kPresetPointClamp), true);
    }
  });
}

void PutWord(std::vector<uint8_t>& image, int32_t x, int32_t y, uint32_t value) {
  const size_t at = (static_cast<size_t>(y) * kPointLightGridWidth + static_cast<size_t>(x)) * 4;
  image[at + 0] = static_cast<uint8_t>(value >> 24);
  image[at + 1] = static_cast<uint8_t>(value >> 16);
  image[at + 2] = static_cast<uint8_t>(value >> 8);
  image[at + 3] = static_cast<uint8_t>(value);
}

void InsertIndex(std::vector<uint8_t>& image, int32_t x, int32_t y, int32_t index) {
  const size_t at = (static_cast<size_t>(y) * kPointLightGridWidth + static_cast<size_t>(x)) * 4;
  for (size_t b = 0; b < 4; ++b) {
    // Zero marks a free byte, which is why light numbers start at 1. Adding lights 5 and then 9 to
    // an empty cell gives the bytes 5, 9, 0, 0.
    if (image[at + b] == 0) {
      image[at + b] = static_cast<uint8_t>(index);
      return;
    }
  }
  // A full cell keeps its first four lights.
}

int32_t Truncate(double value) {
  // Written as a negated range test so that NaN also gives 0; converting a value outside the
  // int32_t range would be undefined.
  if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

std::map<int32_t, SharedRef<PointLightIndicesBlock>>& PointLightBlockRegistry() {
  static std::map<int32_t, SharedRef<PointLightIndicesBlock>> registry;
  return registry;
}

MapSquareLighting::~MapSquareLighting() {
  if (registryKey < 0 || !block) return;
  auto& registry = PointLightBlockRegistry();
  const auto it = registry.find(registryKey);
  // Another record may have published its own block under this key since, so the entry goes only
  // while it still holds this one.
  if (it != registry.end() && it->second.get() == block.get()) registry.erase(it);
}

// A square is 32768 units wide: x = 100000 and z = 70000 fall in square (3, 2), which gives 3 | 2
// << 8 = 515.
int32_t PointLightBlockKey(float x, float z) {
  const int32_t sx = static_cast<int32_t>(x * (1.0f / 32768.0f));
  const int32_t sz = static_cast<int32_t>(z * (1.0f / 32768.0f));
  return static_cast<int32_t>(static_cast<uint32_t>(sx) | (static_cast<uint32_t>(sz) << 8));
}

const SharedRef<PointLightIndicesBlock>& FindPointLightBlock(const float position[3]) {
  static const SharedRef<PointLightIndicesBlock> kNone;
  const auto& registry = PointLightBlockRegistry();
  if (registry.empty()) return kNone;
  auto found = registry.find(PointLightBlockKey(position[0], position[2]));
  return found != registry.end() ? found->second : kNone;
}

std::vector<uint8_t> BuildPointLightGridImage(int32_t squareX, int32_t squareZ,
                                              const std::vector<const PointLight*>& lights, size_t ownCount,
                                              const std::vector<std::pair<int32_t, int32_t>>& offsets) {
  std::vector<uint8_t> image(static_cast<size_t>(kPointLightGridWidth) * kPointLightGridHeight * 4, 0);
  // Light numbers must fit in a byte with 0 kept for no light, so entries past the 255th are
  // dropped.
  const size_t count = std::min<size_t>(lights.size(), kMaxLights);
  for (size_t k = 0; k < count; ++k) {
    const PointLight* light = lights[k];
    // A null entry still uses up its number, so the lights after it keep the numbers that follow
    // from their list position.
    if (light == nullptr) continue;
    const int32_t index = static_cast<int32_t>(k + 1);
    std::pair<int32_t, int32_t> offset{0, 0};
    if (k >= ownCount && k - ownCount < offsets.size()) offset = offsets[k - ownCount];

    // Footprint mask: one row per span word, at most 21 x 21 tiles.
    const int32_t rows = static_cast<int32_t>(std::min<size_t>(light->spans.size(), kMaskWidth));
    std::array<std::array<uint8_t, kMaskWidth>, kMaskWidth> mask{};
    for (int32_t r = 0; r < rows; ++r) {
      // The low byte of a span is its length and the bits above it are its first column: 0x0203
      // marks columns 2, 3 and 4.
      const uint32_t span = light->spans[static_cast<size_t>(r)];
      const int32_t start = static_cast<int32_t>(span >> 8);
      const int32_t end = std::min<int32_t>(start + static_cast<int32_t>(span & 0xFF), kMaskWidth);
      for (int32_t c = std::max(start, 0); c < end; ++c) mask[static_cast<size_t>(r)][static_cast<size_t>(c)] = 1;
    }
    // Five rows give radius 2, so the mask starts two tiles before the centre tile. Four rows also
    // give 2; the fifth row then visited is empty in the mask.
    const int32_t radius = rows / 2;
    // Tiles are 512 units wide, so x = 1300 lies in column 2. The offset, counted in tiles, moves
    // a borrowed light into this square's coordinates.
    const int32_t centreColumn = Truncate(light->x) >> 9;
    const int32_t centreRow = Truncate(light->z) >> 9;
    const int32_t firstColumn = centreColumn - radius + offset.first;
    const int32_t firstRow = centreRow - radius + offset.second;

    // A light on level 2 with only fromGround set covers levels 0 to 2. If the low level ends up
    // above the high one, no cell is marked, yet the light's data is still written.
    int32_t lowLevel = light->level;
    int32_t highLevel = light->level;
    if (light->fromGround != 0) lowLevel = 0;
    if (light->toTop != 0) highLevel = 3;
    lowLevel = std::max(lowLevel, 0);
    highLevel = std::min(highLevel, 3);

    for (int32_t level = lowLevel; level <= highLevel; ++level) {
      const int32_t baseX = (level & 1) * kTiles;
      const int32_t baseY = (level >> 1) * kTiles;
      for (int32_t r = 0; r < std::min(2 * radius + 1, kMaskWidth); ++r) {
        const int32_t tileRow = firstRow + r;
        if (tileRow < 0 || tileRow >= kTiles) continue;  // rows before the edge are skipped, not shifted
        for (int32_t c = 0; c < std::min(2 * radius + 1, kMaskWidth); ++c) {
          const int32_t tileColumn = firstColumn + c;
          if (tileColumn < 0 || tileColumn >= kTiles) continue;
          if (mask[static_cast<size_t>(r)][static_cast<size_t>(c)] == 0) continue;
          InsertIndex(image, baseX + tileColumn, baseY + tileRow, index);
        }
      }
    }

    // The data columns lie to the right of the 128 columns of index cells; light 200 goes to
    // column 192, row 72.
    const int32_t dataX = index < 128 ? 128 : 192;
    const int32_t dataY = index < 128 ? index : index - 128;
    const double worldX = static_cast<double>(squareX) * 32768.0 + offset.first * 512.0 + light->x;
    const double worldZ = static_cast<double>(squareZ) * 32768.0 + offset.second * 512.0 + light->z;
    // Alpha is forced to 255 here and rotated to the end for the last word, so colour 0x123456 is
    // stored as 0x123456FF.
    const uint32_t argb = 0xFF000000u | (static_cast<uint32_t>(light->colour) & 0xFFFFFFu);
    PutWord(image, dataX + 0, dataY, static_cast<uint32_t>(Truncate(worldX)));
    PutWord(image, dataX + 1, dataY, static_cast<uint32_t>(Truncate(light->y)));
    PutWord(image, dataX + 2, dataY, static_cast<uint32_t>(Truncate(worldZ)));
    PutWord(image, dataX + 3, dataY, static_cast<uint32_t>(std::max(light->radius, 0)));
    PutWord(image, dataX + 4, dataY, (argb << 8) | (argb >> 24));  // red, green, blue, alpha
  }
  return image;
}

void PointLightIndicesBlock::Apply(PipelineState& state, RenderContext&, ProgramVariant& variant) {
  ShaderProgram& program = variant.program;
  if (textureUnit >= 0) {
    const int32_t sampler = RenderContext::FindUniform(program, "uPointLightIndicesMap");
    state.GetRenderState().AddTextureBinding(textureUnit, texture.get(), sampler, nullptr, 0);
  }
  if (!variant.effects.Has(kPointLightingVertexData)) {
    program.SetUniformFloatAt(RenderContext::FindUniform(program, "uPointLightIndicesLevel"),
                              static_cast<float>(level));
    const int32_t limits = RenderContext::FindUniform(program, "uPointLightIndicesClampLimits");
    if (limits >= 0) program.SetUniformFloat4At(limits, bounds[0], bounds[1], bounds[2], bounds[3]);
  }
  const int32_t data = RenderContext::FindUniform(program, "uPointLightData");
  if (data < 0 || intensities.empty()) return;
  if (intensities.size() == 1) {
    program.SetUniformFloatAt(data, intensities[0]);
  } else {
    // The intensities move only while a light animates: a program keeps
    // the array it was last given until one of them changes.
    program.SetUniformFloatArrayAt(data, static_cast<uint32_t>(std::min<size_t>(intensities.size(), 256)),
                                   intensities.data(), true);
  }
}

void PointLightGridTextureBuilder::BuildMapSquarePointLightGrid(
    MapSquarePointLights& lights, SharedRef<PointLightGrid>& grid, int32_t squareX, int32_t squareY,
    const PointLightNodeList& allList, const PointLightNodeList& ownList, PointLightNodeList& incomingList,
    const std::vector<std::pair<int32_t, int32_t>>& offsets) {
  // An empty reference or a grid of another type makes the cast null, and a new record takes its
  // place. Otherwise the record, texture and block are reused, so holders of the block see the new
  // contents.
  auto* record = dynamic_cast<MapSquareLighting*>(grid.get());
  if (record == nullptr) {
    SharedRef<MapSquareLighting> made = MakeShared<MapSquareLighting>();
    record = made.get();
    // Dropping expired entries here keeps the list from growing with each square that comes and
    // goes.
    std::erase_if(records_, [](const WeakRef<MapSquareLighting>& held) { return !held.Lock(); });
    records_.emplace_back(made);
    grid = made;
  }

  std::vector<const PointLight*> list;
  list.reserve(allList.size());
  for (const SharedRef<PointLightNode>& node : allList) list.push_back(node ? node->light.get() : nullptr);
  record->image = BuildPointLightGridImage(squareX, squareY, list, ownList.size(), offsets);

  // The upload works on its own copy, because the next build may replace record->image before a
  // queued upload has run.
  auto image = std::make_shared<std::vector<uint8_t>>(record->image);
  if (record->texture) {
    std::shared_ptr<GlTexture> texture = record->texture;
    RunGl([texture, image] {
      texture->UploadRegion(0, 0, 0, kPointLightGridWidth, kPointLightGridHeight, kFormatRgba8, image->data());
    });
  } else {
    record->texture = std::make_shared<GlTexture2D>();
    AllocateGridTexture(record->texture, image);
  }

  if (!record->block) {
    record->block = FixedPool<PointLightIndicesBlock, 64>::Acquire(host_.AcquireTextureUnit(7));
    record->block->Initialise();
  }
  PointLightIndicesBlock& block = *record->block;
  // The bounds are inset by half a tile, to the centres of the outermost tiles: square 1 runs from
  // 33024 to 65280.
  block.bounds[0] = 32768.0f * static_cast<float>(squareX) + 256.0f;
  block.bounds[1] = 32768.0f * static_cast<float>(squareY) + 256.0f;
  block.bounds[2] = 32768.0f * static_cast<float>(squareX + 1) - 256.0f;
  block.bounds[3] = 32768.0f * static_cast<float>(squareY + 1) - 256.0f;
  // squareY is the z coordinate here. The layout must stay the same as in PointLightBlockKey, or
  // lookups by position would miss the block.
  const int32_t key = static_cast<int32_t>((static_cast<uint32_t>(squareY) << 8) | static_cast<uint32_t>(squareX));
  PointLightBlockRegistry()[key] = record->block;
  record->registryKey = key;
  block.texture = record->texture;

  // The swap hands the previous incoming list back to the caller. It must come before the resize,
  // which counts the new list.
  lights.incoming.swap(incomingList);
  lights.outputFactors.resize(ownList.size() + lights.incoming.size());
  record->lightCount = static_cast<int32_t>(std::min<size_t>(allList.size(), kMaxLights));
}

PointLightGridTextureBuilder::~PointLightGridTextureBuilder() {
  // Only the blocks of this builder's squares: a later builder's block
  // under the same key stays published. A square's block that went before
  // the builder took itself out already.
  auto& registry = PointLightBlockRegistry();
  for (const WeakRef<MapSquareLighting>& held : records_) {
    SharedRef<MapSquareLighting> record = held.Lock();
    if (!record || record->registryKey < 0) continue;
    const auto it = registry.find(record->registryKey);
    if (it != registry.end() && it->second.get() == record->block.get()) registry.erase(it);
    // Marks the record as unpublished, so its own destructor, which may run later, leaves the
    // registry alone.
    record->registryKey = -1;
  }
}

// The GlTexture objects themselves stay, so blocks sharing them keep valid pointers and the same
// objects can be allocated again after the reset.
void PointLightGridTextureBuilder::ReleaseGpuObjects() {
  for (const WeakRef<MapSquareLighting>& held : records_) {
    SharedRef<MapSquareLighting> record = held.Lock();
    if (record && record->texture) record->texture->Release();
  }
}

void PointLightGridTextureBuilder::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    ReleaseGpuObjects();
    return;
  }
  if (phase != 1) return;
  for (const WeakRef<MapSquareLighting>& held : records_) {
    SharedRef<MapSquareLighting> record = held.Lock();
    if (!record || !record->texture || record->image.empty()) continue;
    AllocateGridTexture(record->texture, std::make_shared<std::vector<uint8_t>>(record->image));
  }
}

}  // namespace hlx
