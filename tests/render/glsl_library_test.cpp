// The embedded GLSL library and the programs built from it, compiled and
// linked on Mesa at each shading-language version the device detection can
// meet: every program kind of the registry with a table of effect sets, the
// library files no program kind includes (through small harness texts with
// each of their variant macros) and the primitive program set. Each version
// runs in a child process of its own (Mesa reads its overrides once per
// process) that compiles every case once and reports the failures by name
// and defines.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GlTestSupport.h"
#include "ProgramLinkTable.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ProgramSet.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx::test {
namespace {

// Environment variable handed to RunChildTest. GlslLibraryChild skips itself when it is unset, so
// a plain run of the whole test binary does not compile the full table in the parent's process.
constexpr const char* kChildVariable = "HLX_GLSL_LIBRARY_CHILD";

// The files this library is made of, by index, and those the registered
// ambient-occlusion kinds read (the rest wait for their programs:
// post-processing, terrain, water, particles and shadow casting).
constexpr int32_t kLibraryFiles[] = {23, 24, 47, 48, 5,  6,  7,  11, 26, 27, 28,  29,  30,  31,  32,  33,  34,  35,  36,  37, 38,
                                     39, 41, 49, 50, 51, 52, 53,  54,  55,  56,  57,  58,  61,  62,  63,  64, 65,
                                     66, 67, 68, 69, 70, 71, 72,  73,  74,  75,  76,  77,  78,  79,  82,  83, 84,
                                     85, 86, 87, 88, 89, 90, 91,  98,  100, 101, 102, 106, 107, 108, 109, 110};

// An unknown name records a test failure and is left out of the mask, because a negative id must
// not reach Set. The remaining names still take effect, so the case runs with a smaller set.
EffectMask Effects(std::initializer_list<const char*> names) {
  EffectMask mask;
  for (const char* name : names) {
    const int32_t id = FindEffectId(name);
    EXPECT_GE(id, 0) << name;
    if (id >= 0) mask.Set(id);
  }
  return mask;
}

// Walks the bits in ascending order, so one set gives one text whatever order its effects were
// added in. An empty set reads "none", which keeps case names such as "kind14:none" readable.
std::string DefineList(const EffectMask& mask) {
  std::string text;
  for (int32_t bit = 0; bit < EffectMask::kNamedBits; ++bit) {
    if (!mask.Has(bit)) continue;
    if (!text.empty()) text += ",";
    text += EffectDefineName(bit);
  }
  return text.empty() ? "none" : text;
}

// The texts are built by functions rather than stored, so they exist only while a case is being
// linked. A failing case calls them a second time for the dump, so they must give the same text on
// every call and own what they capture.
struct CompileCase {
  std::string name;  // what failed: the kind or file and its defines
  std::function<std::string()> vertex;
  std::function<std::string()> fragment;
};

const char* kQualities[] = {"SUNLIGHT_SHADOWS_QUALITY_LOW", "SUNLIGHT_SHADOWS_QUALITY_MED",
                            "SUNLIGHT_SHADOWS_QUALITY_HIGH", "SUNLIGHT_SHADOWS_QUALITY_ULTRA"};

// Compares ids rather than names, since the caller walks bit numbers.
bool IsQuality(int32_t bit) {
  for (const char* q : kQualities) {
    if (FindEffectId(q) == bit) return true;
  }
  return false;
}

// Effect sets of one kind: its base, the base with each accepted effect
// alone (when `singles`), and everything accepted at once at each shadow quality (with both
// material models where the kind has them).
std::vector<EffectMask> KindEffectSets(uint32_t kind, const EffectMask& base, bool legacy, bool singles) {
  const ShaderSource* v = ShaderProgramRegistry::GetVertexSource(kind);
  const ShaderSource* f = ShaderProgramRegistry::GetFragmentSource(kind);
  // Union over both stages: an effect only one stage accepts still enters the sets, and the same
  // set is later given to both stages' BuildSource.
  const EffectMask accepted = v->primaryEffects | v->secondaryEffects | f->primaryEffects | f->secondaryEffects;
  const int32_t shadows = FindEffectId("SUNLIGHT_SHADOWS");
  const int32_t refraction = FindEffectId("REFRACTION");
  const int32_t za7 = FindEffectId("ZA7_MATERIAL");
  std::vector<EffectMask> sets{base};
  for (int32_t bit = 0; bit < EffectMask::kNamedBits; ++bit) {
    // Base bits are skipped because they would repeat the base set. Shadows and their qualities
    // are skipped because they are tried below as pairs, the shadow effect together with one
    // quality.
    if (!singles || !accepted.Has(bit) || base.Has(bit) || bit == shadows || IsQuality(bit)) continue;
    // Texture arrays, which refraction samples, come with GLSL 1.30.
    if (legacy && bit == refraction) continue;
    EffectMask one = base;
    one.Set(bit);
    sets.push_back(one);
  }
  // Each of the four qualities adds the base with shadows, the forward set and the full set, plus
  // one more where ZA7_MATERIAL is accepted. A kind with shadows and ZA7_MATERIAL therefore has 1
  // + 4 * 4 = 17 sets before the single effects; without ZA7_MATERIAL it has 1 + 4 * 3 = 13.
  if (accepted.Has(shadows)) {
    for (const char* quality : kQualities) {
      EffectMask shadow = base;
      shadow.Set(shadows);
      shadow.Set(FindEffectId(quality));
      sets.push_back(shadow);
      // The union holds every quality the kind accepts, so the loop below clears the other three
      // and leaves one quality per set.
      EffectMask all = accepted | base;
      for (const char* other : kQualities) {
        // Clears a single bit in the array of 64-bit words: id 70 would be word 70 / 64 = 1, bit
        // 70 % 64 = 6. Wrapping one side in std::string makes this a comparison of text and not of
        // pointers.
        if (std::string(other) != quality) all.words[FindEffectId(other) / 64] &= ~(uint64_t{1} << (FindEffectId(other) % 64));
      }
      if (legacy) all.words[refraction / 64] &= ~(uint64_t{1} << (refraction % 64));
      const int32_t deferred = FindEffectId("DEFERRED_SHADOWS");
      // The same set with DEFERRED_SHADOWS cleared, so both ways of shadowing are compiled. For a
      // kind that has no such effect the two sets are equal.
      EffectMask forward = all;
      forward.words[deferred / 64] &= ~(uint64_t{1} << (deferred % 64));
      sets.push_back(forward);
      sets.push_back(all);
      if (accepted.Has(za7)) {
        // Taken from the forward set, so the material model without ZA7_MATERIAL is tried with
        // forward shadows only.
        EffectMask older = forward;
        older.words[za7 / 64] &= ~(uint64_t{1} << (za7 % 64));
        sets.push_back(older);
      }
    }
  } else {
    // Without shadows there is no quality to choose between, so one full set is enough, plus one
    // without ZA7_MATERIAL where the kind accepts it.
    EffectMask all = accepted | base;
    if (legacy) all.words[refraction / 64] &= ~(uint64_t{1} << (refraction % 64));
    sets.push_back(all);
    if (accepted.Has(za7)) {
      EffectMask older = all;
      older.words[za7 / 64] &= ~(uint64_t{1} << (za7 % 64));
      sets.push_back(older);
    }
  }
  return sets;
}

// The initializer_list only refers to its names; the array behind it lives as long as the local
// table in RegistryCases. Don't keep a copy of an entry past that function.
struct KindBase {
  uint32_t kind;
  std::initializer_list<const char*> base;
};

// Pairs each registered kind with the effects its base set starts from, then turns every set of
// KindEffectSets into a case. An empty list means the kind's first case is built with no effects
// at all.
std::vector<CompileCase> RegistryCases(bool legacy, bool singles) {
  const KindBase kinds[] = {
      {0,
       {"SUNLIGHT_DIRECT_LIGHTING", "VIEW_TRANSFORMS", "VERTEX_COLOUR", "AMBIENT_LIGHTING", "DIFFUSE_LIGHTING",
        "SPECULAR_LIGHTING", "ALBEDO_LIGHTING"}},
      {1, {"VIEW_TRANSFORMS"}},
      {2, {"VIEW_TRANSFORMS"}},
      {4, {"VIEW_TRANSFORMS"}},
      {7, {"VIEW_TRANSFORMS", "VERTEX_COLOUR"}},
      {12, {"VERTEX_TRANSFORMS2D"}},
      {13, {"VERTEX_TRANSFORMS2D", "VERTEX_COLOUR"}},
      {14, {}},
      {15, {}},
      {16, {}},
      {17, {}},
      {18, {}},
      {19, {"VIEW_TRANSFORMS"}},
      {20, {}},
      {23, {}},
  };
  std::vector<CompileCase> cases;
  for (const KindBase& entry : kinds) {
    const uint32_t kind = entry.kind;
    for (const EffectMask& set : KindEffectSets(kind, Effects(entry.base), legacy, singles)) {
      // Kind and set are captured by value: the cases are linked after this function has returned,
      // when both the table and the vector of sets are gone.
      cases.push_back({"kind" + std::to_string(kind) + ":" + DefineList(set),
                       [kind, set] { return ShaderProgramRegistry::GetVertexSource(kind)->BuildSource(set, nullptr); },
                       [kind, set] {
                         return ShaderProgramRegistry::GetFragmentSource(kind)->BuildSource(set, nullptr);
                       }});
    }
  }
  return cases;
}

// Vertex partner shared by the harness fragments. Its vUv must keep the name and type that Harness
// declares as the fragment input, or the programs stop linking.
std::string PlainVertex() {
  ShaderSourceStream s(kVertexStage);
  s << "attribute vec2 aPos;\nout vec2 vUv;\nvoid main() { vUv = aPos; gl_Position = vec4(aPos, 0.0, 1.0); }\n";
  return s.str();
}

// A fragment text: the effect stream of `effects`, own defines, the file's
// text, then a main that calls into it.
CompileCase Harness(const std::string& name, std::initializer_list<const char*> effects, const std::string& defines,
                    int32_t file, const std::string& body) {
  // The mask is made here and not in the lambda, so an unknown effect name is reported while the
  // table is built.
  const EffectMask mask = Effects(effects);
  // The name reads file, effects, then defines, as in
  // "ColourCorrection.inc:none+COLOUR_CORRECTION_ENABLED,COLOUR_REMAPS_2". AddHarnessDeclarations
  // picks the samplers from this text, by its prefix and by USE_TEXTURE_ARRAY within it, so a
  // change of format must be made in both places.
  return {name + ":" + DefineList(mask) + (defines.empty() ? "" : "+" + defines), PlainVertex,
          [mask, defines, file, body] {
            EffectShaderSourceStream s(kFragmentStage, mask, EffectMask{}, mask);
            std::string text = defines;
            for (char& c : text) {
              if (c == ',') c = '\n';
            }
            // Turns the comma list into one directive per entry: "A,B" becomes "#define A", a line
            // break and "#define B". The stream writes the first "#define " and the lambda writes
            // the others. An empty list must skip this, as it would leave a directive with no
            // name.
            if (!text.empty()) s << "#define " << [&] {
                std::string lines;
                size_t start = 0;
                while (start <= defines.size()) {
                  const size_t end = defines.find(',', start);
                  // For the last entry find returns npos; the length is then far too large, and
                  // substr cuts it at the end of the string.
                  lines += defines.substr(start, end - start);
                  if (end == std::string::npos) break;
                  lines += "\n#define ";
                  start = end + 1;
                }
                return lines;
              }() << "\n";
            // The vUv declaration stands directly before the file's text because
            // AddHarnessDeclarations searches for exactly this line and inserts the samplers ahead
            // of it.
            s << "in vec2 vUv;\n" << ShaderFileStore::GetSource(file) << "\nvoid main()\n{\n" << body << "}\n";
            return s.str();
          }};
}

std::vector<CompileCase> HarnessCases(bool legacy) {
  std::vector<CompileCase> cases;
  // One case per operator, since each name is a define that picks a variant of the file.
  for (const char* op : {"REINHARD_ADVANCED_RGB", "REINHARD_ADVANCED_LUM", "FILMIC_HEJL_DAWSON", "FILMIC_UNCHARTED2",
                         "FILMIC_HABLE"}) {
    cases.push_back(Harness("ToneMapOperators.inc", {}, op, 100,
                            "    vec3 c = ToneMap(vec3(vUv, 1.0), 0.5, 0.1, 4.0, 0.18, 0.1, 10.0);\n"
                            "    gl_FragColor = vec4(c + BlueShift(c, 0.5, 0.18, 0.5), 1.0);\n"));
  }
  // Builds the remap defines up step by step, first without VOLUME_TEXTURES and then with it, so
  // both kinds of lookup are compiled with and without the extra remaps.
  for (const char* defines : {"COLOUR_CORRECTION_ENABLED", "COLOUR_CORRECTION_ENABLED,COLOUR_REMAPS_2",
                              "COLOUR_CORRECTION_ENABLED,COLOUR_REMAPS_2,COLOUR_REMAPS_3",
                              "COLOUR_CORRECTION_ENABLED,VOLUME_TEXTURES",
                              "COLOUR_CORRECTION_ENABLED,VOLUME_TEXTURES,COLOUR_REMAPS_2,COLOUR_REMAPS_3"}) {
    cases.push_back(Harness("ColourCorrection.inc", {}, defines, 5,
                            "    gl_FragColor = vec4(ColourCorrect(vec3(vUv, 0.5)), 1.0);\n"));
  }
  // Body shared by both sampler kinds. COORD is a placeholder, replaced below by a two-component
  // coordinate for a plain texture or a three-component one for a texture array.
  const std::string kawase =
      "    vec4 a = KawaseFilter1(sSource, COORD, vec2(0.01), 1.0);\n    vec4 b;\n    vec4 c;\n"
      "    KawaseFilter2(sSource, COORD, vec2(0.01), 1.0, b, c);\n    vec3 t1;\n    vec3 t2;\n    vec3 t3;\n"
      "    vec3 t4;\n    KawaseFilter3(sSource, COORD, vec2(0.01), 1.0, t1, t2, t3, t4);\n"
      "    gl_FragColor = a + b + c + vec4(t1 + t2 + t3 + t4, 1.0);\n";
  {
    std::string body = kawase;
    // Searches from the start each time and ends once no placeholder is left; that holds only
    // while the replacement does not itself contain COORD.
    for (size_t at; (at = body.find("COORD")) != std::string::npos;) body.replace(at, 5, "vUv");
    cases.push_back(Harness("KawaseFilter.inc", {}, "KAWASE_DECLARE", 26, body));
  }
  // The array variant samples a sampler2DArray, which the dialects up to 1.20 lack, so it is left
  // out there. Layer 0 is the third coordinate.
  if (!legacy) {
    std::string body = kawase;
    for (size_t at; (at = body.find("COORD")) != std::string::npos;) body.replace(at, 5, "vec3(vUv, 0.0)");
    cases.push_back(Harness("KawaseFilter.inc", {}, "USE_TEXTURE_ARRAY", 26, body));
  }
  // Folds five functions and one constant into four components, so a single case compiles them
  // all: the third component is the sum of two results and the fourth is scaled by
  // BLUE_SHIFT_SCALE.x.
  cases.push_back(Harness("LuminanceUtils.inc", {}, "", 27,
                          "    gl_FragColor = vec4(CalcAdaptedLumRodsCones(vUv.x, vUv.y, 0.016, 1.0), "
                          "CalculateLuminance(vec3(vUv, 1.0)), CalculateLuminanceHSP(vec3(vUv, 1.0)) + "
                          "AutoExposureKeyGrzegorz(vUv.x), CalcAdaptedLumMS(vUv.x, vUv.y, 0.016, 1.0) * "
                          "BLUE_SHIFT_SCALE.x);\n"));
  // The empty string gives the variant with no define. The body calls textureCubeSRGB with two and
  // with three arguments, so both overloads must compile in either variant.
  for (const char* defines : {"", "SRGBTEXTURES"}) {
    cases.push_back(Harness("TextureCubeUtils.inc", {}, defines, 98,
                            "    gl_FragColor = textureCubeSRGB(sCube, vec3(vUv, 1.0)) + textureCubeSRGB(sCube, "
                            "vec3(vUv, 1.0), 0.5);\n"));
  }
  cases.push_back(Harness("Shared/NoiseUtils.inc", {}, "", 72,
                          "    gl_FragColor = vec4(cnoise(vUv * 8.0), GetInterleavedGradientNoise(gl_FragCoord.xy), "
                          "0.0, 1.0);\n"));
  // COMPRESSED_NORMALS is an effect and not a loose define, so it goes through the mask and not
  // the define list. The element type is spelled out because a nested braced list has no type of
  // its own to deduce.
  for (std::initializer_list<const char*> effects :
       {std::initializer_list<const char*>{}, std::initializer_list<const char*>{"COMPRESSED_NORMALS"}}) {
    cases.push_back(Harness("Shared/TextureCompression.inc", effects, "", 84,
                            "    gl_FragColor = vec4(UnpackNormal(vec4(vUv, 0.5, 1.0), 2.0) + UnpackNormal(vec3(vUv, "
                            "0.5)), 1.0);\n"));
  }
  cases.push_back(Harness("Shared/DepthUtils.inc", {}, "", 53,
                          "    gl_FragColor = vec4(GetViewSpacePos(sDepth, vUv, mat4(1.0)), GetViewSpaceDepth(0.5, "
                          "vec4(1.0, 2.0, 3.0, 0.0)));\n"));
  // The environment sampler and the cube map helpers this file calls are not in its own text;
  // AddHarnessDeclarations puts them in front.
  cases.push_back(Harness("Shared/EnvLightingUtils.inc", {}, "ENV_LIGHTING", 57,
                          "    vec3 c;\n    EvaluateEnvironmentLightingZA7(c, vec3(0.0, 0.0, 1.0), vec3(vUv, 1.0), "
                          "vec4(5.0, 1.0, 0.0, 0.0), 0.0, 0.5);\n    gl_FragColor = vec4(c, 1.0);\n"));
  // The vertex stage that draws the cascade bounds.
  cases.push_back({"ShadowCascadeSelection.vs",
                   [] {
                     // Here the library file is the vertex stage itself, main included, so
                     // Harness, which builds fragments, cannot be used.
                     ShaderSourceStream s(kVertexStage);
                     s << ShaderFileStore::GetSource(49) << "\n";
                     return s.str();
                   },
                   [] {
                     ShaderSourceStream s(kFragmentStage);
                     // vColor must match the vertex file's output in name and type, or the pair
                     // does not link.
                     s << "flat in float vColor;\nvoid main() { gl_FragColor = vec4(vColor); }\n";
                     return s.str();
                   }});
  return cases;
}

// Samplers and uniforms the harness bodies use, declared ahead of the file.
void AddHarnessDeclarations(std::vector<CompileCase>& cases) {
  for (CompileCase& c : cases) {
    // This case has its own fragment text and needs no samplers.
    if (c.name.rfind("ShadowCascadeSelection", 0) == 0) continue;
    // Copies the old function before replacing it. The new lambda calls this copy; calling through
    // the case itself would recurse without end.
    auto fragment = c.fragment;
    const std::string name = c.name;
    c.fragment = [fragment, name] {
      std::string text = fragment();
      std::string declarations;
      if (name.rfind("KawaseFilter", 0) == 0) {
        // The sampler type must agree with the coordinate put in for COORD: vec3 goes with the
        // array, vec2 with the plain texture.
        declarations = name.find("USE_TEXTURE_ARRAY") != std::string::npos ? "uniform sampler2DArray sSource;\n"
                                                                          : "uniform sampler2D sSource;\n";
      }
      if (name.rfind("TextureCubeUtils", 0) == 0) declarations = "uniform samplerCube sCube;\n";
      // The type is a macro that has to be defined by the stream's opening text, since this line
      // ends up ahead of the library file.
      if (name.rfind("Shared/DepthUtils", 0) == 0) declarations = "uniform SAMPLER_2D_AUTO_MULTISAMPLE sDepth;\n";
      if (name.rfind("Shared/EnvLightingUtils", 0) == 0) {
        declarations = "uniform samplerCube uGlobalEnvironmentMap;\n" + TextureCubeSrgbHelpers(false);
      }
      // Inserting at this line, and not at the start of the text, keeps the stream's opening lines
      // and the defines in front. A text without the line is returned unchanged.
      const size_t at = text.find("in vec2 vUv;\n");
      if (at != std::string::npos) text.insert(at, declarations);
      return text;
    };
  }
}

// Reports to the parent through key=value lines on stdout: glsl, missingN, failureN, programs,
// cases, missing and failed. Compiler logs go to stderr, so they cannot be mistaken for fields.
TEST_F(GlTest, GlslLibraryChild) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of the version test";
  ReadyMainContext();
  // Compile errors are the subject here, not faults of the test.
  glDebugMessageCallback(nullptr, nullptr);
  const GpuCapabilities& caps = device->capabilities;
  // True for GLSL 1.10 and 1.20, false from 1.30 on. It drops refraction and the texture array
  // case.
  const bool legacy = caps.glslMajorVersion == 1 && caps.glslMinorVersion <= 20;
  std::printf("glsl=%d.%02d\n", caps.glslMajorVersion, caps.glslMinorVersion);
  int missing = 0;
  for (int32_t file : kLibraryFiles) {
    const char* text = ShaderFileStore::GetSource(file);
    if (text == nullptr || *text == '\0') {
      // The running count is also the index, giving missing0, missing1 and so on. The keys must
      // differ, because the parent keeps the fields in a map.
      std::printf("missing%d=%s\n", missing++, ShaderFileStore::DecodedName(file).c_str());
    }
  }
  // Each effect alone is tried where the child is asked to (the oldest
  // dialect and the driver's own version); everything at once and the bases
  // are tried at every version.
  const bool singles = std::getenv("HLX_GLSL_SINGLES") != nullptr;
  std::vector<CompileCase> cases = RegistryCases(legacy, singles);
  std::vector<CompileCase> harness = HarnessCases(legacy);
  AddHarnessDeclarations(harness);
  // Declarations are added to the harness cases only, before the merge; registry programs come
  // with their own.
  cases.insert(cases.end(), harness.begin(), harness.end());
  // The half-float bone words need the packing functions of GLSL 4.20.
  if (caps.glslMajorVersion > 4 || (caps.glslMajorVersion == 4 && caps.glslMinorVersion >= 20)) {
    const EffectMask skinned = Effects({"SUNLIGHT_DIRECT_LIGHTING", "VIEW_TRANSFORMS", "VERTEX_COLOUR", "ANIMATION_VERTEX"});
    cases.push_back({"kind0:" + DefineList(skinned) + "+USE_BONE_HALF_FLOATS",
                     [skinned] {
                       std::string text = ShaderProgramRegistry::GetVertexSource(0)->BuildSource(skinned, nullptr);
                       // The define goes in after the first line, because a #version directive
                       // must come before everything except comments and blank space.
                       text.insert(text.find('\n') + 1, "#define USE_BONE_HALF_FLOATS\n");
                       return text;
                     },
                     [skinned] { return ShaderProgramRegistry::GetFragmentSource(0)->BuildSource(skinned, nullptr); }});
  }
  int failed = 0;
  ProgramLinkTable programs;
  // One table serves all cases, and the number of distinct programs it reports can be lower than
  // the number of cases.
  for (const CompileCase& c : cases) {
    const ProgramLinkTable::Outcome& outcome = programs.Link(c.name, c.vertex(), c.fragment());
    if (!outcome.linked) {
      // HLX_GLSL_DUMP names a folder that receives the failing texts.
      if (const char* dump = std::getenv("HLX_GLSL_DUMP")) {
        for (const auto& [suffix, text] : {std::pair{".vs", c.vertex()}, std::pair{".fs", c.fragment()}}) {
          // Uses the count before it is raised below, so case3.vs and case3.fs belong to the line
          // failure3. If the file cannot be opened the dump is skipped and the failure is still
          // reported.
          const std::string path = std::string(dump) + "/case" + std::to_string(failed) + suffix;
          if (FILE* out = std::fopen(path.c_str(), "w")) {
            std::fputs(text.c_str(), out);
            std::fclose(out);
          }
        }
      }
      std::printf("failure%d=%s\n", failed++, c.name.c_str());
      std::fprintf(stderr, "%s\n%s\n", c.name.c_str(), outcome.log.c_str());
    }
  }
  std::printf("programs=%zu\n", programs.DistinctCount());
  // The primitive programs, as the app's init builds them.
  ProgramSet set;
  set.Build();
  for (int32_t slot = 0; slot < ProgramSet::kSlotCount; ++slot) {
    // A slot the current capabilities do not support is passed over and not counted as a failure.
    if (!ProgramSet::SlotSupported(slot, caps)) continue;
    ShaderProgram& program = set.Program(slot);
    if (!program.PrepareForUse() || program.State() != ShaderProgram::kLinked) {
      // Goes on with the numbering of the library cases, so no failure key is used twice.
      std::printf("failure%d=%s\n", failed++, ProgramSet::SlotName(slot));
      std::fprintf(stderr, "%s\n%s\n", ProgramSet::SlotName(slot), program.infoLog.c_str());
    }
  }
  // Printed last on purpose: the parent takes a missing "failed" field as a child that ended
  // early. The case count leaves out the primitive programs.
  std::printf("cases=%zu\nmissing=%d\nfailed=%d\n", cases.size(), missing, failed);
  // Stdout to a pipe is buffered in full, so the report is pushed out here and does not wait for
  // the process to end.
  std::fflush(stdout);
}

// The stipple fade's near and far parameters are two floats each, as the
// model batch uploads them: declared as four, each upload failed at every
// draw and the fade read zeros, dividing by zero at the near plane.
TEST_F(GlTest, TheStippleFadesParametersAreDeclaredAsTheModelBatchUploadsThem) {
  ReadyMainContext();
  // The fade is the effect under test; the other two give kind 0 a lighting and transform setup to
  // build with.
  const EffectMask effects = Effects({"SUNLIGHT_DIRECT_LIGHTING", "VIEW_TRANSFORMS", "STIPPLE_CLIP_PLANE_FADE"});
  ShaderProgram program("stipple fade");
  ASSERT_TRUE(program.InitFromSource(ShaderProgramRegistry::GetVertexSource(0)->BuildSource(effects, nullptr),
                                     ShaderProgramRegistry::GetFragmentSource(0)->BuildSource(effects, nullptr),
                                     nullptr, 0, 0));
  ASSERT_EQ(program.State(), ShaderProgram::kLinked) << program.infoLog;
  // Active uniforms are those the linker kept, so the list also shows whether the fade really
  // reads its parameters.
  GLint count = 0;
  glGetProgramiv(program.glName, GL_ACTIVE_UNIFORMS, &count);
  std::map<std::string, GLenum> types;
  for (GLint i = 0; i < count; ++i) {
    char name[128];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program.glName, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    types[std::string(name, static_cast<size_t>(length))] = type;
  }
  // Each call returns and clears one recorded error, so the loop runs until none is left.
  // Otherwise an earlier error would be blamed on the first upload below.
  while (glGetError() != GL_NO_ERROR) {
  }
  for (const char* uniform : {"uStippleTransparencyClipNearParams", "uStippleTransparencyClipFarParams"}) {
    // Stops the test here, because the lookup on the next line would add a zero entry for an
    // absent name and report a misleading type.
    ASSERT_TRUE(types.count(uniform)) << uniform << " is not read by the fade";
    EXPECT_EQ(types[uniform], static_cast<GLenum>(GL_FLOAT_VEC2)) << uniform;
    // A two-float upload to a uniform of another size raises GL_INVALID_OPERATION and leaves the
    // value unchanged, which the error check below catches.
    RenderContext::SetUniform2fByName(program, uniform, 10.0f, 20.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << uniform << "'s upload";
  }
}

TEST(GlslLibrary, EveryFileAndProgramCompilesAtEveryShadingLanguageVersion) {
  // Each entry is the environment of one child. Only the first and the last ask for single
  // effects; the last sets no override and so runs at the driver's own version.
  const char* overrides[] = {
      "HLX_GLSL_SINGLES=1 MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=110",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=120",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=130",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=140",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=150",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=330",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=400",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=430",
      "HLX_GLSL_SINGLES=1",
  };
  // Three children at a time: each compiles its whole table once.
  constexpr size_t kParallel = 3;
  // One result slot per entry, filled by index, so the report keeps the order of the table
  // whichever child ends first.
  std::vector<std::map<std::string, std::string>> results(std::size(overrides));
  // Nine entries run as 0 to 2, 3 to 5 and 6 to 8. A group is collected in full before the next
  // one starts, and std::min bounds the last group if the count stops being a multiple of three.
  for (size_t first = 0; first < std::size(overrides); first += kParallel) {
    std::vector<std::future<std::map<std::string, std::string>>> running;
    for (size_t i = first; i < std::min(first + kParallel, std::size(overrides)); ++i) {
      // The async policy is needed: under the default one a task may be put off until get is
      // called, and the children would run one after another. The environment pointer is captured
      // by value because i moves on.
      running.push_back(std::async(std::launch::async, [environment = overrides[i]] {
        return RunChildTest(environment, kChildVariable, "GlTest.GlslLibraryChild");
      }));
    }
    for (size_t i = 0; i < running.size(); ++i) results[first + i] = running[i].get();
  }
  std::set<std::string> versions;
  for (size_t index = 0; index < std::size(overrides); ++index) {
    const char* environment = overrides[index];
    const auto& fields = results[index];
    // Stops before the at calls below, which throw when a field is absent.
    ASSERT_TRUE(fields.count("failed")) << environment << ": the child reported nothing";
    versions.insert(fields.at("glsl"));
    EXPECT_EQ(fields.at("missing"), "0") << environment;
    EXPECT_EQ(fields.at("failed"), "0") << environment << " (GLSL " << fields.at("glsl") << ")";
    for (const auto& [key, value] : fields) {
      // Turns each numbered line into a failure of its own that names the case or file. The plain
      // "missing" key is the total, already checked above, and "failed" does not begin with
      // "failure".
      if (key.rfind("failure", 0) == 0 || (key.rfind("missing", 0) == 0 && key != "missing")) {
        ADD_FAILURE() << "GLSL " << fields.at("glsl") << ": " << key << " " << value;
      }
    }
  }
  // The eight overrides ask for eight different versions, while the driver's own may repeat one of
  // them, hence at least eight. If overrides were ignored, the children would report the same
  // version and the set would shrink.
  EXPECT_GE(versions.size(), 8u) << "the overrides reached distinct shading-language versions";
}

}  // namespace
}  // namespace hlx::test
