// Scans one Codex home with scan_codex_home, as the benchmark's subject, and
// prints the counts so the work cannot be skipped.
#include <cstdio>

#include "codex/codex_history.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const tovimera::CodexHistoryStatus status = tovimera::scan_codex_home(argv[1]);
  std::printf("%llu files, %llu bytes, %zu errors\n",
              static_cast<unsigned long long>(status.total_jsonl_files),
              static_cast<unsigned long long>(status.total_bytes), status.errors.size());
  return 0;
}
