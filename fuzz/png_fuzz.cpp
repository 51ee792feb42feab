// Feeds arbitrary bytes to the PNG decoder: it must answer true with a
// consistent image or false with an empty one, and never read out of bounds.
#include <cstdint>
#include <cstdlib>

#include "core/diag/DiagnosticSink.h"
#include "core/image/Image.h"
#include "core/image/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libpng's complaints about each rejected input go to the silent
  // application sink, as in the client, instead of flooding the fuzzer's log.
  static hlx::ApplicationDiagnosticSink quiet;
  static const bool pushed = (hlx::PushDiagnosticSink(quiet), true);
  (void)pushed;
  hlx::Image image;
  uint64_t consumed = 0;
  if (hlx::DecodePng(image, data, size, consumed)) {
    if (consumed > size || image.Width() <= 0 || image.Height() <= 0 || image.IsEmpty()) {
      std::abort();
    }
    // Touch the last pixel so a short allocation shows up under the sanitizer.
    volatile uint8_t last = image.Pixels()[image.ByteSize() - 1];
    (void)last;
  } else if (!image.IsEmpty() || image.Width() != 0 || consumed != 0) {
    std::abort();
  }
  return 0;
}
