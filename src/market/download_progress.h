// What a market task shows while its bundle downloads: one "downloading"
// record per read of the mirror's reply, with a percentage that stays below
// the 94 of the "verifying" phase and the byte counts written for people.
#ifndef TOVIMERA_MARKET_DOWNLOAD_PROGRESS_H_
#define TOVIMERA_MARKET_DOWNLOAD_PROGRESS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "market/market_task.h"

namespace tovimera {

// 8 while the total is unknown or 0; else written × 90 (the largest 64-bit
// number when that overflows) / total, at most 90, and 1 below 2.
uint8_t download_progress_percent(uint64_t written, std::optional<uint64_t> total);

// "<n> B" below 1024, else the quotient by 1024 or 1048576 with one decimal
// and " KB" or " MB" (rounded as printf's %.1f rounds: a tie goes to the
// even digit), always with a decimal point, whatever the process locale.
std::string download_size_text(uint64_t bytes);

// The record of one read: "正在下载：<written> / <total or 未知大小>".
MarketTaskStatus download_progress_record(std::string_view app_id, MarketAction action,
                                          uint64_t written, std::optional<uint64_t> total);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_DOWNLOAD_PROGRESS_H_
