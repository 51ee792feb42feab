#include "core/text/UrlEncode.h"

#include "core/text/TextEncoding.h"
#include "core/text/CharacterEncoding.h"

namespace hlx {

HeapString UrlEncodeCp1252(const StringBase& text) {
  HeapString out;
  uint64_t position = 0;
  while (position < text.Length()) {
    const uint32_t c = DecodeUtf8Char(text.Data(), position, text.Length());
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                       c == '-' || c == '.' || c == '_';
    if (plain) {
      out.PushBack(static_cast<char>(c));
    } else if (c == ' ') {
      out.PushBack('+');
    } else {
      out.PushBack('%');
      // Code points beyond 16 bits have no game character; truncating them
      // would turn, say, U+10041 into "A".
      AppendHex(out, CodePointToGameChar(static_cast<uint16_t>(c > 0xFFFF ? '?' : c)));
    }
  }
  return out;
}

}  // namespace hlx
