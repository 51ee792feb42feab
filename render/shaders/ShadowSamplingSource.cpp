/*
 * Builds the GLSL that samples the sun's shadow maps, unrolling the filter kernels into literal
 * tap lines. Capabilities decide a depth tap's form: IntegerForm chooses between a texel-offset
 * lookup and a call to a generated helper, and hardware comparison between a comparison sampler
 * and step on a depth that was read. GetSunlightShadowsSource supplies the SHADOW_SAMPLER macro
 * that the text of GetShadowMappingSource needs, so it goes first. The latter writes the helpers,
 * then the filters that call them, then the cascade decoding and the shared include, since GLSL
 * wants a function declared before its use.
 */
#include "render/shaders/ShadowSamplingSource.h"

#include <cstdlib>
#include <sstream>

#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"

namespace hlx {
namespace {

constexpr int32_t kVendorA = 0;

// Disk filter points; each tap's offset is twice its point.
constexpr float kDiskPoints[8][2] = {{0.0f, 0.0f},           {0.527837f, -0.085868f}, {-0.040088f, 0.536087f},
                                     {-0.670445f, -0.179949f}, {-0.419418f, -0.616039f}, {0.440453f, -0.639399f},
                                     {-0.757088f, 0.349334f},  {0.574619f, 0.685879f}};

// An integer texel-offset lookup reaches (x, y) on this device.
bool IntegerForm(int32_t x, int32_t y, const ShadowSamplingCapabilities& caps) {
  // The larger distance decides, with 1 as the least, so a limit of 0 rules out even the (0, 0)
  // tap. With a limit of 2, (1, -2) passes and (3, 0) does not, so one 8x8 filter can mix both
  // forms.
  int32_t m = std::abs(x) > std::abs(y) ? std::abs(x) : std::abs(y);
  if (m < 1) m = 1;
  return !caps.Legacy() && m <= caps.maxProgramTexelOffset && caps.vendor != kVendorA;
}

// Calls the uvExtents overload, which clamps each tap by itself. A whole float streams without a
// decimal point, as in vec2(-1, 0); the vec2 constructor converts integers, but older dialects
// would refuse such text as a bare float argument.
std::string OffsetFunctionTap(float x, float y, const ShadowSamplingCapabilities& caps) {
  std::ostringstream out;
  if (caps.hardwareComparison) {
    out << "   shadowTotal += ShadowDepthMapOffsetTapPCF(shadowDepthMap, texCoords, vec2(" << x << ", " << y
        << "), texelSize, uvExtents);\n";
  } else {
    // step adds 1 when the stored depth is at or beyond the receiver's: a receiver at 0.4 gets 1
    // from a stored 0.5 and 0 from a stored 0.3.
    out << "   shadowTotal += step(texCoords.z, ShadowDepthMapOffsetTap(shadowDepthMap, texCoords, vec2(" << x << ", "
        << y << "), texelSize, uvExtents));\n";
  }
  return out.str();
}

// The offsets are literals because GLSL requires a constant expression there. The lookup has no
// clamp of its own, so only a filter's BorderClamp, where it has one, holds these taps inside
// uvExtents.
std::string IntegerTap(int32_t x, int32_t y, const ShadowSamplingCapabilities& caps) {
  std::ostringstream out;
  if (caps.hardwareComparison) {
    out << "   shadowTotal += vec4(textureLodOffset(shadowDepthMap, texCoords.xyz, 0.0, ivec2(" << x << ", " << y
        << "))).r;\n";
  } else {
    out << "   shadowTotal += step(texCoords.z, UnpackRGBAToFloat(textureLodOffset(shadowDepthMap, texCoords.xy, 0.0, "
           "ivec2("
        << x << ", " << y << "))));\n";
  }
  return out.str();
}

// Without depth textures the map holds the depth spread over four channels by the caster's
// fragment stage, so the read is unpacked; with them, red is the depth itself.
std::string DepthRead(const ShadowSamplingCapabilities& caps, const char* coordinates) {
  std::string read = std::string("texture2DLodCompat(shadowDepthMap, ") + coordinates + ", 0.0)";
  return caps.depthTextures ? read + ".r" : "UnpackRGBAToFloat(" + read + ")";
}

// Keeps the point `scale` texels inside uvExtents, whose xy is the minimum and zw the maximum. For
// taps reaching 2 texels, 2.5 leaves the outermost one half a texel inside, where bilinear
// filtering takes nothing from beyond the edge. 5.0 covers the 8x8 box's reach of 4 in the same
// way.
void BorderClamp(std::ostringstream& out, const char* scale) {
  out << "   vec2 borderSize = texelSize * " << scale << ";\n"
      << "   texCoords.xy = clamp(texCoords.xy, uvExtents.xy + borderSize, uvExtents.zw - borderSize);\n";
}

const char* kFilterParameters = "(SHADOW_SAMPLER shadowDepthMap, vec4 texCoords, vec2 texelSize, vec4 uvExtents)\n{\n";

// The plain taps take a sampler2D and are written in either case. The PCF ones are added under
// hardware comparison, where SHADOW_SAMPLER is a sampler2DShadow and GLSL converts neither type to
// the other. Offset taps are overloaded, and the filters call the version with uvExtents.
void TapFunctions(std::ostringstream& out, const ShadowSamplingCapabilities& caps) {
  out << "float ShadowDepthMapTap(sampler2D shadowDepthMap, vec2 texCoords)\n{\n   return "
      << DepthRead(caps, "texCoords") << ";\n}\n";
  if (caps.hardwareComparison) {
    out << "float ShadowDepthMapTapPCF(sampler2DShadow shadowDepthMap, vec4 texCoords)\n{\n"
           "   return shadow2DLodCompat(shadowDepthMap, texCoords.xyz, 0.0);\n}\n";
  }
  out << "float ShadowDepthMapOffsetTap(sampler2D shadowDepthMap, vec4 texCoords, vec2 texelOffset, vec2 texelSize)\n{\n"
         "   texCoords.xy += texelOffset * texelSize;\n   return "
      << DepthRead(caps, "texCoords.xy") << ";\n}\n";
  if (caps.hardwareComparison) {
    out << "float ShadowDepthMapOffsetTapPCF(sampler2DShadow shadowDepthMap, vec4 texCoords, vec2 texelOffset, vec2 "
           "texelSize)\n{\n   texCoords.xy += texelOffset * texelSize;\n"
           "   return shadow2DLodCompat(shadowDepthMap, texCoords.xyz, 0.0);\n}\n";
  }
  // Applied after the offset is added, so it limits the tap and not just the point. Half a texel
  // from the edge is the closest a bilinear lookup gets without blending in a texel from outside.
  const char* clamp =
      "   vec2 h = texelSize * 0.5;\n"
      "   texCoords.x = clamp(texCoords.x, uvExtents.x + h.x, uvExtents.z - h.x);\n"
      "   texCoords.y = clamp(texCoords.y, uvExtents.y + h.y, uvExtents.w - h.y);\n";
  out << "float ShadowDepthMapOffsetTap(sampler2D shadowDepthMap, vec4 texCoords, vec2 texelOffset, vec2 texelSize, "
         "vec4 uvExtents)\n{\n   texCoords.xy += texelOffset * texelSize;\n"
      << clamp << "   return " << DepthRead(caps, "texCoords.xy") << ";\n}\n";
  if (caps.hardwareComparison) {
    out << "float ShadowDepthMapOffsetTapPCF(sampler2DShadow shadowDepthMap, vec4 texCoords, vec2 texelOffset, vec2 "
           "texelSize, vec4 uvExtents)\n{\n   texCoords.xy += texelOffset * texelSize;\n"
        << clamp << "   return shadow2DLodCompat(shadowDepthMap, texCoords.xyz, 0.0);\n}\n";
  }
  out << "float ShadowTranslucencyMapOffsetTap(sampler2D shadowTranslucencyMap, vec2 texCoords, vec2 texelOffset, vec2 "
         "texelSize)\n{\n   return texture2DLodCompat(shadowTranslucencyMap, texCoords + texelOffset * texelSize, "
         "0.0).r;\n}\n";
}

// Whether the 4 x 4 filters may read their taps' texels through gathers:
// the taps are then the integer-offset comparisons of one point.
bool GatherForm(const ShadowSamplingCapabilities& caps) {
  // A 4x4 tap reaches at most 2 texels, so passing here means all sixteen take the integer form
  // and the gathers stand in for taps at the same positions.
  return caps.hardwareComparison && IntegerForm(2, 2, caps);
}

// The approximated 4 x 4 box through gathers, where the language has
// comparison gathers. Its sixteen bilinear taps one texel apart read the
// 5 x 5 texels around the point, each weighted by how much of it the taps
// take: nine gathers of the comparisons give the same sums as the taps, the
// corners' four first, with a fraction of the texel reads and filtering (a
// software rasteriser does each in code; a branch saves it nothing, as it
// runs both sides). The tap code after it serves where the language has
// none.
const char* const kComparisonGatherGuard = "#if defined(GL_ARB_gpu_shader5) || __VERSION__ >= 400\n";
const char* const kGatheredTexels =
    "   vec2 f = fract(texCoords.xy / texelSize - 0.5);\n"
    "   vec2 e = 1.0 - f;\n"
    "   vec4 g00 = textureGatherOffset(shadowDepthMap, texCoords.xy, texCoords.z, ivec2(-2, -2));\n"
    "   vec4 g10 = textureGatherOffset(shadowDepthMap, texCoords.xy, texCoords.z, ivec2(0, -2));\n"
    "   vec4 g20 = textureGatherOffset(shadowDepthMap, texCoords.xy, texCoords.z, ivec2(2, -2));\n"
    "   vec4 g01 = textureGatherOffset(shadowDepthMap, texCoords.xy, texCoords.z, ivec2(-2, 0));\n"
    "   vec4 g11 = textureGatherOffset(shadowDepthMap, texCoords.xy, texCoords.z, ivec2(0, 0));\n"
    "   vec4 g21 = textureGatherOffset(shadowDepthMap, texCoords.xy, texCoords.z, ivec2(2, 0));\n"
    "   vec4 g02 = textureGatherOffset(shadowDepthMap, texCoords.xy, texCoords.z, ivec2(-2, 2));\n"
    "   vec4 g12 = textureGatherOffset(shadowDepthMap, texCoords.xy, texCoords.z, ivec2(0, 2));\n"
    "   vec4 g22 = textureGatherOffset(shadowDepthMap, texCoords.xy, texCoords.z, ivec2(2, 2));\n";
// Both paths return, so the taps written after #endif are never reached where this compiles. Along
// each axis the weights e + 1 + 1 + 1 + f come to 4, so 16 over the square, hence 0.0625. Rows are
// summed in pairs: the first pair weighs e.y and 1, the second 1 each, and of the third only row 2
// counts, by f.y.
const char* const kGatheredBox4x4Approx =
    // A gather's w, z are the texels (0, 0), (1, 0) from its offset, x, y
    // the texels (0, 1), (1, 1). The corner taps: (-2, -2), (1, -2),
    // (-2, 1), (1, 1).
    "   shadowTotal = e.y * (e.x * g00.w + f.x * g00.z) + f.y * (e.x * g00.x + f.x * g00.y);\n"
    "   shadowTotal += e.y * (e.x * g10.z + f.x * g20.w) + f.y * (e.x * g10.y + f.x * g20.x);\n"
    "   shadowTotal += e.y * (e.x * g01.x + f.x * g01.y) + f.y * (e.x * g02.w + f.x * g02.z);\n"
    "   shadowTotal += e.y * (e.x * g11.y + f.x * g21.x) + f.y * (e.x * g12.z + f.x * g22.w);\n"
    "   if (shadowTotal == 0.0 || shadowTotal >= 3.9)\n      return shadowTotal * 0.25;\n"
    // Every tap: texel column -2 weighs e.x, -1 to 1 one each, 2 f.x
    // (column 3, the last gathers' right half, nothing); rows alike.
    "   vec3 cx = vec3(e.x, 1.0, f.x);\n"
    "   vec3 cy = vec3(e.y, 1.0, f.y);\n"
    "   vec3 rx = vec3(1.0, 1.0, 0.0);\n"
    "   vec3 bottom = vec3(dot(vec2(cx.x, rx.x), vec2(g00.w, g00.z)), dot(vec2(cx.y, rx.y), vec2(g10.w, g10.z)),\n"
    "                      dot(vec2(cx.z, rx.z), vec2(g20.w, g20.z)));\n"
    "   vec3 top = vec3(dot(vec2(cx.x, rx.x), vec2(g00.x, g00.y)), dot(vec2(cx.y, rx.y), vec2(g10.x, g10.y)),\n"
    "                   dot(vec2(cx.z, rx.z), vec2(g20.x, g20.y)));\n"
    "   float total = dot(vec3(1.0), bottom * cy.x + top);\n"
    "   bottom = vec3(dot(vec2(cx.x, rx.x), vec2(g01.w, g01.z)), dot(vec2(cx.y, rx.y), vec2(g11.w, g11.z)),\n"
    "                 dot(vec2(cx.z, rx.z), vec2(g21.w, g21.z)));\n"
    "   top = vec3(dot(vec2(cx.x, rx.x), vec2(g01.x, g01.y)), dot(vec2(cx.y, rx.y), vec2(g11.x, g11.y)),\n"
    "              dot(vec2(cx.z, rx.z), vec2(g21.x, g21.y)));\n"
    "   total += dot(vec3(1.0), bottom + top);\n"
    "   bottom = vec3(dot(vec2(cx.x, rx.x), vec2(g02.w, g02.z)), dot(vec2(cx.y, rx.y), vec2(g12.w, g12.z)),\n"
    "                 dot(vec2(cx.z, rx.z), vec2(g22.w, g22.z)));\n"
    "   total += dot(vec3(1.0), bottom * cy.z);\n"
    "   return total * 0.0625;\n";

// The 2 x 2 box from the same gathers, read at the 2 x 2 box's own point:
// its four bilinear taps one texel apart read the 3 x 3 texels from (-1, -1),
// the outer ones weighted by the point's fraction, the middle ones whole.
const char* const kGatheredBox2x2 =
    "   return 0.25 * (e.y * (e.x * g00.y + g10.x + f.x * g10.y) + (e.x * g01.z + g11.w + f.x * g11.z) +\n"
    "                  f.y * (e.x * g01.y + g11.x + f.x * g11.y));\n";

// The sixteen positions of a 4 by 4 grid from (-2, -2), corners first when
// `cornersFirst`.
bool IsCorner(int32_t x, int32_t y) { return (x == -2 || x == 1) && (y == -2 || y == 1); }

// The tap writers refer to shadowTotal, texCoords, texelSize and uvExtents by name, so a filter
// using them has to declare or receive these under the same names.
void Filters(std::ostringstream& out, const ShadowSamplingCapabilities& caps) {
  // 1x1
  out << "float ShadowDepthMapFilter1x1(SHADOW_SAMPLER shadowDepthMap, vec4 texCoords)\n{\n";
  if (caps.hardwareComparison) {
    out << "   return ShadowDepthMapTapPCF(shadowDepthMap, texCoords);\n}\n";
  } else {
    out << "   return step(texCoords.z, ShadowDepthMapTap(shadowDepthMap, texCoords.xy));\n}\n";
  }
  // 2x2 box
  out << "float ShadowDepthMapFilter2x2Box" << kFilterParameters << "   float shadowTotal = 0.0;\n";
  for (const auto& p : {std::pair{-1, -1}, std::pair{0, -1}, std::pair{-1, 0}, std::pair{0, 0}}) {
    out << WriteShadowDepthTap(p.first, p.second, caps);
  }
  out << "   return shadowTotal * 0.25;\n}\n";
  // 4x4 box, approximated: corners first, the rest only on a penumbra.
  out << "float ShadowDepthMapFilter4x4BoxApprox" << kFilterParameters << "   float shadowTotal = 0.0;\n";
  // A texel offset cannot hold half a texel, so the point carries the shift: integer taps at -2 to
  // 1 then fall at -1.5 to 1.5 around the original point. It precedes BorderClamp so that the
  // clamp limits the final point.
  if (caps.maxProgramTexelOffset > 1) out << "   texCoords.xy += vec2(texelSize * 0.5);\n";
  BorderClamp(out, "2.5");
  if (GatherForm(caps)) out << kComparisonGatherGuard << kGatheredTexels << kGatheredBox4x4Approx << "#endif\n";
  for (const auto& p : {std::pair{-2, -2}, std::pair{-2, 1}, std::pair{1, -2}, std::pair{1, 1}}) {
    out << WriteShadowDepthOffsetTap(p.first, p.second, 0.5f, 0.5f, caps);
  }
  // Agreeing corners end the filter early: a sum of 0 returns 0, and 3.9 or more returns at least
  // 0.975. A sum of 2 goes on to the other twelve taps; if they add 12, the result is 14 / 16 =
  // 0.875.
  out << "   if (shadowTotal == 0.0 || shadowTotal >= 3.9)\n      return shadowTotal * 0.25;\n";

  for (int32_t y = -2; y <= 1; ++y) {
    for (int32_t x = -2; x <= 1; ++x) {
      // The corners are already in shadowTotal; adding them again would put twenty taps under a
      // weight of one sixteenth.
      if (!IsCorner(x, y)) out << WriteShadowDepthOffsetTap(x, y, 0.5f, 0.5f, caps);
    }
  }
  out << "   shadowTotal *= 0.0625;\n   return shadowTotal;\n}\n";
  // The medium quality's near filter and its far 2 x 2 box through one set
  // of gathers, at the near filter's point or the box's: a software
  // rasteriser runs both sides of the branch between them on every pixel,
  // and the box's four taps would be texture reads of their own.
  if (GatherForm(caps)) {
    // The macro sits under the same guard as the function, so later text can test for it before
    // calling. The near point repeats the shift and 2.5-texel clamp of the approximated filter,
    // while the far point stays unmoved as in the 2x2 box. The choice has to precede the gathers,
    // which read around whichever point was taken.
    out << kComparisonGatherGuard << "#define SHADOW_MAP_FILTER_GATHERED_NEAR_OR_FAR\n"
        << "float ShadowDepthMapFilter4x4BoxApproxOr2x2Box(SHADOW_SAMPLER shadowDepthMap, vec4 texCoords, vec2 "
           "texelSize, vec4 uvExtents, bool nearFilter)\n{\n   float shadowTotal = 0.0;\n"
           "   vec2 borderSize = texelSize * 2.5;\n"
           "   vec2 nearPoint = clamp(texCoords.xy + vec2(texelSize * 0.5), uvExtents.xy + borderSize, uvExtents.zw - "
           "borderSize);\n"
           "   texCoords.xy = nearFilter ? nearPoint : texCoords.xy;\n"
        << kGatheredTexels << "   if (!nearFilter)\n   {\n" << kGatheredBox2x2 << "   }\n"
        << kGatheredBox4x4Approx << "}\n#endif\n";
  }
  // 4x4 box
  out << "float ShadowDepthMapFilter4x4Box" << kFilterParameters << "   float shadowTotal = 0.0;\n";
  BorderClamp(out, "5.0");
  for (int32_t y = -2; y <= 1; ++y) {
    for (int32_t x = -2; x <= 1; ++x) out << WriteShadowDepthTap(x, y, caps);
  }
  out << "   return shadowTotal * 0.0625;\n}\n";
  // 8x8 box
  out << "float ShadowDepthMapFilter8x8Box" << kFilterParameters << "   float shadowTotal = 0.0;\n";
  BorderClamp(out, "5.0");
  for (int32_t y = -4; y <= 3; ++y) {
    for (int32_t x = -4; x <= 3; ++x) out << WriteShadowDepthTap(x, y, caps);
  }
  // Out of 64, a total of 2 or less gives 0 and 58 or more gives 1; 30 lies midway and gives 0.5.
  out << "   return smoothstep(2.0, 58.0, shadowTotal);\n}\n";
  // Disk
  out << "float ShadowDepthMapDiskFilter" << kFilterParameters << "   float shadowTotal = 0.0;\n";
  // The doubled points are fractional, (0.527837, -0.085868) becoming about (1.0557, -0.1717), so
  // the disk goes straight to the offset function without asking IntegerForm. The 0.125 below is
  // one over the number of points and has to follow it.
  for (const auto& point : kDiskPoints) out << OffsetFunctionTap(point[0] * 2.0f, point[1] * 2.0f, caps);
  out << "   return shadowTotal * 0.125;\n}\n";
  // Exponential
  out << "float ShadowDepthMapFilterExp(SHADOW_SAMPLER shadowDepthMap, vec4 texCoords, vec2 texelSize)\n{\n"
         "   float occluderDepth = ShadowDepthMapFilter1x1(shadowDepthMap, texCoords);\n"
         "   float recieverDepth = texCoords.z;\n   float darkeningFactor = 100.0;\n"
         "   return exp(darkeningFactor * (occluderDepth - recieverDepth));\n}\n";
  // Translucency
  out << "float ShadowTranslucencyMapFilter2x2Box(sampler2D shadowTranslucencyMap, vec2 texCoords, vec2 texelSize)\n{\n"
         "   float minTranslucency = 1.0;\n";
  // Translucency combines by minimum from a start of 1.0, so the lowest tap decides and no
  // division by the tap count follows.
  for (const auto& p : {std::pair{-1, -1}, std::pair{0, -1}, std::pair{-1, 0}, std::pair{0, 0}}) {
    out << WriteShadowTranslucencyTap(p.first, p.second, 0.0f, 0.0f);
  }
  out << "   return minTranslucency;\n}\n";
  const char* translucencyParameters =
      "(sampler2D shadowTranslucencyMap, vec2 texCoords, vec2 texelSize, vec4 uvExtents)\n{\n"
      "   float minTranslucency = 1.0;\n";
  out << "float ShadowTranslucencyMapFilter4x4BoxApprox" << translucencyParameters;
  BorderClamp(out, "2.5");
  for (const auto& p : {std::pair{-2, -2}, std::pair{-2, 1}, std::pair{1, -2}, std::pair{1, 1}}) {
    out << WriteShadowTranslucencyTap(p.first, p.second, 0.5f, 0.5f);
  }
  // A corner below 1.0 ends the search, and the result is then the lowest of the corners alone.
  out << "   if (minTranslucency < 1.0)\n      return minTranslucency;\n";
  for (int32_t y = -2; y <= 1; ++y) {
    for (int32_t x = -2; x <= 1; ++x) {
      if (!IsCorner(x, y)) out << WriteShadowTranslucencyTap(x, y, 0.5f, 0.5f);
    }
  }
  out << "   return minTranslucency;\n}\n";
  out << "float ShadowTranslucencyMapFilter4x4Box" << translucencyParameters;
  BorderClamp(out, "5.0");
  for (int32_t y = -2; y <= 1; ++y) {
    for (int32_t x = -2; x <= 1; ++x) out << WriteShadowTranslucencyTap(x, y, 0.0f, 0.0f);
  }
  out << "   return minTranslucency;\n}\n";
}

}  // namespace

ShadowSamplingCapabilities ShadowSamplingCapabilities::FromDevice() {
  ShadowSamplingCapabilities caps;
  const RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return caps;
  const GpuCapabilities& gpu = device->capabilities;
  caps.depthTextures = gpu.hasDepthTextures;
  caps.hardwareComparison = gpu.hasDepthTextures && gpu.hasShadowSamplers;
  caps.maxProgramTexelOffset = gpu.maxProgramTexelOffset;
  caps.vendor = gpu.vendor;
  // A major version of 0 keeps the default 1.10, which Legacy() counts as old, so the texts stay
  // with function taps. The same holds when there is no device.
  if (gpu.glslMajorVersion > 0) {
    caps.glslMajor = gpu.glslMajorVersion;
    caps.glslMinor = gpu.glslMinorVersion;
  }
  return caps;
}

std::string WriteShadowDepthTap(int32_t x, int32_t y, const ShadowSamplingCapabilities& caps) {
  if (IntegerForm(x, y, caps)) return IntegerTap(x, y, caps);
  return OffsetFunctionTap(static_cast<float>(x), static_cast<float>(y), caps);
}

std::string WriteShadowDepthOffsetTap(int32_t x, int32_t y, float fx, float fy,
                                      const ShadowSamplingCapabilities& caps) {
  // The integer form leaves out fx and fy, so a caller wanting the shift there has to move the
  // sample point itself. The function form adds them: x = -2 with fx = 0.5 gives -1.5.
  if (IntegerForm(x, y, caps)) return IntegerTap(x, y, caps);
  return OffsetFunctionTap(static_cast<float>(x) + fx, static_cast<float>(y) + fy, caps);
}

std::string WriteShadowTranslucencyTap(int32_t x, int32_t y, float fx, float fy) {
  std::ostringstream out;
  out << "   minTranslucency = min(ShadowTranslucencyMapOffsetTap(shadowTranslucencyMap, vec2(texCoords.x, "
         "texCoords.y), vec2("
      << static_cast<float>(x) + fx << ", " << static_cast<float>(y) + fy << "), texelSize), minTranslucency);\n";
  return out.str();
}

std::string GetSunlightShadowsSource() { return GetSunlightShadowsSource(ShadowSamplingCapabilities::FromDevice()); }

std::string GetSunlightShadowsSource(const ShadowSamplingCapabilities& caps) {
  std::ostringstream out;
  // The sampler type has to match the taps, so both source builders need the same capabilities.
  out << (caps.hardwareComparison ? "#define SHADOW_SAMPLER sampler2DShadow\n" : "#define SHADOW_SAMPLER sampler2D\n");
  out << "UNIFORM_BUFFER_BEGIN(SunlightShadows)\n"
         "uniform highp vec4 uCascadeFrustumViewDepths;\n"
         "uniform vec4 uMappingParams;\n"
         "uniform highp vec4 uSunlightFadeAttenParams;\n"
         "uniform highp vec4 uSunlightProjTexMatScale[4];\n"
         "uniform highp vec4 uSunlightProjTexMatOffset[4];\n"
         "uniform highp mat4 uSunlightViewProjTexMatrix[4];\n"
         "uniform highp vec4 uCascadeWorldBoundingSpheres[4];\n"
         "uniform highp vec4 uCascadeMinAtlasExtents[4];\n"
         "uniform highp vec4 uCascadeMaxAtlasExtents[4];\n"
         "uniform vec4 uCascadeSplitSelectionFlags;\n"
         "uniform vec3 uSunlightShadowsDummy;\n"
         "uniform highp float uLowShadowQualityDepth;\n"
         "UNIFORM_BUFFER_END\n"
         "uniform SHADOW_SAMPLER uSunlightShadowMap;\n"
         "uniform sampler2D uSunlightShadowTranslucencyMap;\n"
         "uniform SAMPLER_2D_AUTO_MULTISAMPLE uSunlightShadowCascadeSelection;\n";
  return out.str();
}

// Index 1 is stored as 0.75: (1 - 0.75) * 4 + 0.0625 = 1.0625, cut to 1. The bias absorbs
// rounding: 0.25 held in 8 bits is 64 / 255, which gives about 2.996 and would be cut to 2 without
// it. The streamed 4 also ends helper names such as GetConstantIndex4 and has to agree with
// MAX_ATLAS_CASCADES and the uniform arrays. GetShadowMappingSource already includes this text, so
// a shader taking both would define the function twice.
std::string GetShadowCascadeIndexSource() {
  std::ostringstream out;
  out << "int UnpackShadowCascadeIndex(const float cascadeIndex)\n{\n"
         "   return int((1.0 - cascadeIndex) * float("
      << 4 << ") + 0.0625);\n}\n"
      << "\n#define GetConstantCascadeIndex(index) GetConstantIndex" << 4
      << "(index)\n#define GetCascadeArrayElementByNonConst(index, vectorArray) GetVec4ArrayElementByNonConstHighP"
      << 4 << "(index, vectorArray)\n";
  return out.str();
}

std::string GetShadowMappingSource() { return GetShadowMappingSource(ShadowSamplingCapabilities::FromDevice()); }

std::string GetShadowMappingSource(const ShadowSamplingCapabilities& caps) {
  std::ostringstream out;
  out << "#define MAX_ATLAS_CASCADES 4\n";
  // Where in and out are macros, undefining them gives the words back to GLSL as parameter
  // qualifiers; legacy text after this point cannot count on the macros.
  if (caps.Legacy()) out << "#ifdef in\n#undef in\n#endif\n#ifdef out\n#undef out\n#endif\n";
  out << "#if defined(SHADER_TYPE_PIXEL)\n";
  TapFunctions(out, caps);
  Filters(out, caps);
  out << "#endif\n";
  out << GetShadowCascadeIndexSource();
  out << ShaderFileStore::GetSource(kShaderFileSharedDirLightShadowMappingInc) << "\n";
  return out.str();
}

}  // namespace hlx
