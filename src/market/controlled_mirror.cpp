#include "market/controlled_mirror.h"

#include "build_settings.h"
#include "common/text.h"

namespace tovimera {

const std::string& controlled_mirror_base_url() {
  static const std::string base =
      std::string("http://") + build_settings::kDownloadHost + ":9999/downloads/tovimera-bundles";
  return base;
}

Status require_controlled_mirror_url(std::string_view url) {
  const std::string& base = controlled_mirror_base_url();
  if (url == base) return ok_status();
  // A prefix without the "/" would let "...tovimera-bundles-evil/x" through.
  if (url.size() > base.size() && url.starts_with(base) && url[base.size()] == '/') {
    return ok_status();
  }
  // The URL is quoted with its blanks and control bytes as %XX: the text
  // reaches logs and the page, where a raw line break would forge lines.
  return Error{ErrorCode::kRefused, "TOVIMERA only downloads bundles from " + base + "/; rejected " +
                                        escape_blanks_and_controls(url)};
}

}  // namespace tovimera
