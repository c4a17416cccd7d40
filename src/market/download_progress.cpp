/*
 * Builds the status record that a market task shows after each read of a download. It holds a
 * percentage capped at 90 and the written and total sizes as readable text.
 */
#include "market/download_progress.h"

#include <limits>

#include "common/decimal_text.h"
#include "market/market_task_apps.h"

namespace tovimera {
namespace {

constexpr uint64_t kKibibyte = 1024;
constexpr uint64_t kMebibyte = 1024 * 1024;

std::string one_decimal(double value, std::string_view unit) {
  return fixed_decimal_text(value, 1) + " " + std::string(unit);
}

}  // namespace

uint8_t download_progress_percent(uint64_t written, std::optional<uint64_t> total) {
  if (!total || *total == 0) return 8;
  uint64_t scaled = std::numeric_limits<uint64_t>::max();
  // The product is computed only when it cannot overflow. For example, 50 MiB of 100 MiB gives 45,
  // and 250 of 100 bytes gives 225, which is capped to 90.
  if (written <= scaled / 90) scaled = written * 90;
  const uint64_t percent = scaled / *total;
  if (percent > 90) return 90;
  // Both 0 and 1 become 1. For example, 1 byte of 100 gives 0, which is shown as 1.
  if (percent < 2) return 1;
  return static_cast<uint8_t>(percent);
}

std::string download_size_text(uint64_t bytes) {
  if (bytes < kKibibyte) return std::to_string(bytes) + " B";
  if (bytes < kMebibyte) return one_decimal(static_cast<double>(bytes) / kKibibyte, "KB");
  return one_decimal(static_cast<double>(bytes) / kMebibyte, "MB");
}

MarketTaskStatus download_progress_record(std::string_view app_id, MarketAction action,
                                          uint64_t written, std::optional<uint64_t> total) {
  const std::string total_text = total ? download_size_text(*total) : "未知大小";
  MarketTaskStatus record =
      market_task_record(std::string(app_id), action, market_app_display_name(app_id),
                         "downloading", download_progress_percent(written, total),
                         "正在下载：" + download_size_text(written) + " / " + total_text);
  record.downloaded_bytes = written;
  record.total_bytes = total;
  return record;
}

}  // namespace tovimera
