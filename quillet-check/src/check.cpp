#include "check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/read.h"
#include "model/status/status.h"
#include "replace.h"
#include "util/edit.h"
#include "util/uri.h"

namespace quillet::check {
namespace {

// The fixes --fix applies, in the order they are tried: all tags at once (the per-tag actions
// are covered by it), the whole-document layout, the license header.
constexpr FixKind kFixOrder[] = {FixKind::AllTags, FixKind::Layout, FixKind::LicenseHeader};

FindingKind finding_of(FixKind fix) {
  switch (fix) {
  case FixKind::Layout:
    return FindingKind::Layout;
  case FixKind::LicenseHeader:
    return FindingKind::LicenseHeader;
  case FixKind::TagAlignment:
  case FixKind::AllTags:
    break;
  }
  return FindingKind::TagAlignment;
}

Status analyse(const std::string &uri, std::string text, const Setup &setup) {
  Status status = Status::lsp(setup.profile, setup.macros);
  status.update(uri, std::move(text));
  return status;
}

const CodeAction *chosen_action(const Status &status, const Selection &kinds) {
  for (const FixKind fix : kFixOrder) {
    if (!kinds.shows(finding_of(fix)))
      continue;
    for (const CodeAction &candidate : status.dynamic.actions)
      if (candidate.fix == fix)
        return &candidate;
  }
  return nullptr;
}

/// Fixes `text` in rounds; the status of the last analysis (of the returned text) is left in
/// `last`, so the caller need not analyse the result again.
std::optional<std::string> fix_rounds(const std::string &uri, const std::string &text,
                                      const Setup &setup, const Selection &kinds,
                                      std::optional<Status> &last) {
  std::string current = text;
  // Each round applies one action and analyses again, so edits never meet stale positions.
  // The formatting checks settle after one action each; the bound only guards against a fix
  // that would not settle.
  for (int round = 0; round < 8; ++round) {
    last = analyse(uri, current, setup);
    const CodeAction *action = chosen_action(*last, kinds);
    if (!action)
      return current;
    const std::span<const TextEdit> edits = last->dynamic.edits_of(*action);
    auto next = apply_edits(current, std::vector<TextEdit>(edits.begin(), edits.end()));
    if (!next) {
      last.reset();
      return std::nullopt;
    }
    if (*next == current)
      return current;
    current = std::move(*next);
  }
  last.reset();
  return current;
}

std::string uri_of(const std::string &path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  return uri::from_path(ec ? std::filesystem::path(path) : absolute.lexically_normal());
}

std::string read_error(const std::error_code &ec) {
  if (ec == std::errc::invalid_argument)
    return "not a regular file";
  if (ec == std::errc::file_too_large)
    return "larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
  return ec.message();
}

FileResult finish(FileResult result, const Setup &setup, const Fixing &fixing,
                  const Selection &selection, bool from_file) {
  std::optional<Status> status;
  if (fixing.mode != FixMode::None) {
    auto fixed = fix_rounds(result.uri, result.text, setup, fixing.kinds, status);
    if (!fixed) {
      result.error = "fixes do not apply; file left untouched";
    } else if (*fixed != result.text) {
      if (fixing.mode == FixMode::Write && from_file) {
        const ReplaceResult replaced = replace_file(result.path, result.text, *fixed);
        if (!replaced.message.empty())
          result.error = replaced.message;
        if (replaced.written) {
          result.fixed = *fixed;
          result.text = std::move(*fixed);
        } else {
          status.reset();
        }
      } else if (fixing.mode == FixMode::Write) {
        // Standard input: the fixed text is the result; nothing is written.
        result.fixed = *fixed;
        result.text = std::move(*fixed);
      } else {
        // --diff: the file keeps its text and its findings; the fix is only shown.
        result.fixed = std::move(*fixed);
        status.reset();
      }
    }
  }
  if (!status)
    status = analyse(result.uri, result.text, setup);
  std::vector<Diagnostic> &all = status->dynamic.diagnostics;
  std::erase_if(all, [&](const Diagnostic &d) { return !selection.shows(d.kind); });
  std::stable_sort(all.begin(), all.end(), [](const Diagnostic &a, const Diagnostic &b) {
    return a.range.start < b.range.start;
  });
  result.diagnostics = std::move(all);
  return result;
}

} // namespace

std::optional<FixKind> fix_for(FindingKind kind) {
  switch (kind) {
  case FindingKind::Layout:
    return FixKind::Layout;
  case FindingKind::TagAlignment:
    return FixKind::AllTags;
  case FindingKind::LicenseHeader:
    return FixKind::LicenseHeader;
  default:
    return std::nullopt;
  }
}

std::optional<std::string> fix_text(const std::string &uri, const std::string &text,
                                    const Setup &setup, const Selection &kinds) {
  std::optional<Status> last;
  return fix_rounds(uri, text, setup, kinds, last);
}

FileResult check_file(const std::string &path, const Setup &setup, const Fixing &fixing,
                      const Selection &selection) {
  FileResult result;
  result.path = path;
  result.uri = uri_of(path);
  std::error_code ec;
  auto text = file::read_all(path, kMaxFileSize, ec);
  if (!text) {
    result.error = "cannot read: " + read_error(ec);
    return result;
  }
  result.text = std::move(*text);
  return finish(std::move(result), setup, fixing, selection, true);
}

FileResult check_text(const std::string &path, std::string text, const Setup &setup,
                      const Fixing &fixing, const Selection &selection) {
  FileResult result;
  result.path = path;
  result.uri = uri_of(path);
  result.text = std::move(text);
  return finish(std::move(result), setup, fixing, selection, false);
}

} // namespace quillet::check
