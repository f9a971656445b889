// Names of the finding kinds; building and joining the finding lists.
#include "model/diagnostic/diagnostic.h"

#include <iterator>
#include <utility>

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
  // Reached only for a value outside the enumerators, which gets the first kind's name.
  return "undefined-macro";
}

// Inverse of kind_name, found by linear search over kFindingKinds with exact, case-sensitive
// matching.
std::optional<FindingKind> finding_kind(std::string_view name) {
  for (const FindingKind kind : kFindingKinds) {
    if (kind_name(kind) == name) {
      return kind;
    }
  }
  return std::nullopt;
}

namespace {

// Sizes past 2^32-1 are truncated silently.
std::uint32_t size32(std::size_t size) { return static_cast<std::uint32_t>(size); }

} // namespace

// The action's one-element runs point at the current ends of `fixed` and `edits`, computed before
// the pushes below. With 3 diagnostics, 2 fixed and 1 edit, the action gets {2,1} and {1,1}, and
// `fixed` gains 3.
void Findings::add_fixed(Diagnostic diagnostic, SharedText title, std::string_view kind,
                         FixKind fix_kind, TextEdit fix, bool is_preferred) {
  actions.push_back(CodeAction{.title = std::move(title),
                               .kind = kind,
                               .fix = fix_kind,
                               .diagnostics = {size32(fixed.size()), 1},
                               .edits = {size32(edits.size()), 1},
                               .is_preferred = is_preferred});
  fixed.push_back(size32(diagnostics.size()));
  diagnostics.push_back(std::move(diagnostic));
  edits.push_back(std::move(fix));
}

// The bases are taken before anything moves. With 4 diagnostics, 2 fixed and 2 edits here, an
// action of `other` with runs {0,1} and {0,1} becomes {2,1} and {2,1}, and its fixed index 0
// becomes 4.
void Findings::append(Findings &&other) {
  const auto diagnostic_base = size32(diagnostics.size());
  const auto edit_base = size32(edits.size());
  const auto fixed_base = size32(fixed.size());
  // An empty target takes the whole vector rather than moving element by element.
  if (diagnostics.empty()) {
    diagnostics = std::move(other.diagnostics);
  } else {
    diagnostics.reserve(diagnostics.size() + other.diagnostics.size());
    std::move(other.diagnostics.begin(), other.diagnostics.end(), std::back_inserter(diagnostics));
  }
  if (edits.empty()) {
    edits = std::move(other.edits);
  } else {
    edits.reserve(edits.size() + other.edits.size());
    std::move(other.edits.begin(), other.edits.end(), std::back_inserter(edits));
  }
  fixed.reserve(fixed.size() + other.fixed.size());
  for (const std::uint32_t index : other.fixed) {
    fixed.push_back(index + diagnostic_base);
  }
  actions.reserve(actions.size() + other.actions.size());
  for (CodeAction &action : other.actions) {
    action.diagnostics.first += fixed_base;
    action.edits.first += edit_base;
    actions.push_back(std::move(action));
  }
  // `other` is left empty rather than holding moved-from elements.
  other = Findings{};
}

} // namespace quillet
