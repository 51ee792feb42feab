// GpuCapabilities, GpuMemoryInfo, GpuVendor: what the GPU can do, detected
// once per render device on its first presenting context, and the pure rules
// by which detection turns GL's answers into these fields.
//
// The records are plain values inside the RenderDevice. They are written on
// the main thread while the first context is initialised, before any other
// thread reads them; afterwards they are read-only (tests may write them to
// drive a code path, on the main thread).
//
// Version rules compare (major, minor) pairs: "at least 3.2" holds for 4.0
// and 4.1 too. Extension names match only as whole tokens. GLX extensions
// are not in GL's extension list; swap control is read from GLX itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hlx {

// Vendor codes; compared by identity.
enum GpuVendor : int32_t {
  kGpuVendorUnknown = -1,
  kGpuVendorA = 0,  // vendor text starting with 'A'
  kGpuVendorI = 1,  // 'I'
  kGpuVendorN = 2,  // 'N'
  kGpuVendorImagination = 3,
  kGpuVendorQualcomm = 4,
  kGpuVendorArm = 5,
  kGpuVendorBroadcom = 6,
  kGpuVendorVivante = 7,
};

struct GpuCapabilities {
  std::string rendererName;
  std::string vendorName;
  std::string versionText;
  int32_t vendor = kGpuVendorUnknown;
  std::string shadingLanguageText;
  int32_t maxColorAttachments = 0;
  int32_t maxRenderbufferSize = 0;
  float maxAnisotropy = 1.0f;
  int32_t maxTextureSize = 0;
  int32_t maxCubeMapTextureSize = 0;
  int32_t maxTextureImageUnits = 0;
  int32_t maxCombinedTextureImageUnits = 0;
  int32_t maxVaryingVectors = 0;
  int32_t maxProgramTexelOffset = 0;
  int32_t maxColorTextureSamples = 1;
  int32_t maxDepthTextureSamples = 1;
  int32_t maxVertexAttribs = 0;
  int32_t maxVertexUniformVectors = 0;
  int32_t maxFragmentUniformVectors = 0;
  int32_t maxVertexOutputVectors = 0;
  int32_t maxFragmentInputVectors = 0;
  bool hasUniformBuffers = false;
  int32_t maxUniformBufferBindings = 0;
  int32_t maxUniformBlockSize = 0;
  int32_t maxViewportWidth = 0;
  int32_t maxViewportHeight = 0;
  bool isGl41OrLater = false;
  bool hasDepthCopyShaders = false;
  bool hasTextureArrays = false;
  bool hasSrgbTextures = false;
  bool hasDepthTextures = false;
  bool hasDepthTexturesB = false;
  bool hasDepthStencil = false;
  bool hasPackedDepthStencil = false;
  bool hasDepthBufferFloat = false;
  bool hasPackedFloat = false;
  bool hasFloatTextures16 = false;
  bool hasFloatTextures32 = false;
  bool hasNonPowerOfTwo = false;
  bool canRenderR11fG11fB10f = false;
  bool canRenderRgba16f = false;
  bool canRenderRgba32f = false;
  bool canRenderR8 = false;
  bool hasS3tc = false;
  bool hasEtc2 = false;
  // The device is a CPU rasteriser (IsSoftwareRasteriser): it decodes
  // block-compressed texels in software at every fetch, so textures sampled
  // every frame are uploaded decoded there, and it is a low-end device.
  // Tests that pin a compressed upload on such a device clear it.
  bool softwareRasteriser = false;
  bool etc2SubImageNeeds32Bytes = false;
  bool modelAtlasFlag = false;  // read by model batching and the texture atlases; never set here
  bool hasTexture3D = false;
  bool hasAnisotropy = false;
  bool hasMultisampleTextures = false;
  bool hasMultisampleTextureArrays = false;
  bool hasAtomicCounters = false;
  bool hasOcclusionQuery = false;
  bool flagAfterOcclusion = false;  // set by detection; no reader in the renderer yet
  bool hasShaderTextureLod = false;
  bool useShaderTextureLod = false;
  bool hasTextureGather = false;
  bool settingsTextureFlag = true;  // read by the graphics settings and the texture manager
  bool flagAfterSettings = false;   // set by detection
  bool hasBufferMapping = false;
  bool hasMapBufferRange = false;
  bool hasShadowSamplers = false;
  bool hasDepthBoundsTest = false;
  bool hasDepthClamp = false;
  bool hasSwapControl = false;
  bool hasSwapControlTear = false;
  bool hasSyncObjects = false;
  bool useSyncObjects = false;
  bool hasProgramBinary = false;
  bool secondaryContextsEnabled = false;
  bool secondaryContextFlagA = false;
  bool secondaryContextFlagB = false;
  bool secondaryContextFlagC = false;
  int32_t shaderLevel = 1;
  bool singleContextOnly = false;
  bool capabilitiesDetected = false;
  int32_t glMajorVersion = 0;
  int32_t glMinorVersion = 0;
  int32_t glslMajorVersion = 0;
  int32_t glslMinorVersion = 0;
  bool hasDebugOutput = false;
  bool hasDebugLabels = false;
  bool hasFramebufferObjects = false;
  bool hasExtFramebufferObject = false;
  bool hasSeamlessCubeMaps = false;
  bool hasVertexArrayObjects = false;
  bool useVertexArrayObjects = false;
  bool hasMultiBind = false;
  bool hasPixelBufferObjects = false;
  bool usePixelBufferObjects = false;
  bool hasBufferStorage = false;
  bool hasIntelMapTexture = false;
  bool hasTextureBarrier = false;
  bool hasInvalidateSubdata = false;
  bool useInvalidateSubdata = false;
  bool hasTextureStorage = false;
  bool hasTextureStorageMultisample = false;
  bool hasDepthTexturesC = false;
  bool hasDepthTexturesD = false;
  bool flagAfterStorage = false;  // set by detection
  bool hasShaderBitEncoding = false;
  bool hasCopyImage = false;
  bool useCopyImage = false;
  bool hasImageLoadStore = false;
  bool hasParallelShaderCompile = false;
  bool stagedUploadFlag = false;  // read by the staged texture uploads; never set here
  bool flagLastA = false;         // set by detection
  bool flagLastB = false;         // set by detection
};

struct GpuMemoryInfo {
  int32_t systemMemoryMb = 0;
  int32_t systemMemoryBudgetMb = 0;
  int32_t systemMemoryClass = 1;
  bool unusedFlag = false;
  int32_t videoMemoryMb = 0;
  int32_t videoMemoryBudgetMb = 0;
  int32_t videoMemoryClass = 1;
  bool lowEndGpu = false;
  int32_t videoMemoryFallbackMb = 0;  // what the system reports when the driver does not (0 unless set)
  // The video memory the driver reported free when the device was made, in
  // kilobytes: the NVX extension's currently available memory, else (vendor
  // code 0 with its memory-info extension) the free texture memory; -1 when
  // the driver offers neither query.
  static constexpr int64_t kVideoMemoryNotReported = -1;
  int64_t availableVideoMemoryKb = kVideoMemoryNotReported;
};

// Pure rules of detection.

// (major, minor) is at least (wantMajor, wantMinor).
constexpr bool GlVersionAtLeast(int32_t major, int32_t minor, int32_t wantMajor, int32_t wantMinor) {
  return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}
// Whether `name` is one whole token of the space-separated `list`.
bool ExtensionListHas(std::string_view list, std::string_view name);
// The vendor code of a GL vendor text.
int32_t VendorFromText(std::string_view vendorText);
// Whether the GL renderer that the renderer and vendor texts name is a CPU
// rasteriser (llvmpipe, softpipe, swrast): one decodes block-compressed
// texels in software at every fetch, where a trilinear lookup of a DXT
// texture costs several times that of an RGBA one, and runs every fragment
// program on the processors the client's own threads use.
bool IsSoftwareRasteriser(std::string_view rendererText, std::string_view vendorText);
// What detection answers for IsSoftwareRasteriser from now on: -1 (the
// start) lets the rule decide; 0 counts no renderer as a software
// rasteriser, 1 every one. Test programs that pin what a hardware device
// gets (compressed uploads, a performance tier above the lowest) on Mesa's
// software device set 0 before the device detects its capabilities.
void OverrideSoftwareRasteriserRule(int32_t answer);
int32_t SoftwareRasteriserRuleOverride();
// The format class of a texture that is block-compressed where the device
// samples compressed texels in hardware: `s3tcClass` (DXT1 or DXT5) with
// S3TC, ETC2 without it; RGBA without either, on a software rasteriser,
// with no device, and in the uncompressed texturing mode (2).
uint32_t BlockCompressedClassFor(const GpuCapabilities* caps, uint32_t s3tcClass, int32_t texturingMode);
// Parses a shading-language version text; 1.10 when it cannot be read or
// its major version is 0.
void ParseGlslVersion(const char* text, int32_t& major, int32_t& minor);
// Parses "major.minor" at the start of a GL version text; (0, 0) when absent.
void ParseGlVersion(const char* text, int32_t& major, int32_t& minor);
// The swap interval for a swap-interval mode (-1 adaptive, 0 .. 3); any
// other mode gives 0, and adaptive without tear control gives 1.
int32_t SwapIntervalForMode(int32_t mode, bool hasTear);
// Budgets, classes and the weak-GPU rule from the memory sizes already in
// `memory` (system and video MB); a software rasteriser is a weak GPU. `mainContextGlMajor` is the main context's
// GL major version, or -1 when there is no main context.
void DeriveMemoryClasses(const GpuCapabilities& caps, int32_t mainContextGlMajor, GpuMemoryInfo& memory);

}  // namespace hlx
