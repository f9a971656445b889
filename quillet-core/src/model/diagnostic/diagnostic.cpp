// Names of the finding kinds.
#include "model/diagnostic/diagnostic.h"

namespace quillet {

std::string_view kind_name(FindingKind kind) {
  switch (kind) {
  case FindingKind::UndefinedMacro:
    return "undefined-macro";
  case FindingKind::MissingArguments:
    return "missing-arguments";
  case FindingKind::UndefineInCondition:
    return "undefine-in-condition";
  case FindingKind::TagAlignment:
    return "tag-alignment";
  case FindingKind::Layout:
    return "layout";
  case FindingKind::LicenseHeader:
    return "license-header";
  }
  return "undefined-macro";
}

std::optional<FindingKind> finding_kind(std::string_view name) {
  for (const FindingKind kind : kFindingKinds) {
    if (kind_name(kind) == name) {
      return kind;
    }
  }
  return std::nullopt;
}

} // namespace quillet
