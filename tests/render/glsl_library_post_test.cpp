// The post-processing, screen-space, luminance, terrain, water, particle,
// volumetric scattering and shadow-casting files of the GLSL library: every program
// built from them compiled and linked on Mesa at each shading-language
// version the device detection can meet, with each variant macro the files
// know, and their formulas with numbers drawn and read back against the same
// formula on the CPU. The version cases run as child processes (Mesa reads
// its overrides once per process); the pixel tests share one context.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "GlTestSupport.h"
#include "ProgramLinkTable.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/LuminanceShaderSources.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/shaders/ShadowSamplingSource.h"
#include "render/shaders/VolumetricShaderSources.h"

namespace hlx::test {
namespace {

// Links the library's shader programs at many shading-language versions and checks their formulas
// by drawing into a 16 x 16 target and comparing the bytes with CPU results. PostCases lists named
// pairs of closures that build the vertex and fragment texts on demand, since the texts depend on
// the device's capabilities. The child test links them and prints key=value lines, which the
// parent test gathers from one child process per environment. The pixel fixtures keep one window,
// device and framebuffer for a whole suite, so a test must undo any state that SetUp does not
// reset.
constexpr const char* kPostChildVariable = "HLX_GLSL_POST_CHILD";

// Names that FindEffectId does not know are dropped silently, so a misspelt effect gives a smaller
// mask and no error.
EffectMask PostEffects(const std::vector<std::string>& names) {
  EffectMask mask;
  for (const std::string& name : names) {
    const int32_t id = FindEffectId(name.c_str());
    if (id >= 0) mask.Set(id);
  }
  return mask;
}

// Returns an empty string for an unknown file and the text plus a newline otherwise. The newline
// keeps whatever is appended next off the file's last line, and it means that an existing but
// empty file has size 1.
std::string File(const char* name) {
  const int32_t index = ShaderFileStore::FindFile(name, std::string(name).size());
  const char* text = index >= 0 ? ShaderFileStore::GetSource(index) : nullptr;
  return text != nullptr ? std::string(text) + "\n" : std::string();
}

// An entry may carry a value after its name: "DEPTH_DOWNSAMPLE_OP max" becomes the line #define
// DEPTH_DOWNSAMPLE_OP max.
std::string Defines(const std::vector<std::string>& defines) {
  std::string text;
  for (const std::string& d : defines) text += "#define " + d + "\n";
  return text;
}

// One program to link. The texts are functions, not strings, because building them reads the
// device's capabilities at the time of the call; they can be called again, as the dump of a failed
// case does.
struct PostCase {
  std::string name;
  std::function<std::string()> vertex;
  std::function<std::string()> fragment;
};

// A full-screen fragment file on the shared vertex stage (vTexCoord) or the
// screen-space one (vTextureUV): effect stream, own defines, what the caller
// writes ahead of the file, then the file.
PostCase FullScreen(const char* file, std::vector<std::string> effects, std::vector<std::string> defines,
                    std::function<std::string(const ShaderSourceStream&)> ahead = nullptr,
                    const char* vertexFile = nullptr) {
  // Effects are joined with commas and defines with plus signs, so DepthDownsample.fs with the
  // MSAA effect and the max operation is named DepthDownsample.fs,MSAA+DEPTH_DOWNSAMPLE_OP max.
  std::string name = std::string(file);
  for (const std::string& e : effects) name += "," + e;
  for (const std::string& d : defines) name += "+" + d;
  return {name,
          [vertexFile] {
            // The closures outlive this call, so they capture by value. The file names are
            // captured as bare pointers and must therefore be string literals or live as long as
            // the case.
            if (vertexFile == nullptr) return GetSharedVertexSource();
            ShaderSourceStream s(kVertexStage);
            s << File(vertexFile);
            return s.str();
          },
          [file, effects, defines, ahead] {
            const EffectMask mask = PostEffects(effects);
            EffectShaderSourceStream s(kFragmentStage, mask, EffectMask{}, mask);
            // The order matters: defines come first so that both the caller's text and the file
            // see them, and the caller's text comes before the file so that the file can use what
            // it declares.
            s << Defines(defines);
            if (ahead) s << ahead(s);
            s << File(file);
            return s.str();
          }};
}

// Joins the text of one tone-mapping operator with the luminance unpacking for one format; callers
// hand the result to FullScreen to be placed ahead of the file.
std::string ToneMapAhead(int32_t op, int32_t format) {
  return GetToneMapOperatorSource(op) + GetLuminanceUnpackSource(format);
}

// Every subset of `macros`.
std::vector<std::vector<std::string>> Subsets(const std::vector<std::string>& macros) {
  std::vector<std::vector<std::string>> sets;
  // Counts through the bit patterns from 0 to 2^n - 1, where bit i picks macros[i]. For two macros
  // A and B the sets come out as {}, {A}, {B}, {A, B}, so the empty set is first and the full one
  // last. The list must stay shorter than 32 entries for the shift to be defined.
  for (uint32_t bits = 0; bits < (1u << macros.size()); ++bits) {
    std::vector<std::string> set;
    for (size_t i = 0; i < macros.size(); ++i) {
      if (bits & (1u << i)) set.push_back(macros[i]);
    }
    sets.push_back(set);
  }
  return sets;
}

// Lists the names in ascending bit order, which makes equal masks give equal case names; an empty
// mask reads as "none".
std::string DefineNames(const EffectMask& mask) {
  std::string text;
  for (int32_t bit = 0; bit < EffectMask::kNamedBits; ++bit) {
    if (!mask.Has(bit)) continue;
    if (!text.empty()) text += ",";
    text += EffectDefineName(bit);
  }
  return text.empty() ? "none" : text;
}

// Lists the effect masks to link for one program kind: the base alone, the base plus one effect at
// a time, then everything together at each shadow quality. The list is empty when the registry
// lacks either stage, and PostCases relies on that before it dereferences the sources.
std::vector<EffectMask> TerrainEffectSets(uint32_t kind, bool legacy) {
  const ShaderSource* v = ShaderProgramRegistry::GetVertexSource(kind);
  const ShaderSource* f = ShaderProgramRegistry::GetFragmentSource(kind);
  std::vector<EffectMask> sets;
  if (v == nullptr || f == nullptr) return sets;
  // An effect counts as accepted if either stage lists it as primary or secondary, since the same
  // mask is handed to both stages.
  const EffectMask accepted = v->primaryEffects | v->secondaryEffects | f->primaryEffects | f->secondaryEffects;
  const EffectMask base = PostEffects({"VIEW_TRANSFORMS"});
  const std::vector<std::string> qualities = {"SUNLIGHT_SHADOWS_QUALITY_LOW", "SUNLIGHT_SHADOWS_QUALITY_MED",
                                              "SUNLIGHT_SHADOWS_QUALITY_HIGH", "SUNLIGHT_SHADOWS_QUALITY_ULTRA"};
  // The sunlight shadow effects are left out of the one-at-a-time sets; they appear in the full
  // sets below, where exactly one quality goes with them.
  EffectMask skip = PostEffects(qualities) | PostEffects({"SUNLIGHT_SHADOWS"});
  sets.push_back(base);
  for (int32_t bit = 0; bit < EffectMask::kNamedBits; ++bit) {
    if (!accepted.Has(bit) || base.Has(bit) || skip.Has(bit)) continue;
    EffectMask one = base;
    one.Set(bit);
    sets.push_back(one);
  }
  EffectMask all = accepted | base;
  for (const std::string& q : qualities) {
    const int32_t id = FindEffectId(q.c_str());
    // The mask is stored in 64-bit words, so id 70 would be bit 6 of word 1. The id is used as an
    // index without a check, so the quality names must exist in the effect table.
    all.words[id / 64] &= ~(uint64_t{1} << (id % 64));
  }
  const int32_t deferred = FindEffectId("DEFERRED_SHADOWS");
  const int32_t za7 = FindEffectId("ZA7_MATERIAL");
  for (const std::string& q : qualities) {
    // For a kind that takes no sunlight shadows the four qualities would give the same masks, so
    // only the first one is run.
    if (!accepted.Has(FindEffectId("SUNLIGHT_SHADOWS")) && q != qualities[0]) continue;
    EffectMask full = all;
    if (accepted.Has(FindEffectId("SUNLIGHT_SHADOWS"))) full.Set(FindEffectId(q.c_str()));
    // The same set without deferred shadows. For a kind that does not accept DEFERRED_SHADOWS this
    // equals the full set, and the list then holds it twice.
    EffectMask forward = full;
    forward.words[deferred / 64] &= ~(uint64_t{1} << (deferred % 64));
    sets.push_back(forward);
    sets.push_back(full);
    // Where the kind knows ZA7_MATERIAL, the forward set is added once more without it, so that
    // both branches of that effect are linked with everything else on.
    if (accepted.Has(za7)) {
      EffectMask older = forward;
      older.words[za7 / 64] &= ~(uint64_t{1} << (za7 % 64));
      sets.push_back(older);
    }
  }
  // Texture arrays (refraction) and unsigned samplers (caustics stencil)
  // come with GLSL 1.30.
  if (legacy) {
    for (const char* name : {"REFRACTION", "CAUSTICS_STENCIL"}) {
      const int32_t id = FindEffectId(name);
      // Clearing a bit keeps the set in the list: the entry that held the base plus REFRACTION
      // becomes a second copy of the base.
      for (EffectMask& set : sets) set.words[id / 64] &= ~(uint64_t{1} << (id % 64));
    }
  }
  // Writing the compute caustics needs image load and store, which the
  // caller asks for only where the device has it.
  const int32_t compute = FindEffectId("CAUSTICS_COMPUTE");
  // Done last so that it reaches every set built above, the full ones included.
  for (EffectMask& set : sets) set.words[compute / 64] &= ~(uint64_t{1} << (compute % 64));
  return sets;
}

// Collects the cases for the current language version; legacy means GLSL 1.20 or below and leaves
// out texture arrays and the volumetric texts. No full-screen text is built here, only the
// closures for it, so the list can be made first and linked one case at a time.
std::vector<PostCase> PostCases(bool legacy) {
  std::vector<PostCase> cases;
  cases.push_back(FullScreen("GaussianBlur.fs", {}, {}));
  cases.push_back(FullScreen("KawaseBlur.fs", {}, {}));
  if (!legacy) {
    cases.push_back(FullScreen("GaussianBlur.fs", {}, {"USE_TEXTURE_ARRAY"}));
    cases.push_back(FullScreen("KawaseBlur.fs", {}, {"USE_TEXTURE_ARRAY"}));
  }
  cases.push_back(FullScreen("DualFilteringBlur.fs", {}, {}));
  cases.push_back(FullScreen("DualFilteringBlur.fs", {}, {"DOWNSAMPLE_PASS"}));
  cases.push_back(FullScreen("BilateralBlur.fs", {}, {}));
  cases.push_back(FullScreen("DepthOfFieldFocus.fs", {}, {}));
  cases.push_back(FullScreen("DepthOfFieldFilter.fs", {}, {}));
  cases.push_back(FullScreen("DepthOfFieldSceneBlur.fs", {}, {"SCENE_BLUR_NEAR"}));
  cases.push_back(FullScreen("DepthOfFieldSceneBlur.fs", {}, {"SCENE_BLUR_FAR"}));
  cases.push_back(FullScreen("DepthOfField.fs", {}, {}));
  cases.push_back(FullScreen("OutlineAndShadow.fs", {}, {}));
  // Two effects give four subsets, and each is linked with the file's default operation and with
  // max, eight cases in all.
  for (const auto& effects : Subsets({"MSAA", "VIEWPORTLOOKUPSCALE"})) {
    cases.push_back(FullScreen("DepthDownsample.fs", effects, {}));
    cases.push_back(FullScreen("DepthDownsample.fs", effects, {"DEPTH_DOWNSAMPLE_OP max"}));
  }
  cases.push_back(FullScreen("EquirectangularFromCubemap.fs", {}, {}));
  cases.push_back(FullScreen("Debug.fs", {}, {}));
  for (int32_t format : {kLuminanceFormatFloat, kLuminanceFormatPackedRgba}) {
    for (int32_t op = 0; op < 5; ++op) {
      for (const auto& defines : Subsets({"BRIGHT_PASS_TONEMAP_ENABLED"})) {
        // The loop variables are captured by value, because the closure runs long after the loops
        // have moved on.
        PostCase c = FullScreen("BrightPass.fs", {}, defines, [op, format](const ShaderSourceStream&) {
          return ToneMapAhead(op, format);
        });
        // Neither the operator nor the format is part of the name FullScreen makes, so both are
        // added here to keep the names distinct.
        c.name += ":op" + std::to_string(op) + ":format" + std::to_string(format);
        cases.push_back(c);
      }
      for (const auto& defines : Subsets({"BLOOM_ENABLED", "TONE_MAPPING_ENABLED", "BLUE_SHIFT_ENABLED", "OUTPUT_SRGB",
                                          "COLOUR_CORRECTION_ENABLED"})) {
        // Each macro alone and all at once with the first operator and format, the full set with the others.
        if ((op != 0 || format != 0 || defines.size() > 1) && defines.size() != 5) continue;
        // Five macros give 32 subsets. Those with two to four macros are skipped everywhere, the
        // empty and single ones stay only where operator and format are both 0, and the full set
        // is kept for every combination.
        PostCase c = FullScreen("ToneMapBloom.fs", {}, defines, [op, format](const ShaderSourceStream&) {
          return ToneMapAhead(op, format);
        });
        c.name += ":op" + std::to_string(op) + ":format" + std::to_string(format);
        cases.push_back(c);
      }
    }
    // The averaging shader comes in two endings for each format, one leaving the logarithm and one
    // writing its exponential.
    for (bool exponent : {false, true}) {
      cases.push_back({"AverageLuminance:format" + std::to_string(format) + (exponent ? ":exp" : ":log"),
                       GetSharedVertexSource,
                       [format, exponent] { return BuildAverageLuminanceSource(format, exponent); }});
    }
  }
  // The terrain, water, particle and shadow kinds (the model casters among them): the base,
  // each accepted effect alone and everything at once at each shadow quality (with both
  // material models).
  for (uint32_t kind : {3u, 5u, 6u, 8u, 9u, 10u, 11u, 21u, 22u}) {
    for (const EffectMask& set : TerrainEffectSets(kind, legacy)) {
      // The registry is asked again when the text is built. The result is not tested for null
      // here, because TerrainEffectSets returns no sets for a kind that lacks a stage.
      cases.push_back({"kind" + std::to_string(kind) + ":" + DefineNames(set),
                       [kind, set] { return ShaderProgramRegistry::GetVertexSource(kind)->BuildSource(set, nullptr); },
                       [kind, set] { return ShaderProgramRegistry::GetFragmentSource(kind)->BuildSource(set, nullptr); }});
    }
  }
  // The caster kinds on a device without depth textures or depth clamping: the depth
  // packed into the colour and casters flattened onto the near plane.
  for (uint32_t kind : {3u, 8u, 11u}) {
    const ShaderSource* v = ShaderProgramRegistry::GetVertexSource(kind);
    const ShaderSource* f = ShaderProgramRegistry::GetFragmentSource(kind);
    const EffectMask base = PostEffects({"VIEW_TRANSFORMS"});
    for (const EffectMask& set : {base, base | v->primaryEffects | v->secondaryEffects | f->primaryEffects |
                                            f->secondaryEffects}) {
      auto plain = [](std::function<std::string()> build) {
        // The text depends on capabilities read during the build, so the change has to wrap the
        // call itself and not the making of the case. The saved copy is put back before returning;
        // otherwise each case linked later would also be built without depth textures and depth
        // clamping.
        return [build] {
          GpuCapabilities& caps = RenderDevice::Get()->capabilities;
          const GpuCapabilities saved = caps;
          caps.hasDepthTextures = false;
          caps.hasDepthClamp = false;
          std::string text = build();
          caps = saved;
          return text;
        };
      };
      cases.push_back({"kind" + std::to_string(kind) + ":" + DefineNames(set) + ":packedDepth,nearClamp",
                       plain([v, set] { return v->BuildSource(set, nullptr); }),
                       plain([f, set] { return f->BuildSource(set, nullptr); })});
    }
  }
  // The volumetric scattering texts, where the feature runs (GLSL 1.30 on): the march at
  // each quality with and without its scattering-only output, the others with and without
  // multisampling.
  if (!legacy) {
    // This gives twelve march cases, eight without multisampling and four with it, plus two
    // downsample and two upsample cases; the blur has no multisampled form and is added once after
    // the loop.
    for (bool msaa : {false, true}) {
      for (int32_t level = 0; level < 4; ++level) {
        for (bool scatteringOnly : {true, false}) {
          if (scatteringOnly && msaa) continue;  // the scattering-only march is never multisampled
          VolumetricTextOptions options;
          options.level = level;
          options.msaa = msaa;
          options.outputScatteringOnly = scatteringOnly;
          cases.push_back({"VolumetricMarch:level" + std::to_string(level) + (msaa ? ",MSAA" : "") +
                               (scatteringOnly ? ",scatteringOnly" : ""),
                           GetSharedVertexSource, [options] { return VolumetricMarchFragmentText(options); }});
        }
      }
      const std::string suffix = msaa ? ":MSAA" : "";
      cases.push_back({"VolumetricDepthDownsample" + suffix, GetSharedVertexSource,
                       [msaa] { return VolumetricDepthDownsampleFragmentText(msaa); }});
      cases.push_back({"VolumetricUpsample" + suffix, GetSharedVertexSource,
                       [msaa] { return VolumetricUpsampleFragmentText(msaa); }});
    }
    cases.push_back({"VolumetricBlur", GetSharedVertexSource, VolumetricBlurFragmentText});
  }
  // The GPU benchmark pair.
  cases.push_back({"ALUPerf",
                   [] {
                     ShaderSourceStream s(kVertexStage);
                     s << File("ALUPerf.vs");
                     return s.str();
                   },
                   [] {
                     ShaderSourceStream s(kFragmentStage);
                     s << File("ALUPerf.fs");
                     return s.str();
                   }});
  return cases;
}

// The files of this part of the library, all of which must exist.
const char* kPostFiles[] = {"GaussianBlur.fs", "KawaseBlur.fs", "DualFilteringBlur.fs", "BilateralBlur.fs",
                            "DepthOfFieldShared.inc", "DepthOfFieldFocus.fs", "DepthOfFieldFilter.fs",
                            "DepthOfFieldSceneBlur.fs", "DepthOfField.fs", "BrightPass.fs", "ToneMapBloom.fs",
                            "OutlineAndShadow.fs", "DepthDownsample.fs", "DeferredShadows.vs", "DeferredShadows.fs",
                            "EquirectangularFromCubemap.fs", "ALUPerf.vs", "ALUPerf.fs"};

// Links each case and reports on stdout in key=value lines. The keys glsl, missing, failed,
// missingN and failureN are what the parent test looks for, so a change to one must be made in
// both places.
TEST_F(GlTest, GlslPostLibraryChild) {
  // In an ordinary run of the whole test program the variable is not set, and the long link run is
  // skipped.
  if (std::getenv(kPostChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of the version test";
  ReadyMainContext();
  // Takes the debug callback off for this run, so that messages from the many compiles are not
  // delivered to it; failures are counted from the link outcome instead.
  glDebugMessageCallback(nullptr, nullptr);
  const GpuCapabilities& caps = device->capabilities;
  const bool legacy = caps.glslMajorVersion == 1 && caps.glslMinorVersion <= 20;
  // Two digits for the minor number, so that 1.30 prints as 1.30; the parent counts distinct
  // values of this text.
  std::printf("glsl=%d.%02d\n", caps.glslMajorVersion, caps.glslMinorVersion);
  int missing = 0;
  for (const char* file : kPostFiles) {
    // A size of 1 is the newline that File appends to an empty text, so both absent and empty
    // files are reported.
    if (File(file).size() <= 1) std::printf("missing%d=%s\n", missing++, file);
  }
  const std::vector<PostCase> cases = PostCases(legacy);
  int failed = 0;
  // One table serves the whole run, so at the end it can tell how many distinct programs the cases
  // came to.
  ProgramLinkTable programs;
  for (const PostCase& c : cases) {
    const ProgramLinkTable::Outcome& outcome = programs.Link(c.name, c.vertex(), c.fragment());
    if (!outcome.linked) {
      // With HLX_GLSL_DUMP set to a directory, the texts of a failed case are written there as
      // post0.vs, post0.fs and so on. The number matches the failureN line, because the counter is
      // raised only after the dump.
      if (const char* dump = std::getenv("HLX_GLSL_DUMP")) {
        for (const auto& [suffix, text] : {std::pair{".vs", c.vertex()}, std::pair{".fs", c.fragment()}}) {
          const std::string path = std::string(dump) + "/post" + std::to_string(failed) + suffix;
          if (FILE* out = std::fopen(path.c_str(), "w")) {
            std::fputs(text.c_str(), out);
            std::fclose(out);
          }
        }
      }
      std::string name = c.name;
      // Spaces would break up the value in a key=value line; case names with "DEPTH_DOWNSAMPLE_OP
      // max" contain one.
      std::replace(name.begin(), name.end(), ' ', '_');
      std::printf("failure%d=%s\n", failed++, name.c_str());
      // The log runs over several lines and goes to stderr, which keeps stdout to the fields the
      // parent reads.
      std::fprintf(stderr, "%s\n%s\n", c.name.c_str(), outcome.log.c_str());
    }
  }
  std::printf("programs=%zu\n", programs.DistinctCount());
  // The totals come last on purpose: if the child dies earlier the failed field is absent, and the
  // parent takes that as no report.
  std::printf("cases=%zu\nmissing=%d\nfailed=%d\n", cases.size(), missing, failed);
  std::fflush(stdout);
}

// Runs the child test under each environment and merges the reports. It is a plain TEST because
// the parent itself needs no context; every version is met in a process of its own.
TEST(GlslPostLibrary, EveryFileAndProgramCompilesAtEveryShadingLanguageVersion) {
  const char* overrides[] = {
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=110",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=120",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=130",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=140",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=150",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=330",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=400",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=430",
      "HLX_GLSL_NATIVE=1",
  };
  // Three children at a time limits the load, since each of them links the full list of programs.
  constexpr size_t kParallel = 3;
  std::vector<std::map<std::string, std::string>> results(std::size(overrides));
  for (size_t first = 0; first < std::size(overrides); first += kParallel) {
    std::vector<std::future<std::map<std::string, std::string>>> running;
    for (size_t i = first; i < std::min(first + kParallel, std::size(overrides)); ++i) {
      // The environment is copied into the closure by its initialiser, as the loop variable
      // changes while the child is still running.
      running.push_back(std::async(std::launch::async, [environment = overrides[i]] {
        return RunChildTest(environment, kPostChildVariable, "GlTest.GlslPostLibraryChild");
      }));
    }
    // Waits for the whole batch before the next one starts. Results are stored by position, first
    // + i, so they line up with the overrides no matter which child ends first.
    for (size_t i = 0; i < running.size(); ++i) results[first + i] = running[i].get();
  }
  std::set<std::string> versions;
  for (size_t index = 0; index < std::size(overrides); ++index) {
    const auto& fields = results[index];
    ASSERT_TRUE(fields.count("failed")) << overrides[index] << ": the child reported nothing";
    versions.insert(fields.at("glsl"));
    EXPECT_EQ(fields.at("missing"), "0") << overrides[index];
    EXPECT_EQ(fields.at("failed"), "0") << overrides[index] << " (GLSL " << fields.at("glsl") << ")";
    for (const auto& [key, value] : fields) {
      // The call to rfind with position 0 tests for a prefix. The plain missing key is the total
      // and is excluded, while failed does not begin with failure and needs no exception.
      if (key.rfind("failure", 0) == 0 || (key.rfind("missing", 0) == 0 && key != "missing")) {
        ADD_FAILURE() << "GLSL " << fields.at("glsl") << ": " << key << " " << value;
      }
    }
  }
  // Eight of the nine runs ask for different versions. The native run may land on one of those
  // again, so eight is the least to expect.
  EXPECT_GE(versions.size(), 8u) << "the overrides reached distinct shading-language versions";
}


// The model caster texts by their effects: the vertex stage takes the effect
// defines without the mandatory library, and the fragment stage alpha-tests
// only what has an alpha to test (an atlas texel or a vertex alpha) when the
// alpha test or refraction is asked for.
TEST(GlslModelCasterText, StagesFollowTheirEffects) {
  const ShaderSource* vertex = ShaderProgramRegistry::GetVertexSource(3);
  const ShaderSource* fragment = ShaderProgramRegistry::GetFragmentSource(3);
  ASSERT_NE(vertex, nullptr);
  ASSERT_NE(fragment, nullptr);
  const std::string v = vertex->BuildSource(PostEffects({"VIEW_TRANSFORMS", "TEXTURE_ATLAS", "ANIMATION_VERTEX"}), nullptr);
  EXPECT_NE(v.find("#define TEXTURE_ATLAS\n"), std::string::npos);
  EXPECT_NE(v.find("#define ANIMATION_VERTEX\n"), std::string::npos);
  // This heading marks the mandatory library in a built text, so its absence shows that the
  // caster's vertex stage was made without it.
  EXPECT_EQ(v.find("Mandatory Shader Fragments"), std::string::npos);
  EXPECT_NE(v.find("AssignTextureAtlasVaryings(vTextureUV, vMaterialSettingsSlotXY"), std::string::npos);
  EXPECT_NE(v.find("uLabelDeltas[int(label)]"), std::string::npos) << "the label's colour reaches the caster";
  // The first three rows hold just one half of the condition, either the request for a test or a
  // source of alpha, and expect no test. The other four pair a request, ALPHA_ENABLED or
  // REFRACTION, with a source: the atlas, the vertex colour or the animation.
  const struct {
    std::vector<std::string> effects;
    bool alphaTested;
  } cases[] = {
      {{"ALPHA_ENABLED"}, false},
      {{"TEXTURE_ATLAS"}, false},
      {{"VERTEX_COLOUR"}, false},
      {{"ALPHA_ENABLED", "TEXTURE_ATLAS"}, true},
      {{"ALPHA_ENABLED", "VERTEX_COLOUR"}, true},
      {{"ALPHA_ENABLED", "ANIMATION_VERTEX"}, true},
      {{"REFRACTION", "TEXTURE_ATLAS"}, true},
  };
  for (const auto& c : cases) {
    const std::string f = fragment->BuildSource(PostEffects(c.effects), nullptr);
    std::string name;
    for (const std::string& e : c.effects) name += e + " ";
    // The discard and its threshold uniform must come and go together, so both are checked against
    // the same flag.
    EXPECT_EQ(f.find("discard;") != std::string::npos, c.alphaTested) << name;
    EXPECT_EQ(f.find("uAlphaTestThreshold") != std::string::npos, c.alphaTested) << name;
  }
}

// ---------------------------------------------------------------------------
// Formulas with numbers, drawn into an RGBA8 target and read back.

class GlslPostPixelTest : public GlTest {
 protected:
  // Side of the window, of the colour target and of the viewport. The expected values in the tests
  // are worked out from it, for instance a pixel's clip position as (x + 0.5) / 16 x 2 - 1.
  static constexpr int kSize = 16;

  // Runs once per suite, and again for the derived terrain fixture, which inherits it. The order
  // is fixed: attributes before the window, the window before the device and its context,
  // capability detection before any override, and a current context before the GL objects are
  // made.
  static void SetUpTestSuite() {
    // A function-level static, so SDL's video part is started once per process even though the
    // set-up runs for two suites.
    static const bool videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    ASSERT_TRUE(videoUp) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    // The drawing code passes vertex data from client memory, which a core profile does not
    // accept.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    sdlWindow_ = SDL_CreateWindow("glsl post pixels", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL);
    ASSERT_NE(sdlWindow_, nullptr) << SDL_GetError();
    // Held through a raw pointer so that the reference is dropped at a chosen point in the
    // teardown, after the device is gone, and not during static destruction.
    window_ = new std::shared_ptr<TestRenderWindow>(std::make_shared<TestRenderWindow>(sdlWindow_));
    device_ = &RenderDevice::Create();
    RenderContextConfig config;
    config.width = kSize;
    config.height = kSize;
    config.window = *window_;
    device_->SetMainContext(std::make_unique<RenderContext>(config));
    device_->SetThreadRenderContext(device_->MainContext());
    ASSERT_TRUE(device_->MainContext()->DetectGpuCapabilities());
    // Set after detection, which fills in the capabilities. With uniform buffers off the values
    // are plain uniforms, and the tests can set them by name with glUniform; members of a uniform
    // block have no location.
    device_->capabilities.hasUniformBuffers = false;
    // An RGBA8 target, so that packed values keep their alpha byte.
    glGenTextures(1, &target_);
    glBindTexture(GL_TEXTURE_2D, target_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  }

  // Undoes the set-up in reverse: the GL objects while the context still exists, then the device
  // with its context, then the window reference, and the SDL window last.
  static void TearDownTestSuite() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &target_);
    RenderDevice::Destroy();
    delete window_;
    window_ = nullptr;
    if (sdlWindow_ != nullptr) SDL_DestroyWindow(sdlWindow_);
    sdlWindow_ = nullptr;
  }

  // Deletes the textures made through Texture during the test. Like SetUp it does not call
  // GlTest's own version, because the context here belongs to the suite.
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    textures_.clear();
  }
  // Brings the shared context back to a known state before each test. The depth function is not
  // among the things reset, so tests that change it put GL_LESS back themselves.
  void SetUp() override {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The entry point may be null on a 2.1 context. Where vertex arrays exist, array 0 must be
    // bound for pointers into client memory to be legal.
    if (glBindVertexArray != nullptr) glBindVertexArray(0);
    // With a buffer bound, the pointers given to glVertexAttribPointer would be read as offsets
    // into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    InstallErrorCallback();
  }

  // Attributes 0 and 1 are the shared full-screen stage's aPos and aTexCoord.
  static bool Build(ShaderProgram& program, const std::string& vertex, const std::string& fragment) {
    // The position in this list is the attribute's location: aPos becomes 0 and aTexCoord 1, the
    // numbers DrawQuad uses.
    const char* attributes[] = {"aPos", "aTexCoord"};
    const bool ok =
        program.InitFromSource(vertex, fragment, attributes, 2, 0) && program.State() == ShaderProgram::kLinked;
    // Leaves the program current, so callers can set uniforms straight after a successful build.
    if (ok) glUseProgram(program.glName);
    // The compile or link log is reported here, and the caller's ASSERT only has to stop the test.
    if (!ok) ADD_FAILURE() << program.infoLog;
    return ok;
  }

  // Gives -1 for a name the linked program does not use. GL ignores a glUniform call on -1, so
  // callers may set uniforms that a variant has dropped.
  static GLint At(const ShaderProgram& program, const char* name) { return glGetUniformLocation(program.glName, name); }

  // Two triangles as a strip cover the whole viewport, with texture coordinates from 0 to 1. A
  // pixel (x, y) therefore samples at ((x + 0.5) / 16, (y + 0.5) / 16). The arrays are disabled
  // afterwards so that they do not leak into draws that use other locations.
  static void DrawQuad() {
    static const float positions[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    static const float uvs[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, uvs);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
  }

  // A nearest-filtered RGBA8 texture of `width` x `height` texels on `unit`.
  GLuint Texture(int unit, int width, int height, const std::vector<uint8_t>& rgba) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Acts on the texture bound to the active unit, so it has to come before the switch back to
    // unit 0. The texture stays bound on its own unit for the draw.
    SampleClampedAtEdges(GL_NEAREST);
    glActiveTexture(GL_TEXTURE0);
    // Textures made in a loop stay alive until TearDown; a later call for the same unit replaces
    // the binding, not the object.
    textures_.push_back(texture);
    return texture;
  }

  // Reads one RGBA pixel from the framebuffer bound at the moment, with y counted from the bottom
  // as GL does.
  static std::vector<uint8_t> Pixel(int x, int y) {
    std::vector<uint8_t> p(4, 0);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }

  // Mirrors how a colour is stored in 8 bits: clamp to 0 .. 1, scale and round. 0.5 gives 128, and
  // 1.2 gives 255.
  static float Byte(float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

  static inline SDL_Window* sdlWindow_ = nullptr;
  static inline std::shared_ptr<TestRenderWindow>* window_ = nullptr;
  static inline RenderDevice* device_ = nullptr;
  static inline GLuint target_ = 0;
  static inline GLuint framebuffer_ = 0;
  std::vector<GLuint> textures_;
};

// The tone-mapping operators on the CPU, as the library defines them.
struct Rgb {
  float r, g, b;
};
// The small constant keeps the result above zero for black, which matters because one of the
// operators divides by it.
float Luminance(Rgb c) { return std::max(c.r * 0.2125f + c.g * 0.7154f + c.b * 0.0721f + 0.0001f, 0.0001f); }
// Per-channel curves for operators 2 and up. Operator 2 has a curve of its own; 3 and 4 share one
// formula with two sets of constants. Every one of them maps 0 to 0.
float Filmic(int op, float c) {
  if (op == 2) {
    // Inputs up to 0.004 become 0 here, and the quotient below is then 0 / 0.06 = 0.
    const float x = std::max(0.0f, c - 0.004f);
    return std::pow((x * (6.2f * x + 0.5f)) / (x * (6.2f * x + 1.7f) + 0.06f), 2.2f);
  }
  const bool uncharted = op == 3;
  const float A = uncharted ? 0.22f : 0.15f, B = uncharted ? 0.3f : 0.5f, C = 0.1f, D = 0.2f,
              E = uncharted ? 0.01f : 0.02f, F = 0.3f;
  // At c = 0 the fraction is D x E / (D x F) = E / F, so subtracting E / F puts black at exactly
  // 0.
  return (c * (A * c + C * B) + D * E) / (c * (A * c + B) + D * F) - E / F;
}
// Operators 0 and 1 scale the colour by one factor from its luminance, the others bend each
// channel separately. The result may fall below 0 or above 1, so the caller clamps it. For
// operator 0 with white input, average 0.9, threshold 0.05, key 0.18 and white point 4, the
// exposed luminance is about 0.19 and the factor about 0.16, which is byte 41.
Rgb CpuToneMap(int op, Rgb c, float average, float threshold, float white, float key, float minE, float maxE) {
  if (op == 0) {
    const float l = std::max(Luminance(c) - threshold, 0.0f);
    const float e = std::clamp(l * key / average, minE, maxE);
    const float k = e * (1.0f + e / (white * white)) / (1.0f + e);
    return {c.r * k, c.g * k, c.b * k};
  }
  // Differs from operator 0 in two ways: the threshold is taken off after the exposure clamp, and
  // the curve is divided by the luminance.
  if (op == 1) {
    const float lum = Luminance(c);
    const float e = std::max(std::clamp(lum * key / average, minE, maxE) - threshold, 0.0f);
    const float k = e * (1.0f + e / (white * white)) / (1.0f + e) / lum;
    return {c.r * k, c.g * k, c.b * k};
  }
  const float exposure = std::clamp(key / average, minE, maxE);
  // The threshold goes through the curve too and is taken off the normalised value, so a dark
  // channel can come out negative.
  auto one = [&](float v) { return Filmic(op, v * exposure) / Filmic(op, white) - Filmic(op, threshold); };
  return {one(c.r), one(c.g), one(c.b)};
}

// Draws one texel of scene colour and one of average luminance through each operator, with and
// without the square-root output, and compares the centre pixel with CpuToneMap.
TEST_F(GlslPostPixelTest, ToneMappingCurvesMatchTheCpuFormula) {
  // (scene colour, average luminance) pairs over the curves' range.
  const struct {
    Rgb colour;
    float average;
  } samples[] = {{{0.8f, 0.5f, 0.2f}, 0.4f}, {{0.1f, 0.3f, 0.6f}, 0.2f}, {{1.0f, 1.0f, 1.0f}, 0.9f}};
  const float threshold = 0.05f, white = 4.0f, key = 0.18f, minE = 0.1f, maxE = 10.0f;
  for (int op = 0; op < 5; ++op) {
    for (bool srgb : {false, true}) {
      ShaderProgram program("tonemap");
      PostCase c = FullScreen("ToneMapBloom.fs", {},
                              srgb ? std::vector<std::string>{"TONE_MAPPING_ENABLED", "OUTPUT_SRGB"}
                                   : std::vector<std::string>{"TONE_MAPPING_ENABLED"},
                              [op](const ShaderSourceStream&) { return ToneMapAhead(op, kLuminanceFormatFloat); });
      ASSERT_TRUE(Build(program, c.vertex(), c.fragment())) << "operator " << op;
      glUniform1i(At(program, "sSceneHDRTex"), 0);
      glUniform1i(At(program, "sAvgLumTex"), 1);
      glUniform1f(At(program, "uMinBlackLum"), threshold);
      glUniform1f(At(program, "uMaxWhiteLum"), white);
      glUniform1f(At(program, "uExposureKey"), key);
      glUniform1f(At(program, "uMinAutoExposure"), minE);
      glUniform1f(At(program, "uMaxAutoExposure"), maxE);
      for (const auto& sample : samples) {
        // The textures hold 8 bits, so the CPU side has to start from the rounded values as well:
        // 0.5 reaches the shader as 128 / 255, about 0.502.
        const Rgb in{Byte(sample.colour.r) / 255.0f, Byte(sample.colour.g) / 255.0f, Byte(sample.colour.b) / 255.0f};
        const float average = Byte(sample.average) / 255.0f;
        // Alpha 200 is neither 0 nor 255, so an alpha that was cleared or set to opaque would
        // show.
        Texture(0, 1, 1, {uint8_t(Byte(in.r)), uint8_t(Byte(in.g)), uint8_t(Byte(in.b)), 200});
        Texture(1, 1, 1, {uint8_t(Byte(average)), 0, 0, 255});
        DrawQuad();
        Rgb expected = CpuToneMap(op, in, average, threshold, white, key, minE, maxE);
        for (float* v : {&expected.r, &expected.g, &expected.b}) {
          *v = std::clamp(*v, 0.0f, 1.0f);
          // The sRGB output is a plain square root in this formula. The clamp comes first, since
          // the root of a negative value is not a number.
          if (srgb) *v = std::sqrt(*v);
        }
        const std::vector<uint8_t> p = Pixel(kSize / 2, kSize / 2);
        const float want[] = {Byte(expected.r), Byte(expected.g), Byte(expected.b)};
        for (int i = 0; i < 3; ++i) {
          EXPECT_NEAR(p[i], want[i], 2.0) << "operator " << op << (srgb ? " sRGB" : "") << " channel " << i;
        }
        EXPECT_EQ(p[3], 200) << "alpha comes from the scene texel";
      }
    }
  }
}

// Tone mapping is left out of the defines, so the expected output is simply the scene texel plus
// the scaled bloom texel.
TEST_F(GlslPostPixelTest, BloomAddsItsScaledTexelAndTheOutputIsClamped) {
  ShaderProgram program("bloom");
  PostCase c = FullScreen("ToneMapBloom.fs", {}, {"BLOOM_ENABLED"},
                          [](const ShaderSourceStream&) { return ToneMapAhead(0, kLuminanceFormatFloat); });
  ASSERT_TRUE(Build(program, c.vertex(), c.fragment()));
  glUniform1i(At(program, "sSceneHDRTex"), 0);
  glUniform1i(At(program, "sBloomTex"), 2);
  // Half the bloom texel is added: 100 + 0.5 x 40 = 120 in red and 20 + 0.5 x 80 = 60 in blue.
  glUniform1f(At(program, "uBloomScale"), 0.5f);
  Texture(0, 1, 1, {100, 200, 20, 255});
  Texture(2, 1, 1, {40, 200, 80, 255});
  DrawQuad();
  const std::vector<uint8_t> p = Pixel(3, 3);
  EXPECT_NEAR(p[0], 120, 1);
  EXPECT_NEAR(p[1], 255, 1) << "200 + 100 clamps to 1";
  EXPECT_NEAR(p[2], 60, 1);
}

TEST_F(GlslPostPixelTest, OutlineSurroundsVisibleTexelsAndLeavesFaintOnesTransparent) {
  ShaderProgram program("outline");
  PostCase c = FullScreen("OutlineAndShadow.fs", {}, {});
  ASSERT_TRUE(Build(program, c.vertex(), c.fragment()));
  glUniform1i(At(program, "sSourceTex"), 0);
  // One texel in each direction. The source is as large as the target, so pixel (x, y) stands for
  // texel (x, y) and its neighbours are one step away.
  glUniform2f(At(program, "uOutlineAndShadowRcpFrame"), 1.0f / kSize, 1.0f / kSize);
  glUniform4f(At(program, "uOutlineAndShadowColour"), 0.0f, 0.0f, 1.0f, 1.0f);
  // A visible 2 x 2 block at (8..9, 8..9) and a faint texel (alpha 5/255) at (2, 2).
  std::vector<uint8_t> source(kSize * kSize * 4, 0);
  for (const auto& [x, y] : {std::pair{8, 8}, std::pair{9, 8}, std::pair{8, 9}, std::pair{9, 9}}) {
    // Four bytes per texel, row by row: (8, 8) starts at (8 x 16 + 8) x 4 = 544 and has its alpha
    // at 547.
    const size_t at = (y * kSize + x) * 4;
    source[at] = 255;
    source[at + 3] = 128;
  }
  source[(2 * kSize + 2) * 4 + 1] = 255;
  // 5 / 255 is about 0.0196, just under the 0.02 limit; 6 / 255 would already be visible.
  source[(2 * kSize + 2) * 4 + 3] = 5;
  Texture(0, kSize, kSize, source);
  const std::vector<uint8_t> red{255, 0, 0, 128}, opaqueRed{255, 0, 0, 255}, outline{0, 0, 255, 255}, none{0, 0, 0, 0};
  // One probe: the two switches, the pixel to read and the bytes it must hold exactly.
  struct Case {
    bool diagonal;
    bool clamp;
    int x, y;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {false, false, 8, 8, red},      // visible passes unchanged
      {false, false, 10, 8, outline}, // a neighbour is visible
      {false, false, 8, 7, outline},
      {false, false, 11, 8, none},    // no neighbour visible
      {false, false, 2, 2, none},     // alpha 0.02 or less is invisible
      {false, false, 3, 2, none},     // and makes no outline
      {true, false, 10, 8, outline},  // the up-left neighbour (9, 9) is visible too
      {true, false, 8, 7, none},      // the up-left neighbour (7, 8) is not
      {false, true, 8, 8, opaqueRed}, // clamp mode: visible becomes opaque
      {false, true, 10, 8, none},     // and nothing is outlined
  };
  for (const Case& k : cases) {
    glUniform1i(At(program, "uOutlineAndShadowSwitch"), k.diagonal ? 1 : 0);
    glUniform1i(At(program, "uOutlineAndShadowClampSwitch"), k.clamp ? 1 : 0);
    // Cleared for each probe, so a pixel the shader does not write reads as transparent black and
    // not as the previous result.
    glClear(GL_COLOR_BUFFER_BIT);
    DrawQuad();
    EXPECT_EQ(Pixel(k.x, k.y), k.want) << k.x << "," << k.y << (k.diagonal ? " diagonal" : "")
                                       << (k.clamp ? " clamp" : "");
  }
}

// The depth downsample keeps the nearest of its four depths unless the caller
// names another operation.
TEST_F(GlslPostPixelTest, DepthDownsampleKeepsTheNearestDepthByDefault) {
  // Needs a framebuffer of its own, because the fixture's target has no depth attachment to write
  // to or read from.
  GLuint colour = 0, depthBuffer = 0, framebuffer = 0;
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
  glGenRenderbuffers(1, &depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  // A 2 x 2 source of four depths, read around the centre of the one output texel.
  Texture(0, 2, 2, {40, 0, 0, 255, 200, 0, 0, 255, 120, 0, 0, 255, 80, 0, 0, 255});
  // Depth is written only while the depth test is enabled, and GL_ALWAYS lets the shader's value
  // through whatever the buffer holds.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  for (const auto& [defines, expected] : {std::pair{std::vector<std::string>{}, 40.0f / 255.0f},
                                          std::pair{std::vector<std::string>{"DEPTH_DOWNSAMPLE_OP max"}, 200.0f / 255.0f}}) {
    ShaderProgram program("depth downsample");
    PostCase c = FullScreen("DepthDownsample.fs", {}, defines);
    ASSERT_TRUE(Build(program, c.vertex(), c.fragment()));
    glUniform1i(At(program, "sDepthTex"), 0);
    // The gather's texel step: one source texel.
    glUniform4f(At(program, "uViewportLookupScale"), 2.0f, 2.0f, 0.5f, 0.5f);
    // 0.5 is neither expected result, 40 / 255 being about 0.157 and 200 / 255 about 0.784, so a
    // draw that writes nothing fails in both cases.
    glClearDepth(0.5);
    glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    // The viewport is one pixel, so the whole quad produces a single fragment.
    glViewport(0, 0, 1, 1);
    // One output texel whose coordinate is the first source texel's centre.
    static const float positions[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    // All corners carry the same coordinate, so it is exact at the fragment. In a source two
    // texels wide, 0.25 is the first centre and one step of 0.5 further, 0.75, is the second.
    static const float uvs[] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, uvs);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    float written = -1;
    glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &written);
    EXPECT_NEAR(written, expected, 1e-3) << (defines.empty() ? "default" : defines[0]);
  }
  glViewport(0, 0, kSize, kSize);
  glDisable(GL_DEPTH_TEST);
  // SetUp does not reset the depth function, so it is put back here for the tests that follow.
  glDepthFunc(GL_LESS);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &colour);
  glDeleteRenderbuffers(1, &depthBuffer);
}

// The packed luminance format's read-back (no ARAS packing): r / 2^24 +
// g / 2^16 + b / 256 + a.
float UnpackRgba(const std::vector<uint8_t>& p) {
  // Alpha carries the coarse steps and the other channels ever finer ones. The bytes {0, 0, 128,
  // 127} give 127 / 255 + 128 / 255 / 256, which is 0.5 to within float precision.
  return p[0] / 255.0f / 16777216.0f + p[1] / 255.0f / 65536.0f + p[2] / 255.0f / 256.0f + p[3] / 255.0f;
}

// The shared luminance file's other measures and adaptation curve, drawn
// and read back against their formulas.
TEST_F(GlslPostPixelTest, LuminanceUtilitiesMatchTheirFormulas) {
  // The library file has no entry point of its own here, so a small main is added that puts one
  // measure into each channel. The first two are halved because the exposure key can approach 1.6
  // and an 8-bit channel ends at 1.
  const std::string fragment = [] {
    ShaderSourceStream s(kFragmentStage);
    s << File("LuminanceUtils.inc")
      << "uniform vec3 uColour;\nuniform float uAverage;\nuniform vec4 uAdapt;\n"
         "void main()\n{\n"
         "    gl_FragColor = vec4(CalculateLuminanceHSP(uColour) * 0.5, AutoExposureKeyGrzegorz(uAverage) * 0.5,\n"
         "                        CalcAdaptedLumMS(uAdapt.x, uAdapt.y, uAdapt.z, uAdapt.w), BLUE_SHIFT_SCALE.z - 1.0);\n"
         "}\n";
    return s.str();
  }();
  ShaderProgram program("luminance");
  ASSERT_TRUE(Build(program, GetSharedVertexSource(), fragment));
  // The rows include the edge cases: a black colour with a zero average, a time step of 0 that
  // must leave the previous value, and a large average at which the key nears its upper limit.
  const struct {
    Rgb colour;
    float average;
    float current, previous, dt, speed;
  } cases[] = {
      {{0.3f, 0.6f, 0.9f}, 2.0f, 0.8f, 0.2f, 0.016f, 1.0f},
      {{0.0f, 0.0f, 0.0f}, 0.0f, 0.1f, 0.9f, 0.1f, 2.0f},
      {{1.0f, 1.0f, 1.0f}, 40.0f, 0.5f, 0.5f, 0.0f, 1.0f},
      {{1.0f, 0.2f, 0.0f}, 500.0f, 1.0f, 0.0f, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    glUniform3f(At(program, "uColour"), c.colour.r, c.colour.g, c.colour.b);
    glUniform1f(At(program, "uAverage"), c.average);
    glUniform4f(At(program, "uAdapt"), c.current, c.previous, c.dt, c.speed);
    DrawQuad();
    const float hsp = std::max(std::sqrt(0.299f * c.colour.r * c.colour.r + 0.587f * c.colour.g * c.colour.g +
                                         0.114f * c.colour.b * c.colour.b) +
                                   0.0001f,
                               0.0001f);
    // The key rises with the average from 0.1 towards 1.6: an average of 0 gives 1.6 - 1.5 = 0.1,
    // and 40 gives 1.6 - 1.5 / 5 = 1.3.
    const float key = std::max(0.1f, 1.6f - 1.5f / (c.average * 0.1f + 1.0f));
    // Moves from the previous value towards the current one by 1 - 0.98^(50 x speed x dt). In the
    // last row that is 1 - 0.98^50, about 0.636, from 0 towards 1.
    const float adapted =
        c.previous + (c.current - c.previous) * (1.0f - std::pow(0.98f, 50.0f * c.speed * c.dt));
    const std::vector<uint8_t> p = Pixel(kSize / 2, kSize / 2);
    EXPECT_NEAR(p[0], Byte(hsp * 0.5f), 1.0) << "HSP luminance of " << c.colour.r << "," << c.colour.g;
    EXPECT_NEAR(p[1], Byte(key * 0.5f), 1.0) << "exposure key at " << c.average;
    EXPECT_NEAR(p[2], Byte(adapted), 1.0) << "adaptation from " << c.previous << " to " << c.current;
    EXPECT_NEAR(p[3], Byte(0.27f), 1.0) << "the blue shift's blue weight";
  }
}

TEST_F(GlslPostPixelTest, AverageLuminanceOfSixteenTapsInBothFormats) {
  // A 4 x 4 source; every texel is read once through the 16 offsets.
  constexpr int kSource = 4;
  // Filled as x, y pairs, so the sixteen taps make 32 floats and fill eight vec4 uniforms with two
  // taps in each.
  std::vector<float> offsets;
  for (int y = 0; y < kSource; ++y) {
    for (int x = 0; x < kSource; ++x) {
      // From the centre of the target (0.5, 0.5) to each source texel's centre.
      offsets.push_back((x + 0.5f) / kSource - 0.5f);
      // Along one axis the offsets are -0.375, -0.125, 0.125 and 0.375.
      offsets.push_back((y + 0.5f) / kSource - 0.5f);
    }
  }
  std::vector<uint8_t> bytes;
  std::vector<float> stored;
  for (int i = 0; i < kSource * kSource; ++i) {
    // The bytes run from 100 to 145 and all differ, so a tap read twice in place of another shifts
    // the average.
    const uint8_t value = static_cast<uint8_t>(100 + i * 3);
    stored.push_back(value / 255.0f);
    // The value goes into both red and alpha, so one array serves both formats; the packed one has
    // its red cleared below.
    bytes.insert(bytes.end(), {value, 0, 0, value});
  }
  struct Case {
    int32_t format;
    bool exponent;
  };
  for (const Case& k : {Case{kLuminanceFormatFloat, false}, Case{kLuminanceFormatPackedRgba, false},
                        Case{kLuminanceFormatPackedRgba, true}}) {
    ShaderProgram program("average");
    ASSERT_TRUE(Build(program, GetSharedVertexSource(), BuildAverageLuminanceSource(k.format, k.exponent)));
    glUniform1i(At(program, "sLogLumTex"), 0);
    glUniform4fv(At(program, "uSampleOffsets4x4"), 8, offsets.data());
    glClear(GL_COLOR_BUFFER_BIT);
    // Packed texels hold the alpha byte as the whole value; the float
    // format reads the red channel.
    std::vector<uint8_t> texels = bytes;
    if (k.format == kLuminanceFormatPackedRgba) {
      // With red at 0 the packed texel stands for its alpha alone, which is the value the CPU side
      // uses.
      for (size_t i = 0; i < texels.size(); i += 4) texels[i] = 0;
    }
    Texture(0, kSource, kSource, texels);
    DrawQuad();
    double logSum = 0;
    // Undoes the packing L / 32 + 0.5 for the packed format; the float format averages the stored
    // red as it is.
    for (float v : stored) logSum += k.format == kLuminanceFormatPackedRgba ? (v - 0.5) * 32.0 : v;
    const double average = logSum / 16.0;
    // Pixel 8 lies at 0.53125, not exactly at the centre. The taps still fall inside their texels,
    // for example 0.53125 + 0.375 = 0.906 in the last one, which spans 0.75 to 1.
    const std::vector<uint8_t> p = Pixel(kSize / 2, kSize / 2);
    if (k.format == kLuminanceFormatFloat) {
      EXPECT_NEAR(p[0], Byte(static_cast<float>(average)), 1.0);
    } else if (!k.exponent) {
      EXPECT_NEAR((UnpackRgba(p) - 0.5) * 32.0, average, 0.02) << "log luminance packed as L * 0.03125 + 0.5";
    } else {
      EXPECT_NEAR(UnpackRgba(p), std::exp(average), 0.002) << "the last step writes exp of the log average";
    }
  }
}


// The terrain program's vertex stage on a triangle of three material
// weights and the lit terrain's material tint, through the registry's kinds.
class GlslTerrainPixelTest : public GlslPostPixelTest {
 protected:
  // Terrain attributes by name; `weights` and `properties` per vertex.
  static void DrawTerrainTriangle(const ShaderProgram& program, const float* colour, const float* weights,
                                  const float* properties, const float* slots) {
    // One triangle with corners beyond the clip square covers the whole target without an inner
    // edge, so the values interpolate evenly over all pixels.
    static const float positions[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    static const float normals[] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    static const float scales[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    static const float slots3[] = {0, 0, 0, 0, 0, 0};
    const struct {
      const char* name;
      int size;
      const float* data;
    } attributes[] = {{"aVertexPosition", 3, positions},
                      {"aVertexNormal_FogProportion", 4, normals},
                      {"aMaterialSettingsSlotXY_MaterialSettingsSlotXY2", 4, slots},
                      {"aMaterialSettingsSlotXY3", 2, slots3},
                      {"aTextureScale", 4, scales},
                      {"aVertexColour", 4, colour},
                      {"aTextureWeight", 4, weights},
                      {"aMaterialProperties", 4, properties}};
    std::vector<GLint> enabled;
    for (const auto& a : attributes) {
      const GLint location = glGetAttribLocation(program.glName, a.name);
      // Which attributes survive linking depends on the effects, so those the program does not use
      // are skipped. Locations are looked up by name because BuildTerrain binds none.
      if (location < 0) continue;
      glVertexAttribPointer(location, a.size, GL_FLOAT, GL_FALSE, 0, a.data);
      glEnableVertexAttribArray(location);
      // Remembers what was enabled, so that exactly those arrays are disabled after the draw.
      enabled.push_back(location);
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    for (GLint location : enabled) glDisableVertexAttribArray(location);
  }

  // With identity matrices the vertex positions are clip coordinates already, which lets the tests
  // work out pixel values directly.
  static void Identity(const ShaderProgram& program, const char* name) {
    static const float identity[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(At(program, name), 1, GL_FALSE, identity);
  }

  // The lit terrain's uniforms over an atlas of `atlasSide` texels of one
  // texel a cell on unit 0 and its settings on unit 1, four world units a
  // texture repeat.
  static void AtlasTerrainUniforms(const ShaderProgram& program, float atlasSide) {
    Identity(program, "uModelMatrix");
    Identity(program, "uViewProjMatrix");
    glUniform1f(At(program, "uFade"), 0.0f);
    glUniform1f(At(program, "uGridSize"), 0.5f);
    // The third value is the size of one atlas texel in texture coordinates: 1 / 8 for an atlas of
    // 8 texels, 1 / 16 for one of 16.
    glUniform4f(At(program, "uAtlasMeta"), 0.0f, 1.0f, 1.0f / atlasSide, 0.0f);
    glUniform1i(At(program, "uTextureAtlas"), 0);
    glUniform1i(At(program, "uTextureAtlasSettings"), 1);
  }

  // Like Build, but names no attributes and so leaves their locations to the linker; a draw has to
  // look them up by name. The program is left current on success.
  static bool BuildTerrain(ShaderProgram& program, const std::string& vertex, const std::string& fragment) {
    const bool ok =
        program.InitFromSource(vertex, fragment, nullptr, 0, 0) && program.State() == ShaderProgram::kLinked;
    if (ok) glUseProgram(program.glName);
    if (!ok) ADD_FAILURE() << program.infoLog;
    return ok;
  }
};

// Pairs the real vertex stage with a small fragment stage that writes its outputs as a colour, so
// the varyings can be read from the target.
TEST_F(GlslTerrainPixelTest, VertexStagePassesTheBlendWeightsAndTheOneDimensionalSlots) {
  const EffectMask request = PostEffects({"VIEW_TRANSFORMS", "TEXTURE_ATLAS"});
  const std::string vertex = ShaderProgramRegistry::GetVertexSource(5)->BuildSource(request, nullptr);
  ShaderSourceStream fragment(kFragmentStage);
  fragment << "flat in highp vec4 vMaterialSettingsSlots1D;\nflat in highp vec4 vTextureScale;\nin vec4 vTextureWeight;\n"
              "void main() { gl_FragColor = vec4(vTextureWeight.xyz, vMaterialSettingsSlots1D.y / 255.0); }\n";
  ShaderProgram program("terrain weights");
  ASSERT_TRUE(BuildTerrain(program, vertex, fragment.str()));
  Identity(program, "uModelMatrix");
  Identity(program, "uViewProjMatrix");
  glUniform1f(At(program, "uFade"), 0.0f);
  const float colour[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Each vertex has full weight for a different material, so the interpolated weights are the
  // barycentric coordinates themselves.
  const float weights[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float properties[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Material 2 at slot (3, 1): index 3 + 1 x 42 = 45 on every vertex (flat).
  const float slots[] = {0, 0, 3, 1, 0, 0, 3, 1, 0, 0, 3, 1};
  DrawTerrainTriangle(program, colour, weights, properties, slots);
  // The triangle spans (-1,-1), (3,-1), (-1,3): at a window position (x, y)
  // in clip space p, the weights are barycentric.
  for (const auto& [x, y] : {std::pair{1, 1}, std::pair{8, 8}, std::pair{12, 2}, std::pair{2, 12}}) {
    // Pixel (8, 8) is at 0.0625 in clip space on both axes. The second and third weights are then
    // 1.0625 / 4 = 0.2656 each, and the first is what remains, 0.4688.
    const float px = (x + 0.5f) / kSize * 2 - 1, py = (y + 0.5f) / kSize * 2 - 1;
    const float w2 = (px + 1) / 4, w3 = (py + 1) / 4, w1 = 1 - w2 - w3;
    const std::vector<uint8_t> p = Pixel(x, y);
    EXPECT_NEAR(p[0], Byte(w1), 2.0) << x << "," << y;
    EXPECT_NEAR(p[1], Byte(w2), 2.0) << x << "," << y;
    EXPECT_NEAR(p[2], Byte(w3), 2.0) << x << "," << y;
    EXPECT_NEAR(p[3], 45, 1.0) << "slot x + y x 42";
  }
}

// Draws the albedo alone under four property bytes and compares it with the tint formula. The low
// four bits of the byte are the brightness and the high four the greying, so 0x27 is brightness 7
// and greying 2.
TEST_F(GlslTerrainPixelTest, MaterialTintFollowsBrightnessAndGreying) {
  const EffectMask request = PostEffects({"VIEW_TRANSFORMS", "DEBUG_ALBEDO"});
  ShaderProgram program("terrain tint");
  ASSERT_TRUE(BuildTerrain(program, ShaderProgramRegistry::GetVertexSource(5)->BuildSource(request, nullptr),
                           ShaderProgramRegistry::GetFragmentSource(5)->BuildSource(request, nullptr)));
  Identity(program, "uModelMatrix");
  Identity(program, "uViewProjMatrix");
  glUniform1f(At(program, "uFade"), 0.0f);
  // All weight is on the first material, so the other two property values stay without effect.
  const float weights[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const float slots[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const float rgb[] = {0.4f, 0.3f, 0.2f};
  // (property byte, brightness, greying)
  for (const auto& [byte, b, g] : {std::tuple{15, 15, 0}, std::tuple{0, 0, 0}, std::tuple{0x27, 7, 2},
                                   std::tuple{0xF0, 0, 15}}) {
    std::vector<float> colour;
    std::vector<float> properties;
    for (int v = 0; v < 3; ++v) {
      colour.insert(colour.end(), {rgb[0], rgb[1], rgb[2], 1.0f});
      properties.insert(properties.end(), {float(byte), 0, 0, 0});
    }
    glClear(GL_COLOR_BUFFER_BIT);
    DrawTerrainTriangle(program, colour.data(), weights, properties.data(), slots);
    const std::vector<uint8_t> p = Pixel(4, 4);
    // The share of grey, from 0 to 240 / 255, so even the strongest greying leaves a little of the
    // colour.
    const float m = 16.0f * g / 255.0f;
    for (int i = 0; i < 3; ++i) {
      // Mixes towards grey first and brightens afterwards. For byte 0x27 and red 0.4 the share is
      // 32 / 255, the mix about 0.4226, and times 1 + 7 / 15 it is about 0.62, byte 158.
      const float want = (rgb[i] * (1 - m) + 0.580392f * m) * (1.0f + b / 15.0f);
      EXPECT_NEAR(p[i], Byte(want), 2.0) << "byte " << byte << " channel " << i;
    }
  }
}


// A triangle whose three materials are one material: the lit terrain's
// single-material variant looks its texels up once and gives the albedo the
// three-lookup program gives, tinted per material and blended by weight.
TEST_F(GlslTerrainPixelTest, TheSingleMaterialVariantShowsWhatThreeLookupsShow) {
  // Settings slot 0 of a 128 x 128 settings texture: the albedo at atlas
  // position (0, 0), a slot of 8 texels, repeating in both directions.
  std::vector<uint8_t> settings(128 * 128 * 4, 0);
  settings[4 + 0] = 8;    // (1, 0) red: the albedo's slot size
  settings[4 + 3] = 12;   // (1, 0) alpha: repeat in x and y
  Texture(1, 128, 128, settings);
  // An 8 x 8 atlas of distinct texels.
  std::vector<uint8_t> atlas;
  for (int y = 0; y < 8; ++y) {
    // Red follows the column and green the row in steps of 30, so a lookup that lands on the wrong
    // texel differs by far more than the tolerance.
    for (int x = 0; x < 8; ++x) atlas.insert(atlas.end(), {uint8_t(x * 30 + 10), uint8_t(y * 30 + 10), uint8_t(200 - x * 10), 255});
  }
  Texture(0, 8, 8, atlas);
  const float colour[] = {0.9f, 0.8f, 0.7f, 1, 0.6f, 0.9f, 0.5f, 1, 0.8f, 0.7f, 0.9f, 1};
  const float weights[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // Three tints: brightness and greying differ per material.
  const float properties[] = {0x13, 0x40, 0x0A, 0, 0x13, 0x40, 0x0A, 0, 0x13, 0x40, 0x0A, 0};
  const float slots[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> frames[2];
  for (int single = 0; single < 2; ++single) {
    // Both requests are equal except for the single-material effect, so any difference in the
    // frames comes from that variant.
    EffectMask request = PostEffects({"VIEW_TRANSFORMS", "TEXTURE_ATLAS", "DEBUG_ALBEDO"});
    if (single != 0) request.Set(FindEffectId("TERRAIN_SINGLE_MATERIAL"));
    ShaderProgram program(single != 0 ? "terrain single material" : "terrain three materials");
    const std::string fragment = ShaderProgramRegistry::GetFragmentSource(5)->BuildSource(request, nullptr);
    // Makes sure that the define reached the second text and not the first; otherwise two
    // identical programs would be compared and the test would pass without meaning.
    ASSERT_EQ(fragment.find("#define TERRAIN_SINGLE_MATERIAL") != std::string::npos, single != 0);
    ASSERT_TRUE(
        BuildTerrain(program, ShaderProgramRegistry::GetVertexSource(5)->BuildSource(request, nullptr), fragment));
    // Two texture repeats across the triangle.
    AtlasTerrainUniforms(program, 8.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawTerrainTriangle(program, colour, weights, properties, slots);
    frames[single].resize(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, frames[single].data());
  }
  int differing = 0;
  std::set<uint32_t> colours;
  for (size_t i = 0; i < frames[0].size(); i += 4) {
    // Counts channels that differ by more than 1, which leaves room for rounding between two ways
    // of computing the same colour.
    for (size_t c = 0; c < 3; ++c) differing += std::abs(int(frames[0][i + c]) - int(frames[1][i + c])) > 1 ? 1 : 0;
    colours.insert(uint32_t(frames[0][i]) << 16 | uint32_t(frames[0][i + 1]) << 8 | frames[0][i + 2]);
  }
  EXPECT_EQ(differing, 0) << "the variants' albedos differ";
  // Guards the comparison above: two blank or single-coloured frames would match as well.
  EXPECT_GT(colours.size(), 8u) << "the atlas's texels and the tints vary across the triangle";
}

// A draw whose materials have no data texture of their own is given the
// flat data tile's value and leaves its lookup out: the albedo, scaled by
// the data texel's red as the HDR scale asks, is the one the lookup of that
// tile gives, and a different given value shows (so the lookup is skipped).
TEST_F(GlslTerrainPixelTest, ADrawOfOnlyFlatDataShowsTheGivenValueInPlaceOfItsLookup) {
  const GpuCapabilities& caps = device_->capabilities;
  if (caps.glslMajorVersion == 1 && caps.glslMinorVersion < 30) GTEST_SKIP() << "the older languages look it up";
  // Settings slot 0: the albedo at (0, 0), the data at (8, 0), slots of 8
  // texels repeating in both directions.
  std::vector<uint8_t> settings(128 * 128 * 4, 0);
  // Texel (0, 0) holds the positions, with the data's x of 8 in blue; the zeros around it give the
  // albedo's (0, 0) and the data's y. Texel (1, 0) holds the slot sizes and the repeat bits.
  settings[2] = 8;
  settings[4 + 0] = 8;
  settings[4 + 1] = 8;
  settings[4 + 3] = 12;
  Texture(1, 128, 128, settings);
  // A 16 x 16 atlas: dim albedo texels that vary, beside a constant data
  // region whose red (6 / 255) scales the albedo by 1 + 6 x 31 / 255.
  const uint8_t data[4] = {6, 128, 255, 128};
  std::vector<uint8_t> atlas;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The right half of the atlas is the constant data region and the left half the varying
      // albedo, matching the two positions in the settings.
      if (x >= 8) {
        atlas.insert(atlas.end(), data, data + 4);
      } else {
        atlas.insert(atlas.end(), {uint8_t(x * 8 + 20), uint8_t(y * 8 + 20), uint8_t(90 - x * 4), 255});
      }
    }
  }
  Texture(0, 16, 16, atlas);
  const float colour[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const float weights[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const float properties[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const float slots[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ShaderProgram program("terrain with an HDR scale");
  const EffectMask request = PostEffects({"VIEW_TRANSFORMS", "TEXTURE_ATLAS", "HDR_SCALE", "DEBUG_ALBEDO"});
  ASSERT_TRUE(BuildTerrain(program, ShaderProgramRegistry::GetVertexSource(5)->BuildSource(request, nullptr),
                           ShaderProgramRegistry::GetFragmentSource(5)->BuildSource(request, nullptr)));
  AtlasTerrainUniforms(program, 16.0f);
  // If the program did not use this uniform, setting it would be ignored without an error and the
  // frames would differ in nothing.
  ASSERT_GE(At(program, "uAtlasOnlyFlatData"), 0);
  // The frame with the lookup, then given the tile's value, then given another.
  auto frame = [&](float onlyFlat, float red) {
    // Between frames just the switch and the given red change; the other three channels are the
    // data tile's own values.
    glUniform1f(At(program, "uAtlasOnlyFlatData"), onlyFlat);
    glUniform4f(At(program, "uAtlasFlatData"), red, data[1] / 255.0f, data[2] / 255.0f, data[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawTerrainTriangle(program, colour, weights, properties, slots);
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  // The red given along with the lookup is 0, not the tile's 6 / 255, so a program that used the
  // given value here would not match the next frame.
  const std::vector<uint8_t> looked = frame(0.0f, 0.0f);
  const std::vector<uint8_t> given = frame(1.0f, data[0] / 255.0f);
  // A red of 0 means a scale of 1 in place of about 1.73, so this frame has to come out darker if
  // the given value is really used.
  const std::vector<uint8_t> other = frame(1.0f, 0.0f);
  int differing = 0, unscaled = 0;
  for (size_t i = 0; i < looked.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) differing += std::abs(int(looked[i + c]) - int(given[i + c])) > 1 ? 1 : 0;
    // The darkest green in the albedo is 20 and scales to about 35, so a gap of more than 10 is
    // expected even there.
    unscaled += looked[i + 1] > other[i + 1] + 10 ? 1 : 0;
  }
  EXPECT_EQ(differing, 0) << "the given value does not show what the lookup shows";
  // There are 256 pixels, and more than half of them must show the gap.
  EXPECT_GT(unscaled, static_cast<int>(looked.size() / 4 / 2)) << "the lookup was not left out";
}

// The water program's refraction: the refracted scene is read at the screen
// position moved by normal.xz x min(2 sqrt(depth), 128) x alpha x 2 pixels,
// alpha being clamp(depth x 0.004, 0, 1) times the Fresnel factor.
TEST_F(GlslTerrainPixelTest, WaterRefractionReadsTheSceneAtTheDistortedPosition) {
  const GpuCapabilities& caps = device_->capabilities;
  if (caps.glslMajorVersion == 1 && caps.glslMinorVersion < 30) GTEST_SKIP() << "refraction reads a texture array";
  const EffectMask request =
      PostEffects({"VIEW_TRANSFORMS", "SUNLIGHT_DIRECT_LIGHTING", "WATER_NORMAL_MAPS", "REFRACTION"});
  ShaderProgram program("water refraction");
  ASSERT_TRUE(BuildTerrain(program, ShaderProgramRegistry::GetVertexSource(9)->BuildSource(request, nullptr),
                           ShaderProgramRegistry::GetFragmentSource(9)->BuildSource(request, nullptr)));
  Identity(program, "uModelMatrix");
  Identity(program, "uViewProjMatrix");
  Identity(program, "uViewMatrix");
  const float camera[] = {0.0f, 10000.0f, 0.0f};
  glUniform3fv(At(program, "uCameraPosition"), 1, camera);
  // With a black sun the expected colour below has no sunlight term, just the refracted scene
  // dimmed by the water.
  glUniform3f(At(program, "uSunColour"), 0.0f, 0.0f, 0.0f);
  glUniform3f(At(program, "uInvSunDirection"), 0.0f, 1.0f, 0.0f);
  glUniform4f(At(program, "uWaterTickFadeFoamScaleFoamDepth"), 0.0f, 0.0f, 1.0f, 0.0f);
  glUniform4f(At(program, "uWaterFlowMeta"), 1.0f, 1.0f, 0.0f, 0.0f);
  glUniform4f(At(program, "uWaterFeatureFlags"), 1.0f, 0.0f, 0.0f, 0.0f);
  const float texel = 1.0f / kSize;
  glUniform4f(At(program, "uViewportLookupScale"), texel, texel, texel, texel);
  glUniform1i(At(program, "uRefractionMap"), 0);
  glUniform1i(At(program, "uRefractionDepth"), 1);
  glUniform1i(At(program, "uWaterTextureFlow1"), 2);
  glUniform1i(At(program, "uWaterTextureFlow2"), 3);
  // The scene behind: each texel names its column in red and its row in green.
  std::vector<uint8_t> scene;
  for (int y = 0; y < kSize; ++y) {
    // Neighbouring columns and rows are 16 steps apart, well beyond the tolerance of 2, so a read
    // one texel off fails.
    for (int x = 0; x < kSize; ++x) scene.insert(scene.end(), {uint8_t(x * 16 + 8), uint8_t(y * 16 + 8), 0, 255});
  }
  // Made by hand because Texture creates plain 2D textures. It is not in the fixture's list, so
  // this test deletes it itself after the draw.
  GLuint array = 0;
  glGenTextures(1, &array);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D_ARRAY, array);
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, kSize, kSize, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, scene.data());
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Everything behind the water (depth 0.9, the water at 0.5).
  Texture(1, 1, 1, {230, 0, 0, 255});
  // One tilted normal in both flow maps: (179, 128, 230) unpacks to a
  // normal leaning along x.
  Texture(2, 1, 1, {179, 128, 230, 255});
  Texture(3, 1, 1, {179, 128, 230, 255});
  for (int unit : {2, 3}) {
    // The wrap mode applies to the texture on the active unit, so each flow map's unit is selected
    // in turn and unit 0 is restored afterwards.
    glActiveTexture(GL_TEXTURE0 + unit);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  glActiveTexture(GL_TEXTURE0);
  // A round number for the formula: 2 x sqrt(100) = 20 stays under the limit of 128, and 100 x
  // 0.004 = 0.4 stays under 1.
  const float depth = 100.0f;
  static const float positions[] = {-1, -1, 0, depth, 1, -1, 0, depth, -1, 1, 0, depth, 1, 1, 0, depth};
  static const float colours[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  static const float flows[] = {0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* name;
    int size;
    const float* data;
  } attributes[] = {{"aWaterPosition_Depth", 4, positions}, {"aVertexColour", 4, colours}, {"aWaterFlow", 2, flows}};
  std::vector<GLint> enabled;
  for (const auto& a : attributes) {
    const GLint location = glGetAttribLocation(program.glName, a.name);
    // Unlike the terrain helper this requires every attribute to be present, as the expected
    // values depend on all of the data.
    ASSERT_GE(location, 0) << a.name;
    glVertexAttribPointer(location, a.size, GL_FLOAT, GL_FALSE, 0, a.data);
    glEnableVertexAttribArray(location);
    enabled.push_back(location);
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  for (GLint location : enabled) glDisableVertexAttribArray(location);
  glDeleteTextures(1, &array);
  // The same steps on the CPU.
  const float n[] = {179 / 255.0f * 2 - 1, 128 / 255.0f * 2 - 1, 230 / 255.0f * 2 - 1};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const float normal[] = {n[0] / length, n[2] / length, n[1] / length};  // y and z swapped
  const float fresnel = std::clamp(0.28f + 0.72f * std::pow(1.0f - normal[1], 5.0f), 0.0f, 0.6f);
  const float alpha = std::clamp(depth * 0.004f, 0.0f, 1.0f) * fresnel;
  // The Fresnel factor is about 0.28, so alpha is 0.4 x 0.28 = 0.112 and the scale 20 x 0.112 x 2
  // = 4.48. Times the normal that moves the read about 2.01 pixels in x and 0.02 in y.
  const float scale = std::min(2.0f * std::sqrt(depth), 128.0f) * alpha * 2.0f;
  const float offset[] = {normal[0] * scale, normal[2] * scale};
  EXPECT_GT(offset[0], 1.5f) << "the case moves the read by whole pixels";
  for (const auto& [x, y] : {std::pair{2, 3}, std::pair{6, 8}, std::pair{9, 12}}) {
    const float py = (y + 0.5f) / kSize * 2 - 1;
    const float distance = std::sqrt(10000.0f * 10000.0f - 2 * 10000.0f * py + py * py);
    // The share of the water over the scene: 10000 x 2e-8 x 100 = 0.02 for the distance plus alpha
    // 0.112, about 0.132 in all.
    const float q = std::clamp(distance * 2e-08f * depth + alpha, 0.0f, 1.0f);
    // Pixel 2 has its centre at 2.5 and reads at about 4.51, so column 4 with red 72; dimmed by
    // 0.132 that is about 62. The limit at the last column mirrors the clamp to the edge.
    const int tx = std::min(kSize - 1, static_cast<int>(std::floor(x + 0.5f + offset[0])));
    const int ty = std::min(kSize - 1, static_cast<int>(std::floor(y + 0.5f + offset[1])));
    const std::vector<uint8_t> p = Pixel(x, y);
    EXPECT_NEAR(p[0], Byte((tx * 16 + 8) / 255.0f * (1 - q)), 2.0) << x << "," << y << " column " << tx;
    EXPECT_NEAR(p[1], Byte((ty * 16 + 8) / 255.0f * (1 - q)), 2.0) << x << "," << y << " row " << ty;
  }
}


// The shadow-depth caster writes the shadow projection's 0 .. 1 depth as the
// window depth, and without depth clamping flattens casters in front of the
// near plane onto it.
TEST_F(GlslTerrainPixelTest, ShadowCasterWritesTheShadowProjectionDepth) {
  GLuint colour = 0, depthBuffer = 0, framebuffer = 0;
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
  glGenRenderbuffers(1, &depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  const bool clamp = device_->capabilities.hasDepthClamp;
  // The vertex text is built differently with and without depth clamping, so the capability is
  // switched around the builds. The device is shared by the suite, and the saved value goes back
  // before the first ASSERT that could leave the test early.
  device_->capabilities.hasDepthClamp = false;
  const EffectMask request = PostEffects({"VIEW_TRANSFORMS"});
  const std::string vertex = ShaderProgramRegistry::GetVertexSource(8)->BuildSource(request, nullptr);
  const std::string fragment = ShaderProgramRegistry::GetFragmentSource(8)->BuildSource(request, nullptr);
  device_->capabilities.hasDepthClamp = true;
  EXPECT_EQ(ShaderProgramRegistry::GetVertexSource(8)->BuildSource(request, nullptr).find("shadowProjMatNearClip"),
            std::string::npos)
      << "with depth clamping the near plane is left to the clamp";
  device_->capabilities.hasDepthClamp = clamp;
  EXPECT_NE(vertex.find("shadowProjMatNearClip"), std::string::npos);
  ShaderProgram program("shadow depth");
  ASSERT_TRUE(BuildTerrain(program, vertex, fragment));
  Identity(program, "uModelMatrix");
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  // (depth in the shadow projection, window depth written)
  for (const auto& [z, expected] : {std::pair{0.25f, 0.25f}, std::pair{0.75f, 0.75f}, std::pair{0.0f, 0.0f},
                                    std::pair{-0.3f, 0.0f}}) {
    // None of the cases expects 1.0, so a caster that was clipped away instead of flattened shows
    // up as a failure. That is what the last case, at -0.3, looks for.
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    // Lives in client memory and is read when the draw is issued, so it is rebuilt and its pointer
    // set again for each depth.
    const float positions[] = {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
    const GLint location = glGetAttribLocation(program.glName, "aVertexPosition");
    ASSERT_GE(location, 0);
    glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, 0, positions);
    glEnableVertexAttribArray(location);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(location);
    float written = -1;
    glReadPixels(5, 7, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &written);
    EXPECT_NEAR(written, expected, 1e-4) << "shadow depth " << z;
  }
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &colour);
  glDeleteRenderbuffers(1, &depthBuffer);
}

// A particle in the translucency map writes the light it lets through: one
// minus its alpha (the atlas left out, the vertex colour alone), and nothing
// where it is all but clear.
TEST_F(GlslTerrainPixelTest, ParticleShadowWritesTheLightItLetsThrough) {
  const EffectMask request = PostEffects({"VIEW_TRANSFORMS"});
  ShaderProgram program("particle shadow");
  ASSERT_TRUE(BuildTerrain(program, ShaderProgramRegistry::GetVertexSource(11)->BuildSource(request, nullptr),
                           ShaderProgramRegistry::GetFragmentSource(11)->BuildSource(request, nullptr)));
  Identity(program, "uViewMatrix");
  Identity(program, "uProjectionMatrix");
  glUniform4f(At(program, "uAtlasMeta"), 0.0f, 0.0f, 0.0f, 0.0f);
  // Four particle corners around the centre: at an eighth of a turn the
  // corner offset is the size times cos 45 degrees on both axes.
  const float k = 1.0f / std::cos(3.14159265f / 4.0f);
  // The four corners share one centre at the middle of the target; what spreads them is the signed
  // size below.
  const float centres[] = {0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0.5f};
  // A size of 1 / cos 45 degrees, about 1.414, times cos 45 degrees is 1, so the corners land on
  // those of the clip square and the particle covers the whole target.
  const float sizes[] = {k, k, -k, k, k, -k, -k, -k};
  const float slots[] = {0, 0, 32, 0, 0, 0, 32, 0, 0, 0, 32, 0, 0, 0, 32, 0};
  const float uvs[] = {0, 0, 1, 0, 0, 1, 1, 1};
  const struct {
    float alpha;
    float red;  // what the map holds after the draw (0.5: cleared, nothing written)
  } cases[] = {{1.0f, 0.0f}, {0.25f, 0.75f}, {0.6f, 0.4f}, {0.0005f, 0.5f}};
  for (const auto& c : cases) {
    // Cleared to 0.5, a value none of the writing cases produces, so the nearly clear particle can
    // be told apart from one that wrote something.
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<float> colours;
    // White at every corner and only the alpha changes between cases, so the red read back depends
    // on the alpha alone: 0.25 must leave 0.75.
    for (int i = 0; i < 4; ++i) colours.insert(colours.end(), {1.0f, 1.0f, 1.0f, c.alpha});
    const struct {
      const char* name;
      int size;
      const float* data;
    } attributes[] = {{"aVertexPosition", 3, centres},
                      {"aParticleSize", 2, sizes},
                      {"aVertexColour", 4, colours.data()},
                      {"aMaterialSettingsSlotXY_Rotation", 4, slots},
                      {"aParticleUV", 2, uvs}};
    std::vector<GLint> enabled;
    for (const auto& a : attributes) {
      const GLint location = glGetAttribLocation(program.glName, a.name);
      ASSERT_GE(location, 0) << a.name;
      glVertexAttribPointer(location, a.size, GL_FLOAT, GL_FALSE, 0, a.data);
      glEnableVertexAttribArray(location);
      enabled.push_back(location);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    for (GLint location : enabled) glDisableVertexAttribArray(location);
    // Two points near the edges and one in the middle, which also shows that the particle reached
    // across the target.
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{8, 8}, std::pair{14, 3}}) {
      EXPECT_NEAR(Pixel(x, y)[0], Byte(c.red), 1.0) << "alpha " << c.alpha << " at " << x << "," << y;
    }
  }
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace
}  // namespace hlx::test
