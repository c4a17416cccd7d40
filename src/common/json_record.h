// The JSON form of records sent to the page or written into files: every key
// present, an absent optional value as null, a non-finite number as null,
// lists never null. Records build an ordered_json object key by key with
// these helpers so the rules live in one place.
#ifndef TOVIMERA_COMMON_JSON_RECORD_H_
#define TOVIMERA_COMMON_JSON_RECORD_H_

#include <cmath>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_writer.h"

namespace tovimera {

using Json = nlohmann::ordered_json;

// A floating-point amount: NaN and infinities are written as null.
inline Json json_number(double value) {
  if (!std::isfinite(value)) return nullptr;
  return value;
}

inline Json json_number(const std::optional<double>& value) {
  if (!value) return nullptr;
  return json_number(*value);
}

// An optional plain value (text, integer, flag): absent is null.
template <typename T>
Json json_optional(const std::optional<T>& value) {
  if (!value) return nullptr;
  return Json(*value);
}

// An optional nested record with a `to_json()` member: absent is null.
template <typename Record>
Json json_optional_record(const std::optional<Record>& record) {
  if (!record) return nullptr;
  return record->to_json();
}

// A list of plain values: always an array, empty when there is nothing.
template <typename T>
Json json_list(const std::vector<T>& values) {
  Json array = Json::array();
  for (const T& value : values) array.push_back(value);
  return array;
}

// A list of records with a `to_json()` member: always an array.
template <typename Record>
Json json_record_list(const std::vector<Record>& records) {
  Json array = Json::array();
  for (const Record& record : records) array.push_back(record.to_json());
  return array;
}

// The compact wire form: non-ASCII written raw, invalid UTF-8 replaced
// rather than thrown (text from outside can hold any bytes), kept numbers
// as their text.
inline std::string json_wire_text(const Json& value) {
  return json_text(value, -1, Json::error_handler_t::replace);
}

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_JSON_RECORD_H_
