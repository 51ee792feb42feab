/*
 * Turns particles into quads in the shared staging array and sends them on to a stream of vertex
 * buffers. Quads have to be in Staging() before Upload, which copies them from the start of that
 * array. FillParticleVertexLayout and WriteParticleQuad each spell out the same 32-byte vertex, so
 * a change to one needs the same change in the other.
 */
#include "renderer/batches/ParticleGeometry.h"

#include <cmath>
#include <cstring>

#include "render/shaders/ShaderInputNames.h"

namespace hlx {

namespace {

constexpr uint32_t kFormatFloat2 = 1;
constexpr uint32_t kFormatFloat3 = 2;
constexpr uint32_t kFormatUByte4 = 12;
constexpr uint32_t kFormatUShort2 = 24;

// Corners lie 64 steps apart, a quarter of the 256-step circle, in the same order as kCornerUV.
constexpr uint32_t kCornerOffsets[4] = {160, 224, 32, 96};
constexpr uint16_t kCornerUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

}  // namespace

static_assert(ParticleGeometry::kStagingQuads * 4 == BatchDrawResources::kStagingVertices);
static_assert(sizeof(BatchStagingVertex) == ParticleGeometry::kVertexBytes);

VertexLayout& ParticleVertexLayout() {
  static VertexLayout layout;
  return layout;
}

void FillParticleVertexLayout(VertexLayout& layout) {
  // Sizes of 12, 8, 4, 4 and 4 bytes match the offsets 0, 12, 20, 24 and 28 that WriteParticleQuad
  // writes to.
  VertexAttribute a[5];
  VertexAttribute::Init(a[0], 0, "aVertexPosition", kFormatFloat3, 0, kSemanticPosition, 0);
  VertexAttribute::Init(a[1], 0, "aParticleSize", kFormatFloat2, 0, kSemanticGeneric, 0);
  VertexAttribute::Init(a[2], 0, "aVertexColour", kFormatUByte4, 1, kSemanticColour, 0);
  VertexAttribute::Init(a[3], 0, "aMaterialSettingsSlotXY_Rotation", kFormatUByte4, 0, kSemanticGeneric, 0);
  VertexAttribute::Init(a[4], 0, "aParticleUV", kFormatUShort2, 0, kSemanticGeneric, 0);
  layout.SetAttributes(a);
  VertexLayoutRegistry::Instance().Register(layout);
}

ParticleGeometry::ParticleGeometry(BatchDrawResources& shared) : shared_(shared) {}

const IndexBuffer* ParticleGeometry::Upload(uint32_t quads) {
  if (quads == 0 || quads > kStagingQuads || shared_.staging == nullptr) return nullptr;
  return stream_.Upload(Staging(), quads * kQuadBytes);
}

uint8_t ParticleRotationCode(float angle, uint32_t corner) {
  // Angle 1.0 at corner 0 gives 40.74 + 160 = 200.74, so code 200; angle -5.0 gives -43.72,
  // truncated to -43, which masks to 213.
  const double value = static_cast<double>(angle) * 40.743664 + static_cast<double>(kCornerOffsets[corner & 3]);
  if (!std::isfinite(value)) return 0;
  // Truncation toward zero, then the low 8 bits (two's complement for
  // negative values); a value beyond 64 bits keeps only its low bits too.
  const double truncated = std::trunc(value);
  // Reduced before the cast, because converting a double outside the int32_t range is undefined.
  const double wrapped = std::fmod(truncated, 256.0);
  const int32_t low = static_cast<int32_t>(wrapped);
  return static_cast<uint8_t>(low & 0xFF);
}

void WriteParticleQuad(uint8_t* out, const Particle& p, uint16_t settingsSlot) {
  const float size = p.size * 1.4142135f;
  const uint8_t colour[4] = {static_cast<uint8_t>(p.colour), static_cast<uint8_t>(p.colour >> 8),
                             static_cast<uint8_t>(p.colour >> 16), static_cast<uint8_t>(p.colour >> 24)};
  // The four vertices share one position; only the rotation code and the (u, v) differ between
  // them.
  for (uint32_t corner = 0; corner < 4; ++corner) {
    uint8_t* v = out + corner * ParticleGeometry::kVertexBytes;
    std::memcpy(v, p.position, 12);
    std::memcpy(v + 12, &size, 4);
    std::memcpy(v + 16, &size, 4);
    // Colour byte 3 (red of the packed RGBA) first.
    v[20] = colour[3];
    v[21] = colour[2];
    v[22] = colour[1];
    v[23] = colour[0];
    v[24] = static_cast<uint8_t>(settingsSlot & 0xFF);
    v[25] = static_cast<uint8_t>(settingsSlot >> 8);
    v[26] = ParticleRotationCode(p.angle, corner);
    v[27] = 0;
    std::memcpy(v + 28, kCornerUV[corner], 4);
  }
}

}  // namespace hlx
