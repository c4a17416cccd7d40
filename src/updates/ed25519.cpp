#include "updates/ed25519.h"

#include <openssl/bn.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <memory>

namespace tovimera {
namespace {

constexpr std::string_view kSignatureErrorPrefix = "signature error: ";

Error signature_error(std::string_view cause) {
  return Error{std::string(kSignatureErrorPrefix) + std::string(cause)};
}

struct BignumFree {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
struct BignumContextFree {
  void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;
using BignumContext = std::unique_ptr<BN_CTX, BignumContextFree>;

Bignum bignum_from_decimal(const char* decimal) {
  BIGNUM* n = nullptr;
  BN_dec2bn(&n, decimal);
  return Bignum(n);
}

// True when the 32 bytes encode a point of the curve -x^2 + y^2 = 1 + d x^2 y^2:
// y is the low 255 bits (taken modulo p, as the reference decoder does) and
// x^2 = (y^2 - 1) / (d y^2 + 1) must have a square root. The sign bit picks
// one of the two roots and never makes the encoding invalid.
bool decodes_to_curve_point(const unsigned char* encoded) {
  // p = 2^255 - 19 and d = -121665 / 121666 mod p.
  static const Bignum p = bignum_from_decimal(
      "57896044618658097711785492504343953926634992332820282019728792003956564819949");
  static const Bignum d = bignum_from_decimal(
      "37095705934669439343138083508754565189542113879843219016388785533085940283555");
  std::array<unsigned char, 32> y_bytes{};
  std::copy(encoded, encoded + 32, y_bytes.begin());
  y_bytes[31] &= 0x7F;

  BignumContext context(BN_CTX_new());
  Bignum y(BN_lebin2bn(y_bytes.data(), static_cast<int>(y_bytes.size()), nullptr));
  Bignum y2(BN_new()), u(BN_new()), v(BN_new()), ratio(BN_new()), exponent(BN_new()),
      euler(BN_new());
  BN_mod_sqr(y2.get(), y.get(), p.get(), context.get());
  BN_mod_sub(u.get(), y2.get(), BN_value_one(), p.get(), context.get());
  BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), context.get());
  BN_mod_add(v.get(), v.get(), BN_value_one(), p.get(), context.get());
  // v is never zero: -1/d is not a square modulo p.
  BN_mod_inverse(v.get(), v.get(), p.get(), context.get());
  BN_mod_mul(ratio.get(), u.get(), v.get(), p.get(), context.get());
  if (BN_is_zero(ratio.get())) return true;
  // Euler's criterion: ratio^((p-1)/2) is 1 exactly for squares.
  BN_sub(exponent.get(), p.get(), BN_value_one());
  BN_rshift1(exponent.get(), exponent.get());
  BN_mod_exp(euler.get(), ratio.get(), exponent.get(), p.get(), context.get());
  return BN_is_one(euler.get());
}

// S (the signature's second half, little-endian) must be below the group
// order L = 2^252 + 27742317777372353535851937790883648493.
bool is_canonical_scalar(const unsigned char* s) {
  static constexpr std::array<unsigned char, 32> kGroupOrder = {
      0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
      0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
  for (size_t i = kGroupOrder.size(); i-- > 0;) {
    if (s[i] != kGroupOrder[i]) return s[i] < kGroupOrder[i];
  }
  return false;
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Status check_ed25519_public_key(std::string_view public_key) {
  if (public_key.size() != kEd25519PublicKeyBytes || !decodes_to_curve_point(bytes_of(public_key))) {
    return signature_error("Cannot decompress Edwards point");
  }
  return ok_status();
}

Status verify_ed25519(std::string_view public_key, std::string_view message,
                      std::string_view signature) {
  if (Status key = check_ed25519_public_key(public_key); !key.ok()) return key;
  if (signature.size() != kEd25519SignatureBytes) {
    return signature_error("Verification equation was not satisfied");
  }
  if (!is_canonical_scalar(bytes_of(signature) + 32)) {
    return signature_error("Cannot use scalar with high-bit set");
  }
  if (!sodium_ready() ||
      crypto_sign_verify_detached(bytes_of(signature), bytes_of(message), message.size(),
                                  bytes_of(public_key)) != 0) {
    return signature_error("Verification equation was not satisfied");
  }
  return ok_status();
}

}  // namespace tovimera
