// Prints the SHA-256 of one file, as the benchmark's subject.
#include <cstdio>

#include "common/sha256.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tovimera::Result<std::string> digest = tovimera::sha256_file_hex(argv[1]);
  if (!digest) {
    std::fprintf(stderr, "%s\n", digest.error().c_str());
    return 1;
  }
  std::printf("%s\n", digest->c_str());
  return 0;
}
