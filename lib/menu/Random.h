// Pseudo-random numbers from the 48-bit linear congruential generator of
// POSIX's drand48 family: seed := (seed * 0x5DEECE66D + 11) mod 2^48, the
// draws taken from the high bits of the seed. The same seed always gives
// the same sequence. Not for secrets.
//
// One generator is used by one thread at a time; no locking.
#pragma once

#include <cstdint>

#include "lib/lang/Object.h"

namespace classlib {

class Random : public Object {
 public:
  // Seeded with Sys::currentTimeMillis() taken as a signed 32-bit value.
  Random();
  ~Random() override;

  // Restarts the sequence: seed := (seed XOR 0x5DEECE66D) mod 2^48; a
  // Gaussian value kept back is dropped.
  void setSeed(int64_t seed);
  // Advances the generator and returns its top `bits` bits (1..32) as a
  // signed 32-bit value.
  int next(int bits);
  // Uniform in 0 .. n - 1; IllegalArgumentException "Random::nextInt" for
  // n < 1.
  int nextInt(int n);
  // Uniform in [0, 1), from 53 random bits.
  double nextDouble();
  // Normally distributed, mean 0 and deviation 1 (polar method: each pair
  // computed gives two results).
  double nextGaussian();

 private:
  uint64_t seed_ = 0;
  double nextNextGaussian_ = 0;
  bool haveNextNextGaussian_ = false;
};

}  // namespace classlib
