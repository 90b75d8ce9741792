// CRC-32 values as elements of the field of 2^32 elements that zlib's CRC polynomial (which is
// irreducible) makes: the arithmetic of the repairs that find a change from the CRC-32 alone.
// A CRC here has no initial or final terms: the difference of two CRC-32 values of data of one
// length is the CRC of the data's XOR.
#pragma once

#include <zlib.h>

#include <cstdint>

namespace velmora::crc_field {

// zlib's CRC-32 polynomial, reflected: bit 31 stands for x^0, bit 0 for x^31.
inline constexpr uint32_t kPolynomial = 0xEDB88320u;
inline constexpr uint32_t kOne = 1u << 31;  // x^0

inline uint32_t TimesX(uint32_t c) {
  return (c & 1u) != 0 ? (c >> 1) ^ kPolynomial : c >> 1;
}

inline uint32_t Multiply(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t m = kOne; m != 0; m >>= 1) {
    if ((a & m) != 0) product ^= b;
    b = TimesX(b);
  }
  return product;
}

inline uint32_t Power(uint32_t a, uint64_t n) {
  uint32_t result = kOne;
  while (n != 0) {
    if ((n & 1u) != 0) result = Multiply(result, a);
    a = Multiply(a, a);
    n >>= 1;
  }
  return result;
}

// a^(2^32 - 2) is the inverse of a.
inline uint32_t Inverse(uint32_t a) {
  return Power(a, (uint64_t{1} << 32) - 2);
}

// c * x^8 with zlib's table: one zero byte appended.
inline uint32_t TimesX8(const z_crc_t* table, uint32_t c) {
  return (c >> 8) ^ static_cast<uint32_t>(table[c & 0xFF]);
}

// The CRC-32 change of XORing byte e into data at a position of factor f is
// f * crc(e) = f * x^(39 - j) summed over the bits j of e: basis[7 - j].
inline void Basis(const z_crc_t* table, uint32_t f, uint32_t* basis) {
  uint32_t h = TimesX8(table, TimesX8(table, TimesX8(table, TimesX8(table, f))));  // f * x^32
  for (int k = 0; k < 8; ++k, h = TimesX(h)) basis[k] = h;
}

}  // namespace velmora::crc_field
