// RehashPolicy and the prime table of the hash tables.
//
// Bucket counts are 1 (the empty table) or primes from one table of 256
// ascending primes from 2 to 4294967291. The policy decides when a table
// grows: above `max load factor` elements per bucket, by `growth factor`.
// A policy is a plain value stored in its table.
#pragma once

#include <cstdint>

namespace hlx {

inline constexpr int kPrimeCount = 256;
// 256 ascending primes, then 4294967291 again as a stop value.
extern const uint32_t kPrimeTable[kPrimeCount + 1];

struct RehashPolicy {
  float maxLoadFactor = 1.0f;  // elements per bucket that trigger growth
  float growthFactor = 2.0f;   // applied to the bucket count when growing
  uint32_t nextResize = 0;     // element count above which an insertion checks for growth

  struct Decision {
    bool rehash;
    uint64_t bucketCount;
  };

  // The smallest table prime not below n (4294967291 beyond the table);
  // sets nextResize to ceil(prime x max load factor).
  uint64_t GetBucketCount(uint64_t n);
  // The largest table prime not above n; 1 (the empty table) below 2.
  static uint64_t GetPrevBucketCount(uint64_t n);
  // Whether adding `added` elements to a table of `bucketCount` buckets and
  // `elementCount` elements needs growth, and to how many buckets.
  Decision GetRehashRequired(uint64_t bucketCount, uint64_t elementCount, uint64_t added);
};

// The smallest table prime not below n, with no side effect.
uint64_t NextTablePrime(uint64_t n);

}  // namespace hlx
