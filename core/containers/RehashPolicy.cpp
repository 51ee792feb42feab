/*
 * Picks bucket counts by binary search in a sorted prime table and decides when a hash table must
 * grow. GetBucketCount and GetRehashRequired also store the element count up to which the chosen
 * buckets suffice in nextResize, so later insertions below it return after one comparison.
 * GetPrevBucketCount and NextTablePrime change no state.
 */
#include "core/containers/RehashPolicy.h"

#include <algorithm>
#include <cmath>

namespace hlx {

// Must stay ascending: both binary searches depend on it.
const uint32_t kPrimeTable[kPrimeCount + 1] = {
    2u, 3u, 5u, 7u, 11u, 13u, 17u, 19u,
    23u, 29u, 31u, 37u, 41u, 43u, 47u, 53u,
    59u, 61u, 67u, 71u, 73u, 79u, 83u, 89u,
    97u, 103u, 109u, 113u, 127u, 137u, 139u, 149u,
    157u, 167u, 179u, 193u, 199u, 211u, 227u, 241u,
    257u, 277u, 293u, 313u, 337u, 359u, 383u, 409u,
    439u, 467u, 503u, 541u, 577u, 619u, 661u, 709u,
    761u, 823u, 887u, 953u, 1031u, 1109u, 1201u, 1291u,
    1399u, 1499u, 1619u, 1747u, 1879u, 2029u, 2179u, 2357u,
    2543u, 2749u, 2971u, 3217u, 3469u, 3761u, 4057u, 4391u,
    4733u, 5119u, 5531u, 5987u, 6469u, 6991u, 7559u, 8171u,
    8831u, 9547u, 10313u, 11149u, 12049u, 13033u, 14081u, 15217u,
    16447u, 17783u, 19213u, 20771u, 22447u, 24281u, 26267u, 28411u,
    30757u, 33247u, 35983u, 38923u, 42101u, 45557u, 49297u, 53323u,
    57689u, 62417u, 67523u, 73043u, 79031u, 85487u, 92489u, 100057u,
    108247u, 117109u, 126691u, 137077u, 148279u, 160423u, 173549u, 187763u,
    203117u, 219749u, 237737u, 257189u, 278261u, 301027u, 325667u, 352327u,
    381167u, 412343u, 446111u, 482621u, 522127u, 564871u, 611101u, 661117u,
    715229u, 773777u, 837107u, 905621u, 979747u, 1059941u, 1146703u, 1240559u,
    1342109u, 1451959u, 1570781u, 1699381u, 1838461u, 1988941u, 2151767u, 2327869u,
    2518421u, 2724551u, 2947547u, 3188807u, 3449821u, 3732191u, 4037681u, 4368163u,
    4725691u, 5112511u, 5530963u, 5983693u, 6473461u, 7003313u, 7576531u, 8196689u,
    8867597u, 9593431u, 10378657u, 11228167u, 12147203u, 13141481u, 14217107u, 15380791u,
    16639717u, 18001693u, 19475179u, 21069229u, 22793777u, 24659461u, 26677877u, 28861489u,
    31223827u, 33779533u, 36544433u, 39535651u, 42771671u, 46272599u, 50060047u, 54157541u,
    58590377u, 63386093u, 68574301u, 74187173u, 80259461u, 86828801u, 93935857u, 101624587u,
    109942687u, 118941611u, 128677127u, 139209517u, 150603967u, 162931049u, 176267173u, 190694843u,
    206303429u, 223189607u, 241457921u, 261221551u, 282602819u, 305734181u, 330758867u, 357831857u,
    387120817u, 418807097u, 453086927u, 490172593u, 530293783u, 573698963u, 620656879u, 671458369u,
    726418001u, 785876137u, 850200971u, 919790909u, 995076881u, 1076525041u, 1164639841u, 1259966947u,
    1363096697u, 1474667681u, 1595370941u, 1725953893u, 1867225183u, 2020059703u, 2185403911u, 2364281723u,
    2557800887u, 2767159799u, 2993761039u, 3238918481u, 3504151727u, 3791104843u, 4101556399u, 4294967291u,
    4294967291u,  // stop value
};

namespace {

uint32_t CeilToU32(double value) {
  double c = std::ceil(value);
  // Saturates because converting an out-of-range double to uint32_t is undefined. The largest
  // prime as a float rounds up to 4294967296, so with a load factor of 1 it ends here.
  return c >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(c);
}

// Smallest prime not below a real-valued bound.
uint64_t PrimeNotBelow(double bound) {
  double c = std::ceil(bound);
  if (c <= 2.0) return kPrimeTable[0];
  // Bounds past the table are answered before the cast to an integer, which could not hold a huge
  // double.
  if (c >= static_cast<double>(kPrimeTable[kPrimeCount - 1])) return kPrimeTable[kPrimeCount - 1];
  return NextTablePrime(static_cast<uint64_t>(c));
}

}  // namespace

uint64_t NextTablePrime(uint64_t n) {
  const uint32_t* last = kPrimeTable + kPrimeCount - 1;
  // Also keeps the narrowing cast below lossless.
  if (n >= *last) return *last;
  // The last prime is outside the searched range but is still the result when every earlier one is
  // smaller than n. For n = 14 this gives 17.
  return *std::lower_bound(kPrimeTable, last, static_cast<uint32_t>(n));
}

uint64_t RehashPolicy::GetBucketCount(uint64_t n) {
  uint64_t prime = NextTablePrime(n);
  nextResize = CeilToU32(static_cast<double>(static_cast<float>(prime) * maxLoadFactor));
  return prime;
}

uint64_t RehashPolicy::GetPrevBucketCount(uint64_t n) {
  // Without this, the search would answer the table's start and the step back would read before
  // it.
  if (n < 2) return 1;
  const uint32_t* end = kPrimeTable + kPrimeCount;
  // Finds the first prime above n, so the one before it is the answer: 131 finds 137 and gives
  // 127.
  const uint32_t* above = std::upper_bound(kPrimeTable, end, n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n));
  return *(above - 1);
}

RehashPolicy::Decision RehashPolicy::GetRehashRequired(uint64_t bucketCount, uint64_t elementCount, uint64_t added) {
  const uint64_t total = elementCount + added;
  if (total <= nextResize) return {false, bucketCount};
  // The empty table's single bucket counts as zero, so its first insertion grows it: with the
  // default factors, 1 element gives 2 buckets, and the third element gives 5.
  const float b = bucketCount == 1 ? 0.0f : static_cast<float>(bucketCount);
  const float m = static_cast<float>(total) / maxLoadFactor;
  if (m > b) {
    const float grown = b * growthFactor;
    // The larger bound wins, so a bulk insertion grows once: adding 100 elements to 2 empty
    // buckets asks for max(4, 100) and gets 103.
    const uint64_t count = PrimeNotBelow(std::max(grown, m));
    nextResize = CeilToU32(static_cast<double>(static_cast<float>(count) * maxLoadFactor));
    return {true, count};
  }
  // The threshold was lower than these buckets allow, as with a fresh policy's 0; raising it
  // spares later insertions the division.
  nextResize = CeilToU32(static_cast<double>(b * maxLoadFactor));
  return {false, bucketCount};
}

}  // namespace hlx
