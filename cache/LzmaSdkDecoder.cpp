// The LZMA SDK's decoder (Debian lzma-dev ships it as source) built into the
// cache library; CacheContainer.cpp is its only user.
extern "C" {
#include <lzma/LzmaDec.c>
}
