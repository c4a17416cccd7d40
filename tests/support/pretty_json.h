// What a pretty JSON file written by the managed writer holds, for tests
// that compare a written file with its document.
#ifndef TOVIMERA_TESTS_SUPPORT_PRETTY_JSON_H_
#define TOVIMERA_TESTS_SUPPORT_PRETTY_JSON_H_

#include <gtest/gtest.h>

#include <string>

#include "common/managed_file_writer.h"

namespace tovimera::testing {

// The document's pretty text and the closing line feed; a document that
// cannot be written fails the test.
inline std::string pretty_json_file_text(const nlohmann::ordered_json& document) {
  Result<std::string> text = json_pretty_text(document);
  if (!text) {
    ADD_FAILURE() << text.error();
    return "";
  }
  return *text + "\n";
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_PRETTY_JSON_H_
