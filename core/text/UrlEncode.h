// UrlEncodeCp1252 (also known as FormEncode): percent-encoding of UTF-8 text
// for form bodies and query strings, one game-charset byte per code point.
// Stateless and reentrant.
#pragma once

#include "core/text/String.h"

namespace hlx {

// Letters A-Z and a-z, digits, "*", "-", "." and "_" are copied; a space
// becomes "+"; every other code point becomes "%" and two upper-case hex
// digits of its Windows-1252 byte ("?" for code points the set lacks).
HeapString UrlEncodeCp1252(const StringBase& text);

// The error report's name for the same encoding.
inline HeapString FormEncode(const StringBase& text) { return UrlEncodeCp1252(text); }

}  // namespace hlx
