// How a command hands its operation's outcome to the page: the result
// record's JSON, or the error text unchanged.
#ifndef TOVIMERA_COMMANDS_RECORD_ANSWER_H_
#define TOVIMERA_COMMANDS_RECORD_ANSWER_H_

#include <utility>

#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

template <typename Record>
Result<Json> answer(Result<Record> outcome) {
  if (!outcome) return std::move(outcome).take_error();
  return outcome->to_json();
}

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_RECORD_ANSWER_H_
