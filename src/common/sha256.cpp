/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, of a buffer in memory, of a file named
 * by path, or of an open descriptor read in blocks. Each entry point makes a fresh context with
 * new_sha256_context, feeds it with EVP_DigestUpdate and ends with finish_hex. The path form opens
 * the file once and hands that descriptor to sha256_fd_hex.
 */
#include "common/sha256.h"

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "common/ascii_case.h"
#include "common/fd_io.h"
#include "common/io_error.h"
#include "common/regular_file.h"

namespace tovimera {
namespace {

// 1 << 20 is 1048576 bytes, the buffer that sha256_fd_hex allocates once per call and reuses for
// every read.
constexpr size_t kReadBlock = 1 << 20;

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

DigestContext new_sha256_context() {
  DigestContext context(EVP_MD_CTX_new());
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  return context;
}

// Each digest byte gives two digits, high nibble first: 0xAB gives "ab", so SHA-256's 32 bytes
// give 64 digits.
std::string finish_hex(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  DigestContext context = new_sha256_context();
  EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
  return finish_hex(context.get());
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  // Checked and read through one descriptor: a FIFO or device swapped in
  // after a caller's own check is refused, never waited on or read forever.
  Result<UniqueFd> fd = open_regular_file(path);
  if (!fd) return std::move(fd).take_error();
  return sha256_fd_hex(fd->get());
}

Result<std::string> sha256_fd_hex(int fd) {
  DigestContext context = new_sha256_context();
  std::vector<char> block(kReadBlock);
  // A failed read ends the digest with that read's error; the context is freed by its owner either
  // way.
  Status read = read_each_block(fd, block, [&](std::string_view data) {
    EVP_DigestUpdate(context.get(), data.data(), data.size());
    return ok_status();
  });
  if (!read) return std::move(read).take_error();
  return finish_hex(context.get());
}

// Letter case is ignored, so a digest written "AB12..." matches one computed as "ab12...".
bool sha256_equal(std::string_view a, std::string_view b) {
  return equals_ignoring_ascii_case(a, b);
}

bool is_sha256_text(std::string_view text) {
  return text.size() == 64 &&
         text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

}  // namespace tovimera
