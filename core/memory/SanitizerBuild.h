// HLX_ASAN: 1 in a build with AddressSanitizer, else 0, whichever compiler
// built it (GCC defines __SANITIZE_ADDRESS__; Clang answers __has_feature).
// Code that must step aside for the sanitizer's own allocator and leak check
// tests this one name.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HLX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HLX_ASAN 1
#endif
#endif
#ifndef HLX_ASAN
#define HLX_ASAN 0
#endif
