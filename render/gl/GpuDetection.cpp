/*
 * Fills a device's capability and memory records by asking the current GL context. Texts, limits
 * and extension or version rules come first; trial uploads and small render targets then test what
 * the driver really accepts, and vendor quirks narrow the result. Later steps read fields set by
 * earlier ones, so the order of the steps matters. The trials change texture and framebuffer
 * bindings and leave them at 0, and they read the GL error state, which is why pending errors are
 * drained before them.
 */
#include "render/gl/GpuDetection.h"

#include <GL/glew.h>
#include "render/gl/GlxSupport.h"
#include <sys/sysinfo.h>

#include <cstring>
#include <string>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

// GL may answer null, from which a std::string must not be built; the caller then sees an empty
// text.
std::string GlText(GLenum name) {
  const GLubyte* text = Gl().GetString(name);
  return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

// GL can hold several error flags and hands out one per call. Emptying them all first means that
// the next GetError reports on the trial alone and not on some earlier query. A current context is
// required.
void DrainErrors() {
  while (Gl().GetError() != GL_NO_ERROR) {
  }
}

// One compressed upload trial of a 4x4 (or size x size) image of zeros.
bool CompressedTrial(GLenum format, GLsizei size, GLsizei bytes, GLuint* keep = nullptr) {
  // The caller gives the byte count that matches format and size, at most the 64 bytes of zeros:
  // an 8x8 image of 16-byte blocks has four blocks and uses all 64. Errors must have been drained
  // beforehand, or an old one would be taken for a refusal.
  const GlFunctions& gl = Gl();
  unsigned char zeros[64] = {};
  gl.BindTexture(GL_TEXTURE_2D, 0);
  GLuint texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, format, size, size, 0, bytes, zeros);
  const bool ok = gl.GetError() == GL_NO_ERROR;
  // With keep, a successful trial hands the texture to the caller, still bound, and the caller
  // must delete it. After a failure keep is left untouched. Deleting the bound texture returns the
  // binding to 0.
  if (keep != nullptr && ok) {
    *keep = texture;
  } else {
    gl.DeleteTextures(1, &texture);
  }
  return ok;
}

// The extension or version test only decides whether a trial is worth making; the uploads give the
// answer, and both formats must be accepted. hasSrgbTextures has to be set before this runs, since
// it is read here and may be cleared.
void ProbeS3tc(GpuCapabilities& caps, int32_t major) {
  caps.hasS3tc = false;
  if (!(HasGlExtension("GL_EXT_texture_compression_s3tc", major) ||
        HasGlExtension("GL_EXT_texture_compression_dxt5", major) || major >= 3)) {
    return;
  }
  DrainErrors();
  const bool dxt1 = CompressedTrial(0x83F1, 4, 8);
  const bool dxt5 = CompressedTrial(0x83F3, 4, 16);
  caps.hasS3tc = dxt1 && dxt5;
  // If either sRGB upload is refused, sRGB textures are given up as a whole while plain S3TC stays
  // available.
  if (caps.hasS3tc && caps.hasSrgbTextures) {
    const bool srgb1 = CompressedTrial(0x8C4D, 4, 8);
    const bool srgb5 = CompressedTrial(0x8C4F, 4, 16);
    if (!srgb1 || !srgb5) caps.hasSrgbTextures = false;
  }
  Gl().BindTexture(GL_TEXTURE_2D, 0);
}

// Tries a single block, then a partial update of a larger image, because a driver can accept the
// first and refuse the second. Like ProbeS3tc, it may clear hasSrgbTextures.
void ProbeEtc2(GpuCapabilities& caps, int32_t major) {
  caps.hasEtc2 = false;
  if (!HasGlExtension("GL_ARB_ES3_compatibility", major)) return;
  const GlFunctions& gl = Gl();
  unsigned char zeros[64] = {};
  DrainErrors();
  bool ok = CompressedTrial(0x9278, 4, 16);
  GLuint texture = 0;
  // The 8x8 texture stays bound, so the sub-image calls below act on it. They replace the 4x4
  // block at (0, 4).
  if (ok) ok = CompressedTrial(0x9278, 8, 64, &texture);
  if (ok) {
    gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 4, 4, 4, 0x9278, 16, zeros);
    // One block takes 16 bytes. If that size is refused, the same update is tried with 32, and
    // success is recorded in etc2SubImageNeeds32Bytes; ETC2 is dropped only when both sizes fail.
    if (gl.GetError() != GL_NO_ERROR) {
      gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 4, 4, 4, 0x9278, 32, zeros);
      if (gl.GetError() != GL_NO_ERROR) {
        ok = false;
      } else {
        caps.etc2SubImageNeeds32Bytes = true;
      }
    }
  }
  // The name is still 0 when the 8x8 trial was not reached or failed, as CompressedTrial then
  // cleaned up by itself.
  if (texture != 0) gl.DeleteTextures(1, &texture);
  if (ok) {
    if (caps.hasSrgbTextures && !CompressedTrial(0x9279, 4, 16)) caps.hasSrgbTextures = false;
    caps.hasEtc2 = true;
  }
  gl.BindTexture(GL_TEXTURE_2D, 0);
}

// A 1x1 render target of one colour format: whether it is complete.
bool RenderTargetProbe(int format) {
  // A failed allocation counts as not renderable. Otherwise the framebuffer is unbound and deleted
  // before the texture attached to it.
  const GlFunctions& gl = Gl();
  DrainErrors();
  GlTexture texture;
  if (!texture.Allocate2D(1, 1, format, 1)) return false;
  GLuint framebuffer = 0;
  gl.GenFramebuffersEXT(1, &framebuffer);
  gl.BindFramebufferEXT(GL_FRAMEBUFFER, framebuffer);
  texture.AttachColour(0, 0, 0);
  const bool ok = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE_EXT;
  gl.BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  gl.DeleteFramebuffersEXT(1, &framebuffer);
  // The name is taken out of the object before GL deletes it, so that the object does not go out
  // of scope holding a deleted name.
  const GLuint name = texture.name;
  texture.name = 0;
  gl.DeleteTextures(1, &name);
  return ok;
}

int32_t TotalMemoryMb() {
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes. Widening before the multiplication keeps the product
  // from overflowing where unsigned long has 32 bits. 8589934592 bytes give 8192 MB.
  const unsigned long long bytes = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
  return static_cast<int32_t>(bytes / (1024ull * 1024ull));
}

}  // namespace

// Core profiles no longer offer the single extension string, so GL 3 and later are read entry by
// entry. If GetStringi was not loaded, the string is tried instead, and a null string means no
// extensions. Each call walks the list again, which suits detection but not per-frame code.
bool HasGlExtension(const char* name, int32_t glMajor) {
  const GlFunctions& gl = Gl();
  if (glMajor > 2 && gl.GetStringi != nullptr) {
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      const GLubyte* text = gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
      if (text != nullptr && std::strcmp(reinterpret_cast<const char*>(text), name) == 0) return true;
    }
    return false;
  }
  const GLubyte* list = gl.GetString(GL_EXTENSIONS);
  if (list == nullptr) return false;
  return ExtensionListHas(reinterpret_cast<const char*>(list), name);
}

// InitialiseGlx must have run before this, or both swap-control flags come out false.
// secondaryContextsEnabled and singleContextOnly are inputs that are read here, so they too must
// be set beforehand.
void DetectDeviceCapabilities(RenderDevice& device, int32_t M, int32_t m) {
  GpuCapabilities& caps = device.capabilities;
  const GlFunctions& gl = Gl();
  auto ext = [M](const char* name) { return HasGlExtension(name, M); };
  auto atLeast = [M, m](int32_t major, int32_t minor) { return GlVersionAtLeast(M, m, major, minor); };

  // 1-2. Identity.
  caps.rendererName = GlText(GL_RENDERER);
  caps.vendorName = GlText(GL_VENDOR);
  caps.versionText = GlText(GL_VERSION);
  // The vendor code must be known this early because many rules below, and DeriveMemoryClasses at
  // the end, depend on it.
  caps.vendor = VendorFromText(caps.vendorName);
  const int32_t softwareAnswer = SoftwareRasteriserRuleOverride();
  caps.softwareRasteriser =
      softwareAnswer >= 0 ? softwareAnswer == 1 : IsSoftwareRasteriser(caps.rendererName, caps.vendorName);

  // 3. Limits.
  auto integer = [&gl](GLenum name) {
    // GL leaves the variable alone when it rejects a query, so an unsupported limit reads as 0 and
    // not as garbage.
    GLint value = 0;
    gl.GetIntegerv(name, &value);
    return static_cast<int32_t>(value);
  };
  caps.maxRenderbufferSize = integer(GL_MAX_RENDERBUFFER_SIZE);
  caps.hasAnisotropy = ext("GL_EXT_texture_filter_anisotropic") || M >= 3;
  if (caps.hasAnisotropy) gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &caps.maxAnisotropy);
  caps.maxVertexAttribs = integer(GL_MAX_VERTEX_ATTRIBS);
  caps.maxTextureSize = integer(GL_MAX_TEXTURE_SIZE);
  caps.maxCubeMapTextureSize = integer(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
  caps.maxTextureImageUnits = integer(GL_MAX_TEXTURE_IMAGE_UNITS);
  caps.maxCombinedTextureImageUnits = integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  GLint dims[2] = {0, 0};
  gl.GetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  caps.maxViewportWidth = dims[0];
  caps.maxViewportHeight = dims[1];
  // The query itself exists only with this extension or version; without them the limit keeps its
  // default of 0.
  if (ext("GL_ARB_ES2_compatibility") || atLeast(4, 1)) caps.maxVaryingVectors = integer(GL_MAX_VARYING_VECTORS);
  caps.maxColorAttachments = integer(GL_MAX_COLOR_ATTACHMENTS);
  // GL counts single components here while the fields count four-component vectors: 4096
  // components are 1024 vectors.
  caps.maxVertexUniformVectors = integer(GL_MAX_VERTEX_UNIFORM_COMPONENTS) / 4;
  caps.maxFragmentUniformVectors = integer(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS) / 4;
  if (atLeast(3, 2)) {
    caps.maxVertexOutputVectors = integer(GL_MAX_VERTEX_OUTPUT_COMPONENTS) / 4;
    caps.maxFragmentInputVectors = integer(GL_MAX_FRAGMENT_INPUT_COMPONENTS) / 4;
  }

  // 4. Extension and version rules; every "at least x.y" compares pairs.
  caps.hasUniformBuffers = ext("GL_ARB_uniform_buffer_object") || atLeast(3, 1);
  caps.isGl41OrLater = atLeast(4, 1);
  caps.hasDepthCopyShaders = true;
  caps.hasTextureArrays = ext("GL_EXT_texture_array") || M >= 3;
  caps.hasSrgbTextures = ext("GL_EXT_texture_sRGB") || M >= 3;
  const bool depthTextures = ext("GL_ARB_depth_texture") || M >= 3;
  caps.hasDepthTextures = caps.hasDepthTexturesB = caps.hasDepthTexturesC = caps.hasDepthTexturesD = depthTextures;
  caps.hasDepthStencil = ext("GL_EXT_depth_stencil") || M >= 3;
  caps.hasPackedDepthStencil = ext("GL_EXT_packed_depth_stencil") || M >= 3;
  caps.hasDepthBufferFloat = ext("GL_ARB_depth_buffer_float") || M >= 3;
  caps.hasPackedFloat = ext("GL_EXT_packed_float") || M >= 3;
  caps.hasFloatTextures16 = ext("GL_ARB_texture_float") || M >= 3;
  caps.hasFloatTextures32 = ext("GL_ARB_texture_float") || M >= 3;
  caps.hasNonPowerOfTwo = ext("GL_ARB_texture_non_power_of_two") || M >= 2;
  caps.hasTexture3D = ext("GL_EXT_texture3D") || M >= 3;
  caps.hasMultisampleTextures = ext("GL_ARB_texture_multisample") || atLeast(3, 2);
  caps.hasMultisampleTextureArrays = caps.hasMultisampleTextures && caps.hasTextureArrays;
  caps.hasAtomicCounters = ext("GL_ARB_shader_atomic_counters") || atLeast(4, 4);
  caps.hasOcclusionQuery = ext("GL_ARB_occlusion_query") || M >= 3;
  caps.flagAfterOcclusion = true;
  caps.hasShaderTextureLod = ext("GL_ARB_shader_texture_lod") || ext("GL_ATI_shader_texture_lod") || M >= 3;
  caps.useShaderTextureLod = caps.hasShaderTextureLod;
  caps.hasTextureGather = ext("GL_ARB_texture_gather") || M >= 4;
  caps.flagAfterSettings = true;
  caps.hasBufferMapping = true;
  // The "has" flag itself is withheld from this vendor code, unlike useCopyImage below, where
  // hasCopyImage still reports what GL offers.
  caps.hasMapBufferRange = caps.vendor != kGpuVendorI && (ext("GL_ARB_map_buffer_range") || M >= 3);
  caps.hasShadowSamplers = ext("GL_ARB_shadow") || M >= 3;
  caps.hasDepthClamp = atLeast(3, 2) || ext("GL_ARB_depth_clamp") || ext("GL_NV_depth_clamp") ||
                       ext("GL_EXT_depth_clamp");
  // GLX extensions are not in GL's list; GLXEW read them for this display.
  caps.hasSwapControl = GlxHasExtension("GLX_EXT_swap_control");
  caps.hasSwapControlTear = GlxHasExtension("GLX_EXT_swap_control_tear");
  caps.hasSyncObjects = ext("GL_ARB_sync") || atLeast(3, 2);
  caps.useSyncObjects = caps.hasSyncObjects;
  caps.hasProgramBinary = ext("GL_ARB_get_program_binary") || atLeast(4, 1);
  // The three flags start as copies of secondaryContextsEnabled; the vendor quirks and step 13 can
  // only switch them off.
  caps.secondaryContextFlagA = caps.secondaryContextFlagB = caps.secondaryContextFlagC =
      caps.secondaryContextsEnabled;
  caps.hasDebugOutput = ext("GL_KHR_debug") || atLeast(4, 3);
  caps.hasDebugLabels = ext("GL_EXT_debug_label") || atLeast(4, 3);
  caps.hasFramebufferObjects = ext("GL_ARB_framebuffer_object") || M >= 3;
  caps.hasExtFramebufferObject = ext("GL_EXT_framebuffer_object");
  caps.hasSeamlessCubeMaps = ext("GL_ARB_seamless_cube_map") || atLeast(3, 2);
  caps.hasVertexArrayObjects = caps.useVertexArrayObjects = ext("GL_ARB_vertex_array_object") || M >= 3;
  caps.hasMultiBind = ext("GL_ARB_multi_bind") || atLeast(4, 4);
  caps.hasPixelBufferObjects = ext("GL_ARB_pixel_buffer_object") || atLeast(2, 1);
  caps.usePixelBufferObjects = caps.hasPixelBufferObjects;
  caps.hasBufferStorage = ext("GL_ARB_buffer_storage") || atLeast(4, 4);
  caps.hasIntelMapTexture = ext("GL_INTEL_map_texture");
  caps.hasTextureBarrier = ext("GL_NV_texture_barrier");
  caps.hasInvalidateSubdata = caps.useInvalidateSubdata = ext("GL_ARB_invalidate_subdata") || atLeast(4, 3);
  caps.hasTextureStorage = ext("GL_ARB_texture_storage") || atLeast(4, 2);
  // On GL 3 and below the extension alone is not enough: texture storage is turned off whatever it
  // says.
  if (M <= 3) caps.hasTextureStorage = false;
  caps.hasTextureStorageMultisample = ext("GL_ARB_texture_storage_multisample") || atLeast(4, 3);
  caps.flagAfterStorage = true;
  caps.hasShaderBitEncoding = ext("GL_ARB_shader_bit_encoding") || atLeast(3, 3);
  caps.hasCopyImage = ext("GL_ARB_copy_image") || atLeast(4, 3);
  caps.useCopyImage = caps.vendor != kGpuVendorI && caps.hasCopyImage;
  caps.hasImageLoadStore = ext("GL_ARB_shader_image_load_store") || atLeast(4, 2);
  caps.flagLastA = true;
  caps.flagLastB = true;

  // 5-6. Compressed formats, tried by upload.
  ProbeS3tc(caps, M);
  ProbeEtc2(caps, M);
  // S3TC wins when both work, so at most one of the two flags is set from here on. This has to
  // follow both probes.
  if (caps.hasS3tc) caps.hasEtc2 = false;

  // 7. Limits that depend on the rules above.
  caps.maxUniformBufferBindings = caps.hasUniformBuffers ? integer(GL_MAX_UNIFORM_BUFFER_BINDINGS) : 0;
  caps.maxUniformBlockSize = caps.hasUniformBuffers ? integer(GL_MAX_UNIFORM_BLOCK_SIZE) : 0;
  bool texelOffsetRead = false;
  if (ext("GL_EXT_gpu_shader4") || M >= 3) {
    caps.maxProgramTexelOffset = integer(GL_MAX_PROGRAM_TEXEL_OFFSET);
    texelOffsetRead = true;
  }
  if (texelOffsetRead && atLeast(3, 2)) {
    caps.maxColorTextureSamples = integer(GL_MAX_COLOR_TEXTURE_SAMPLES);
    caps.maxDepthTextureSamples = integer(GL_MAX_DEPTH_TEXTURE_SAMPLES);
  }

  // 8. Vendor quirks.
  if (M <= 3) {
    if (caps.vendor == kGpuVendorI) {
      caps.hasUniformBuffers = false;
      caps.usePixelBufferObjects = false;
      caps.useSyncObjects = false;
      caps.secondaryContextFlagA = false;
      caps.secondaryContextFlagB = false;
    } else if (caps.vendor == kGpuVendorN) {
      caps.hasUniformBuffers = false;
      caps.secondaryContextFlagB = false;
    }
    caps.hasTextureStorage = false;
  }

  // 9-11. Parallel compile, version numbers, shading language.
  caps.hasParallelShaderCompile = ext("GL_KHR_parallel_shader_compile");
  caps.glMajorVersion = M;
  caps.glMinorVersion = m;
  caps.shadingLanguageText = GlText(GL_SHADING_LANGUAGE_VERSION);
  ParseGlslVersion(caps.shadingLanguageText.c_str(), caps.glslMajorVersion, caps.glslMinorVersion);

  // 12. Shader level and version quirks.
  if (caps.glMajorVersion == 4 && caps.glslMinorVersion == 40 && caps.vendor == kGpuVendorA) {
    caps.glslMinorVersion = 30;
  }
  if (caps.glMajorVersion <= 3 && caps.vendor == kGpuVendorI) caps.hasTexture3D = false;
  if (caps.vendor == kGpuVendorI && caps.glslMajorVersion == 1 && caps.glslMinorVersion <= 20) {
    caps.useShaderTextureLod = false;
  }
  // 1.30 and any 2.x or later give level 3, 1.20 gives level 2. Level 2 also clears the float
  // formats, so step 15 skips their probes, and it makes DeriveMemoryClasses mark the GPU as
  // low-end.
  if (caps.glslMajorVersion >= 2 || caps.glslMinorVersion >= 30) {
    caps.shaderLevel = 3;
  } else {
    caps.shaderLevel = 2;
    caps.hasPackedFloat = false;
    caps.hasFloatTextures16 = false;
    caps.hasFloatTextures32 = false;
  }

  // 13. Secondary-context flags.
  if (caps.singleContextOnly) {
    caps.hasProgramBinary = false;
    caps.secondaryContextsEnabled = false;
    caps.secondaryContextFlagA = caps.secondaryContextFlagB = caps.secondaryContextFlagC = false;
  } else if (caps.secondaryContextFlagA && caps.secondaryContextsEnabled) {
    // Flag B additionally needs sync objects, here the "has" flag and not useSyncObjects.
    caps.secondaryContextFlagB = caps.secondaryContextFlagB && caps.hasSyncObjects;
  } else {
    caps.secondaryContextFlagA = false;
    caps.secondaryContextFlagB = false;
    // Flag C does not depend on flag A: it survives a quirk that cleared A, as long as secondary
    // contexts are enabled.
    caps.secondaryContextFlagC = caps.secondaryContextFlagC && caps.secondaryContextsEnabled;
  }

  // 14. Detected.
  caps.capabilitiesDetected = true;

  // 15. Render-target probes.
  if (caps.hasFloatTextures32) caps.canRenderRgba32f = RenderTargetProbe(1);
  if (caps.hasFloatTextures16) caps.canRenderRgba16f = RenderTargetProbe(3);
  const bool oldVendorA = caps.glMajorVersion <= 3 && caps.vendor == kGpuVendorA &&
                          caps.rendererName.find("HD 4") != std::string::npos;
  if (caps.hasPackedFloat && !oldVendorA) caps.canRenderR11fG11fB10f = RenderTargetProbe(6);
  caps.canRenderR8 = RenderTargetProbe(24);
  // Errors left by the probes must not reach whoever checks GetError next.
  DrainErrors();

  // 16-19. Memory.
  GpuMemoryInfo& memory = device.memory;
  memory.systemMemoryMb = TotalMemoryMb();
  int64_t videoKb = 0;
  memory.availableVideoMemoryKb = GpuMemoryInfo::kVideoMemoryNotReported;
  // Asked only with the extension, since GL would otherwise raise an error. The answers are in
  // kilobytes.
  if (ext("GL_NVX_gpu_memory_info")) {
    videoKb = integer(0x9048);
    // GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX: what is free now.
    memory.availableVideoMemoryKb = integer(0x9049);
  }
  // The memory queries of the other vendor exist only with their extension;
  // asking without it is a GL error.
  if (caps.vendor == kGpuVendorA && ext("GL_ATI_meminfo")) {
    for (GLenum query : {0x87FBu, 0x87FCu, 0x87FDu}) {
      // Each of these queries writes four integers, so the array needs room for all four; just the
      // first is used.
      GLint values[4] = {0, 0, 0, 0};
      gl.GetIntegerv(query, values);
      videoKb += values[0];
      // Without the NVX figure the free texture memory stands for what is available.
      if (query == 0x87FCu && memory.availableVideoMemoryKb == GpuMemoryInfo::kVideoMemoryNotReported) {
        memory.availableVideoMemoryKb = values[0];
      }
    }
  }
  // Kilobytes become megabytes, 8388608 giving 8192. The sum is kept in 64 bits because adding
  // several 32-bit answers could overflow. A result of 0, which includes less than one megabyte,
  // takes the fallback size.
  memory.videoMemoryMb = static_cast<int32_t>(videoKb / 1024);
  if (memory.videoMemoryMb == 0) memory.videoMemoryMb = memory.videoMemoryFallbackMb;
  RenderContext* main = device.MainContext();
  // This comes last because it reads the vendor, the shader level, the rasteriser flag and both
  // memory sizes. Without a main context, -1 keeps the old-version rule from applying.
  DeriveMemoryClasses(caps, main != nullptr ? main->cache.glMajor : -1, memory);
}

}  // namespace hlx
