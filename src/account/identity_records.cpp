/*
 * Converts the enterprise and identity records between C++ values and JSON. to_json writes them
 * into the page's account status, and the read_json overloads fill them through the strict record
 * reader, each naming its struct for error texts. EnterpriseContext reads and writes its nested
 * enterprise and optional department through these same functions. AvailableIdentityRaw is an
 * internally tagged union: its "type" key chooses between an individual identity and an enterprise
 * administrator, and only an administrator carries fields.
 */
#include "account/identity_records.h"

namespace tovimera {

Json EnterpriseSummary::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["code"] = code;
  out["name"] = name;
  return out;
}

Json DepartmentSummary::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  return out;
}

Json EnterpriseContext::to_json() const {
  Json out = Json::object();
  out["enterprise"] = enterprise.to_json();
  out["department"] = json_optional_record(department);
  out["role"] = role;
  return out;
}

Json AvailableIdentityRaw::to_json() const {
  Json out = Json::object();
  // The admin pointer alone decides the variant; when it is null, only the tag is written.
  const EnterpriseAdmin* admin = enterprise_admin();
  if (admin == nullptr) {
    out["type"] = "individual";
    return out;
  }
  out["type"] = "enterprise_admin";
  out["enterprise_id"] = admin->enterprise_id;
  out["enterprise_code"] = admin->enterprise_code;
  out["enterprise_display_name"] = admin->enterprise_display_name;
  out["role"] = admin->role;
  out["brand_logo_url"] = json_optional(admin->brand_logo_url);
  out["brand_login_title"] = json_optional(admin->brand_login_title);
  out["brand_color"] = json_optional(admin->brand_color);
  return out;
}

JsonReadStatus read_json(const JsonIn& in, EnterpriseSummary& out) {
  return read_json_record(in, "struct EnterpriseSummary",
                          {json_field("id", out.id), json_field("code", out.code),
                           json_field("name", out.name)});
}

JsonReadStatus read_json(const JsonIn& in, DepartmentSummary& out) {
  return read_json_record(in, "struct DepartmentSummary",
                          {json_field("id", out.id), json_field("name", out.name)});
}

JsonReadStatus read_json(const JsonIn& in, EnterpriseContext& out) {
  return read_json_record(in, "struct EnterpriseContext",
                          {json_field("enterprise", out.enterprise),
                           json_field("department", out.department), json_field("role", out.role)});
}

JsonReadStatus read_json(const JsonIn& in, AvailableIdentityRaw& out) {
  // A tag's position in this list is the variant index the callback receives: 0 for "individual",
  // 1 for "enterprise_admin".
  static constexpr std::string_view kTags[] = {"individual", "enterprise_admin"};
  return read_json_tagged_enum(
      in, "internally tagged enum AvailableIdentityRaw", "type", kTags,
      [&out](size_t variant, const JsonIn& rest) -> JsonReadStatus {
        if (variant == 0) {
          // Clearing the pointer means a record reused for reading cannot keep an administrator
          // from an earlier read.
          out.admin.reset();
          return {};
        }
        // The fields are read into a local record first. A failed read therefore leaves out.admin
        // as it was, and only a fully read record is published as a shared const object.
        AvailableIdentityRaw::EnterpriseAdmin admin;
        JsonReadStatus read = read_json_record(
            rest, "struct variant AvailableIdentityRaw::EnterpriseAdmin",
            {json_field("enterprise_id", admin.enterprise_id),
             json_field("enterprise_code", admin.enterprise_code),
             json_field("enterprise_display_name", admin.enterprise_display_name),
             json_field("role", admin.role), json_field("brand_logo_url", admin.brand_logo_url),
             json_field("brand_login_title", admin.brand_login_title),
             json_field("brand_color", admin.brand_color)});
        // The record is stored only when the read status reports success; either way, that status
        // is returned.
        if (read) {
          out.admin = std::make_shared<const AvailableIdentityRaw::EnterpriseAdmin>(std::move(admin));
        }
        return read;
      });
}

}  // namespace tovimera
