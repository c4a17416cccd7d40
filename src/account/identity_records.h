// The enterprise an account belongs to and the identities it may act as, as
// the account service describes them inside its replies. Read by the strict
// reader's record rules; written only into the page's account status.
#ifndef TOVIMERA_ACCOUNT_IDENTITY_RECORDS_H_
#define TOVIMERA_ACCOUNT_IDENTITY_RECORDS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/json_record.h"
#include "common/strict_json_decode.h"

namespace tovimera {

struct EnterpriseSummary {
  int64_t id = 0;
  std::string code;
  std::string name;

  Json to_json() const;
};

struct DepartmentSummary {
  int64_t id = 0;
  std::string name;

  Json to_json() const;
};

struct EnterpriseContext {
  EnterpriseSummary enterprise;
  std::optional<DepartmentSummary> department;
  std::string role;

  Json to_json() const;
};

// One identity the user may act as: the user as an individual, or as the
// administrator of an enterprise. The JSON tag is the key "type".
struct AvailableIdentityRaw {
  struct EnterpriseAdmin {
    int64_t enterprise_id = 0;
    std::string enterprise_code;
    std::string enterprise_display_name;
    std::string role;
    std::optional<std::string> brand_logo_url;
    std::optional<std::string> brand_login_title;
    std::optional<std::string> brand_color;
  };

  // Null for an individual identity. Held apart so that a long list of
  // individual identities costs a pointer each; never changed once read.
  std::shared_ptr<const EnterpriseAdmin> admin;

  // The administrator identity, or null for an individual one.
  const EnterpriseAdmin* enterprise_admin() const { return admin.get(); }

  // {"type":"individual"}, or "type" first and all eight keys of an
  // administrator identity, absent brand values null.
  Json to_json() const;
};

JsonReadStatus read_json(const JsonIn& in, EnterpriseSummary& out);
JsonReadStatus read_json(const JsonIn& in, DepartmentSummary& out);
JsonReadStatus read_json(const JsonIn& in, EnterpriseContext& out);
JsonReadStatus read_json(const JsonIn& in, AvailableIdentityRaw& out);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_IDENTITY_RECORDS_H_
