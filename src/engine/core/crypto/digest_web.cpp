// The digests of digest.h for the web build, where there is no OpenSSL: MD5
// and SHA-256 written out (RFC 1321, FIPS 180-4) and HMAC over SHA-256
// (RFC 2104). The run's seeds come from SHA-256, so every answer must equal
// the native one byte for byte.

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/core/crypto/digest.h"

namespace kelvari {
namespace {

// The count must lie in 1..31, because shifting a 32-bit value by 32 is undefined; the callers
// below use 2 to 25.
constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Both digests pad the message to whole 64-byte blocks with its bit length in
// the last eight bytes: little-endian for MD5, big-endian for SHA-256.
template <class Block>
void for_each_block(std::string_view data, bool big_endian_length, Block&& block) {
  // Widened before multiplying: with a 32-bit size_t, a text of 512 MiB would wrap to 0 bits.
  const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  size_t whole = data.size() / 64;
  for (size_t i = 0; i < whole; ++i) block(reinterpret_cast<const unsigned char*>(data.data()) + i * 64);
  unsigned char tail[128] = {};
  const size_t rest = data.size() - whole * 64;
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (rest > 0) std::memcpy(tail, data.data() + whole * 64, rest);
  tail[rest] = 0x80;
  // The 0x80 marker and the eight length bytes must fit behind the rest: 55 left-over bytes make
  // exactly 64, while 56 need a second block. The zeroed tail already supplies the padding between
  // them.
  const size_t tail_size = rest + 1 + 8 <= 64 ? 64 : 128;
  for (int i = 0; i < 8; ++i) {
    const auto byte = static_cast<unsigned char>(bits >> (8 * i));
    // Byte 0 is the lowest. For "abc", 24 bits, the value 0x18 lands in tail[63] for SHA-256 and
    // in tail[56] for MD5.
    tail[big_endian_length ? tail_size - 1 - static_cast<size_t>(i) : tail_size - 8 + static_cast<size_t>(i)] = byte;
  }
  for (size_t off = 0; off < tail_size; off += 64) block(tail + off);
}

std::string md5_bytes(std::string_view data) {
  static constexpr uint32_t K[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static constexpr int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for_each_block(data, false, [&](const unsigned char* p) {
    uint32_t m[16];
    // Words are put together by shifts, so neither the machine's byte order nor the alignment of p
    // matters: bytes 01 02 03 04 read as 0x04030201.
    for (int i = 0; i < 16; ++i)
      m[i] = static_cast<uint32_t>(p[4 * i]) | static_cast<uint32_t>(p[4 * i + 1]) << 8 |
             static_cast<uint32_t>(p[4 * i + 2]) << 16 | static_cast<uint32_t>(p[4 * i + 3]) << 24;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      // Each group of sixteen steps uses every message word once, in its own order: from i = 16
      // on, g runs 1, 6, 11 and so forth.
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      // Taken before the variables move along, since it needs the old values of all four. The sums
      // are meant to wrap at 32 bits, which unsigned arithmetic guarantees.
      const uint32_t next = b + rotl(a + f + K[i] + m[g], S[i]);
      a = d;
      d = c;
      c = b;
      b = next;
    }
    // Adding to the state instead of replacing it chains the blocks, so they must arrive in
    // message order.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  });
  std::string out(16, '\0');
  // Low byte of each word first: i = 5 takes h[1] >> 8.
  for (int i = 0; i < 16; ++i) out[static_cast<size_t>(i)] = static_cast<char>(h[i / 4] >> (8 * (i % 4)));
  return out;
}

std::string sha256_bytes(std::string_view data) {
  static constexpr uint32_t K[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  for_each_block(data, true, [&](const unsigned char* p) {
    uint32_t w[64];
    // Big-endian here, unlike MD5: bytes 01 02 03 04 read as 0x01020304.
    for (int i = 0; i < 16; ++i)
      w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
             static_cast<uint32_t>(p[4 * i + 2]) << 8 | static_cast<uint32_t>(p[4 * i + 3]);
    // Each new word draws on w[i - 2], so the schedule has to be filled in rising order.
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
      // Both sums read the old variables and so come before the shuffle below. Lower-case k is the
      // eighth working variable, upper-case K the table of round constants.
      const uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // Moves from the last variable back to the first, so that each old value is read before it
      // is overwritten; e still sees the old d.
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  });
  std::string out(32, '\0');
  // High byte of each word first: i = 5 takes h[1] >> 16.
  for (int i = 0; i < 32; ++i) out[static_cast<size_t>(i)] = static_cast<char>(h[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

}  // namespace

std::string md5(std::string_view data) { return md5_bytes(data); }

std::string sha256(std::string_view data) { return sha256_bytes(data); }

std::string hmac_sha256(std::string_view key, std::string_view data) {
  constexpr size_t BLOCK = 64;
  // A key longer than a block is replaced by its digest, and either form is then filled up with
  // zeros: 65 bytes become 32 digest bytes and 32 zeros, while a key of exactly 64 is used as it
  // stands.
  std::string block_key = key.size() > BLOCK ? sha256_bytes(key) : std::string(key);
  block_key.resize(BLOCK, '\0');
  std::string inner(BLOCK, '\0');
  std::string outer(BLOCK, '\0');
  for (size_t i = 0; i < BLOCK; ++i) {
    inner[i] = static_cast<char>(block_key[i] ^ 0x36);
    outer[i] = static_cast<char>(block_key[i] ^ 0x5c);
  }
  inner.append(data);
  // The outer text is the 64-byte pad followed by the 32 raw bytes of the inner digest, 96 bytes
  // in all; a hexadecimal digest here would give a different MAC.
  outer += sha256_bytes(inner);
  return sha256_bytes(outer);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Texts of different length are unequal at once; the loop below can then index both with one
  // counter.
  if (a.size() != b.size()) return false;
  // Every byte is looked at, whatever the first difference; volatile keeps
  // the compiler from stopping early.
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i)
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
  // A differing bit, once set in diff, stays set, so zero means that all bytes matched; two empty
  // texts are equal.
  return diff == 0;
}

}  // namespace kelvari
