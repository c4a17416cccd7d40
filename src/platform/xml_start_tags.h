// A small reader for the few XML documents the system reads from packages
// (Store package and bundle manifests): it lists the start tags with their
// attributes in document order, which is all those reads need. Document type
// declarations are refused, so no entity can expand or reach outside.
#ifndef TOVIMERA_PLATFORM_XML_START_TAGS_H_
#define TOVIMERA_PLATFORM_XML_START_TAGS_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace tovimera {

struct XmlStartTag {
  // The element's name without its namespace prefix ("uap5:ExecutionAlias"
  // gives "ExecutionAlias").
  std::string local_name;
  // Attribute names as written (prefix kept), values with references decoded.
  std::vector<std::pair<std::string, std::string>> attributes;

  // The value of the attribute whose name without prefix is `local_name`.
  std::optional<std::string> attribute(std::string_view local_name) const;
};

// The start tags of `text` (UTF-8, an optional byte-order mark) in document
// order; comments, processing instructions, CDATA and end tags are skipped.
// Errors (kInvalidInput): "malformed XML at byte <n>", "XML document type
// declarations are not accepted", "unknown XML reference &<name>;".
[[nodiscard]] Result<std::vector<XmlStartTag>> xml_start_tags(std::string_view text);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_XML_START_TAGS_H_
