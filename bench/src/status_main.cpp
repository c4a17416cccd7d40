// get_status with five prepared bundles of 64 MiB each, through the invoke
// tool's in-process path (the real command handler over the state the
// program builds), 100 calls, each a full bundle rescan: the orchestrator's
// clock moves on 2 s and one tick between calls, just past the rescan window.
// Prints the spread of the call times and, last, "status ratio R" (median /
// the page's 180 ms slow-UI threshold). Run it through bench/status, which
// gives it a throw-away home.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_table.h"
#include "common/env.h"
#include "common/json_record.h"
#include "common/sha256.h"
#include "market/app_catalogue.h"
#include "market/controlled_mirror.h"
#include "market/offline_bundle.h"
#include "orchestrator/orchestrator.h"
#include "tools/invoke/invoke_session.h"
#include "tools/invoke/loopback_guard.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kBundleSize = 64u * 1024 * 1024;
constexpr int kCalls = 100;
constexpr double kSlowUiMilliseconds = 180.0;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_status: %s\n", what.c_str());
  std::exit(1);
}

// One bundle as the market prepares it: the manifest entry that names it and
// the file at <install folder>/<version>/<file name>.
struct PreparedBundle {
  std::string app_id;
  std::string cache_folder;
  std::string version;
  std::string file_key;  // "installer", "executable" or "archive"
  std::string file_name;
};

const std::vector<PreparedBundle> kBundles = {
    {"codex", "codex-bundle", "official-msstore-9PLM9XGG6VKS", "installer",
     "codex-official-installer.msixbundle"},
    {"openclaw", "openclaw-bundle", "2.4.0", "installer", "openclaw-setup-2.4.0.exe"},
    {"claude_code", "claude-code-bundle", "1.0.44", "executable", "claude-1.0.44.exe"},
    {"hermes_agent", "hermes-agent-bundle", "0.9.1", "archive", "hermes-agent-offline-0.9.1.zip"},
    {"dravik", "dravik-bundle", "0.3.3", "installer", "Dravik-Setup-0.3.3.exe"},
};

// Cheap pseudo-random bytes, different per bundle, so no two files share
// content and nothing compresses them.
std::string payload(uint64_t seed) {
  std::string bytes(kBundleSize, '\0');
  uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
  for (size_t at = 0; at < bytes.size(); at += sizeof state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(bytes.data() + at, &state, sizeof state);
  }
  return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    fail("cannot write " + path.string());
  }
}

// Writes the five bundles where the market finds them prepared, and the
// offline manifest that names them with their digests and mirror URLs.
void prepare_bundles() {
  const std::optional<std::string> manifest_dir = tovimera::raw_env("TOVIMERA_OFFLINE_BUNDLES_DIR");
  if (!manifest_dir) fail("TOVIMERA_OFFLINE_BUNDLES_DIR is not set (run bench/status)");
  tovimera::Json manifest = tovimera::Json::object();
  uint64_t seed = 1;
  for (const PreparedBundle& bundle : kBundles) {
    const std::string bytes = payload(seed++);
    write_file(tovimera::bundle_cache_dir(bundle.cache_folder) / bundle.version / bundle.file_name,
               bytes);
    tovimera::Json entry = tovimera::Json::object();
    entry[bundle.file_key] = bundle.file_name;
    entry["sha256"] = tovimera::sha256_hex(bytes);
    entry["url"] = tovimera::controlled_mirror_base_url() + "/" + bundle.file_name;
    manifest[bundle.app_id] = {{"version", bundle.version}, {"x64", entry}, {"arm64", entry}};
  }
  write_file(fs::path(*manifest_dir) / tovimera::kOfflineManifestFileName, manifest.dump(2));
}

// The status must show every bundle prepared and verified, else the calls
// timed would not be the ones meant.
void check_all_verified(const std::string& answer_lines) {
  // Events come first; the answer is the last line.
  const std::string answer_line =
      answer_lines.substr(answer_lines.rfind('\n', answer_lines.size() - 2) + 1);
  const tovimera::Json answer = tovimera::Json::parse(answer_line);
  if (!answer.value("ok", false)) fail("get_status failed: " + answer_line);
  const tovimera::Json& status = answer["value"];
  std::vector<tovimera::Json> bundles = {status["codex_bundle"], status["openclaw_bundle"]};
  for (const tovimera::Json& market : status["market_bundles"]) bundles.push_back(market);
  size_t verified = 0;
  for (const tovimera::Json& bundle : bundles) {
    if (bundle.is_object() && bundle.value("prepared", false) && bundle.value("verified", false)) {
      ++verified;
    }
  }
  if (verified != kBundles.size()) fail("not every bundle is prepared and verified: " + answer_line);
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

// The calls run on this thread: the handler answers synchronously.
double thread_cpu_milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main() {
  tovimera::invoke::reach_only_loopback();
  prepare_bundles();
  // The digest cache keeps a digest only once the file's change time lies
  // its settle time in the past; prepared bundles are older than that.
  std::this_thread::sleep_for(tovimera::BundleDigestCache::kDefaultSettle +
                              std::chrono::milliseconds(100));

  // The orchestrator's wall clock, moved on by the benchmark alone.
  auto now = std::make_shared<tovimera::WallTime>(tovimera::system_wall_time());
  tovimera::OrchestratorParts parts = tovimera::default_orchestrator_parts();
  parts.clock = [now] { return *now; };
  tovimera::invoke::InvokeApp app(std::unique_ptr<tovimera::AppState>(new tovimera::AppState{
      tovimera::Orchestrator(std::move(parts)), tovimera::MarketManager(),
      tovimera::EnterprisePortal()}));

  const auto call = [&app] {
    std::istringstream request("{\"cmd\":\"get_status\"}\n");
    std::ostringstream answer;
    std::ostringstream diagnostics;
    const int exit_code = tovimera::invoke::run_invoke_session(
        request, answer, diagnostics, app, tovimera::invoke_handler, {});
    if (exit_code != 0) fail("get_status answered: " + answer.str() + diagnostics.str());
    return answer.str();
  };

  // The first scan hashes every bundle once; the digest cache spares the rest.
  const auto first_start = Clock::now();
  check_all_verified(call());
  const double first_milliseconds =
      std::chrono::duration<double, std::milli>(Clock::now() - first_start).count();
  std::vector<double> milliseconds;
  std::vector<double> cpu_milliseconds;
  for (int i = 0; i < kCalls; ++i) {
    *now += tovimera::kBundleRescanInterval + tovimera::WallTicks(1);
    const double cpu_start = thread_cpu_milliseconds();
    const auto start = Clock::now();
    const std::string answer = call();
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    cpu_milliseconds.push_back(thread_cpu_milliseconds() - cpu_start);
    if (i == 0) check_all_verified(answer);
  }

  const double median = percentile(milliseconds, 0.5);
  std::printf("first call (hashes %zu bundles) %.1f ms\n", kBundles.size(), first_milliseconds);
  std::printf("%d calls: min %.3f ms, median %.3f ms, p90 %.3f ms, max %.3f ms\n", kCalls,
              percentile(milliseconds, 0.0), median, percentile(milliseconds, 0.9),
              percentile(milliseconds, 1.0));
  // On a busy machine the wall time waits for a processor; the processor
  // time is the call's own work.
  std::printf("median processor time %.3f ms\n", percentile(cpu_milliseconds, 0.5));
  std::printf("status ratio %.4f\n", median / kSlowUiMilliseconds);
  std::fflush(stdout);
  // Leaves as the program does: nothing waits on a market worker.
  std::_Exit(0);
}
