/*
 * Assembles GLSL text by joining embedded include files with small functions written here for one
 * luminance format. The pieces nest: the averaging shader starts with the output text, which
 * itself contains the unpack text, so one format value decides both how a pass reads its input and
 * how it writes its result. The functions keep no state, and each call builds a new string.
 */
#include "render/shaders/LuminanceShaderSources.h"

#include <iterator>
#include <sstream>

#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx {
namespace {

// The position in this array is the operator number, so reordering the lines changes which
// operator a number selects.
constexpr const char* kOperatorDefines[] = {"#define REINHARD_ADVANCED_RGB\n", "#define REINHARD_ADVANCED_LUM\n",
                                            "#define FILMIC_HEJL_DAWSON\n", "#define FILMIC_UNCHARTED2\n",
                                            "#define FILMIC_HABLE\n"};

}  // namespace

std::string GetToneMapOperatorSource(int32_t toneMapOperator) {
  std::string text;
  // An unknown operator still gets the include file, only without a define in front. The define
  // has to come first because the preprocessor reads the text from top to bottom.
  if (toneMapOperator >= 0 && toneMapOperator < static_cast<int32_t>(std::size(kOperatorDefines))) {
    text = kOperatorDefines[toneMapOperator];
  }
  text += ShaderFileStore::GetSource(kShaderFileToneMapOperatorsInc);
  text += "\n";
  return text;
}

std::string GetLuminanceUnpackSource(int32_t format) {
  std::string text = ShaderFileStore::GetSource(kShaderFilePackUtilsInc);
  text += "\n";
  text += ShaderFileStore::GetSource(kShaderFileUnpackUtilsInc);
  text += "\n";
  if (format == kLuminanceFormatFloat) {
    text +=
        "float UnpackLuminanceLogFloat(vec4 valueToUnpack)\n{\n    return valueToUnpack.r;\n}\n"
        "float UnpackLuminanceExpFloat(vec4 valueToUnpack)\n{\n    return valueToUnpack.r;\n}\n";
  } else if (format == kLuminanceFormatPackedRgba) {
    // Undoes the scaling of the packed output: a log value of 4 is stored as 4 * 0.03125 + 0.5 =
    // 0.625 and read back as (0.625 - 0.5) * 32 = 4. The exp variant is stored without scaling, so
    // the two must not be mixed.
    text +=
        "float UnpackLuminanceLogFloat(vec4 valueToUnpack)\n{\n"
        "    return (UnpackRGBAToFloat(valueToUnpack) - 0.5) * 32.0;\n}\n"
        "float UnpackLuminanceExpFloat(vec4 valueToUnpack)\n{\n    return UnpackRGBAToFloat(valueToUnpack);\n}\n";
  }
  return text;
}

std::string GetLuminanceOutputSource(int32_t format) {
  std::string text = ShaderFileStore::GetSource(kShaderFileLuminanceUtilsInc);
  text += "\n";
  text += GetLuminanceUnpackSource(format);
  if (format == kLuminanceFormatFloat) {
    text +=
        "void OutputLuminanceLogFloat(float valueToOutput)\n{\n    gl_FragColor.r = valueToOutput;\n}\n"
        "void OutputLuminanceExpFloat(float valueToOutput)\n{\n    gl_FragColor.r = valueToOutput;\n}\n";
  } else if (format == kLuminanceFormatPackedRgba) {
    // The scale goes through the stream's float formatting like every
    // generated constant.
    std::ostringstream scale;
    // This factor is 1/32 and must stay the inverse of the 32.0 in the unpack function.
    scale << 0.03125f;
    text += "void OutputLuminanceLogFloat(float valueToOutput)\n{\n    gl_FragColor = PackFloatToRGBA(valueToOutput * " +
            scale.str() +
            " + 0.5);\n}\n"
            "void OutputLuminanceExpFloat(float valueToOutput)\n{\n    gl_FragColor = PackFloatToRGBA(valueToOutput);\n}\n";
  }
  return text;
}

std::string BuildAverageLuminanceSource(int32_t format, bool exponent) {
  ShaderSourceStream s(kFragmentStage);
  s << GetLuminanceOutputSource(format);
  s << "uniform vec4 uSampleOffsets4x4[8];\nin vec2 vTexCoord;\nuniform sampler2D sLogLumTex;\n"
       "void main()\n{\n    float avgLuminance = 0.0;\n";
  // Each vec4 carries two offsets, xy and zw, so eight uniforms give 16 samples.
  for (int32_t i = 0; i < 8; ++i) {
    for (const char* half : {"xy", "zw"}) {
      s << "    avgLuminance += UnpackLuminanceLogFloat(texture2DLodCompat(sLogLumTex, vTexCoord + uSampleOffsets4x4["
        << i << "]." << half << ", 0.0));\n";
    }
  }
  // 0.0625 is 1/16, one share for each sample taken above.
  s << "    avgLuminance *= 0.0625;\n";
  // The average is taken over logarithms, so its exp is the geometric mean of the luminance, which
  // a few very bright texels raise less than they would a plain mean.
  s << (exponent ? "   OutputLuminanceExpFloat(exp(avgLuminance));\n" : "   OutputLuminanceLogFloat(avgLuminance);\n");
  s << "}\n";
  return s.str();
}

}  // namespace hlx
