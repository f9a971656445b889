// License header check: compares the first lines of a document with the expected header by
// Levenshtein similarity and offers to insert or replace it.
#include "model/status/format/head.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "util/position.h"
#include "util/utf8.h"

namespace quillet::formatting {

namespace {

constexpr std::size_t kHeaderLines = 14;
constexpr double kThreshold = 0.7;
/// Most band cells the similarity may examine. A header of a package with an ordinary name
/// needs a few million at most; beyond this (only with package names of thousands of
/// characters) the header counts as missing, whose fix inserts and so never removes text.
constexpr std::size_t kCellBudget = std::size_t{64} * 1024 * 1024;

constexpr std::string_view kHeaderStart = "# spec file for package ";
constexpr std::string_view kHeaderRest = "\n"
                                         "# rules v.1.0\n"
                                         "#\n"
                                         "# Copyright (c) 2026 VELMORA\n"
                                         "# The license for this file, and modifications and "
                                         "additions to the\n"
                                         "# file, is the same license as for the pristine "
                                         "package\n"
                                         "# itself (unless the license for the pristine package "
                                         "is not an\n"
                                         "# Open Source License, in which case the license is "
                                         "the MIT License).\n"
                                         "#\n"
                                         "# Copyright (c) 2026 ВЕЛМОРА\n"
                                         "# Лицензия на этот файл, а также на изменения и "
                                         "дополнения к файлу,\n"
                                         "# является той же, что и для самого пакета (за "
                                         "исключением случаев,\n"
                                         "# когда лицензия на пакет не является лицензией с "
                                         "открытым исходным\n"
                                         "# кодом, в этом случае лицензией является лицензия "
                                         "MIT).\n";
constexpr std::string_view kOutdated = "Лицензионный заголовок похож, но требует обновления.";
constexpr std::string_view kMissing = "Отсутствует или некорректный лицензионный заголовок.";
constexpr std::string_view kTitle = "Обновить лицензионный заголовок";

struct LeadingLines {
  std::vector<std::string_view> lines;
  /// The last line taken ends the text without a line feed.
  bool unterminated = false;
};

/// The first lines of `text` as `line_at` gives them, at most `limit` of them. Only the bytes
/// of the lines taken are scanned.
LeadingLines leading_lines(std::string_view text, std::size_t limit) {
  LeadingLines result;
  std::size_t start = 0;
  while (start < text.size() && result.lines.size() < limit) {
    const Line line = line_at(text, start);
    result.lines.push_back(line.text);
    if (line.next == std::string_view::npos) {
      result.unterminated = true;
      break;
    }
    start = line.next;
  }
  return result;
}

double similarity_of(std::size_t distance, std::size_t longest) {
  if (longest == 0) {
    return 1.0;
  }
  return 1.0 - static_cast<double>(distance) / static_cast<double>(longest);
}

/// Whether the similarity of `a` and `b` (code points) reaches the threshold.
bool similar(std::u32string_view a, std::u32string_view b) {
  const std::size_t longest = std::max(a.size(), b.size());
  // Common ends do not change the distance; dropping them keeps the band small.
  while (!a.empty() && !b.empty() && a.front() == b.front()) {
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  while (!a.empty() && !b.empty() && a.back() == b.back()) {
    a.remove_suffix(1);
    b.remove_suffix(1);
  }
  // The distance is at least the difference of the lengths.
  const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (similarity_of(gap, longest) < kThreshold) {
    return false;
  }
  // The largest distance that still reaches the threshold (at least `gap`).
  std::size_t limit =
      std::max(gap, static_cast<std::size_t>(static_cast<double>(longest) * (1.0 - kThreshold)));
  while (limit > gap && similarity_of(limit, longest) < kThreshold) {
    --limit;
  }
  while (limit < longest && similarity_of(limit + 1, longest) >= kThreshold) {
    ++limit;
  }
  const std::size_t rows = std::min(a.size(), b.size());
  if (rows > 0 && (2 * limit + 1) > kCellBudget / rows) {
    return false;
  }
  const std::uint32_t distance = bounded_distance(a, b, static_cast<std::uint32_t>(limit));
  return distance <= limit;
}

/// Whether the similarity of `want` and `have` (UTF-8) reaches the threshold. The length bound
/// is checked before decoding, so a huge unrelated text costs one counting pass.
bool similar(std::string_view want, std::string_view have) {
  const std::size_t a = utf8::count_chars(want);
  const std::size_t b = utf8::count_chars(have);
  if (similarity_of(a > b ? a - b : b - a, std::max(a, b)) < kThreshold) {
    return false;
  }
  return similar(std::u32string_view(utf8::code_points(want)),
                 std::u32string_view(utf8::code_points(have)));
}

/// Whether the document line `have` lines up with the expected header line `want`: similar
/// within the threshold, trailing white space ignored. The byte length bounds the number of
/// characters from both sides, so a long line is refused before it is decoded.
bool lines_up(std::string_view want, std::string_view have) {
  want = utf8::trim_end(want);
  have = utf8::trim_end(have);
  if (want == have) {
    return true;
  }
  // `have` has at least a quarter of its bytes in characters, `want` at most its bytes.
  if (static_cast<double>(have.size()) / 4.0 * kThreshold > static_cast<double>(want.size())) {
    return false;
  }
  return similar(want, have);
}

bool is_comment(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == '#';
}

/// How many leading lines of the document belong to the old header, which an outdated-header
/// fix replaces; every later line is kept.
///
/// The old header is the longest run of leading comment lines (first non-blank character '#')
/// that lines up, line by line and in order, with lines of the expected header: each line of
/// the run is similar (threshold 0.7, trailing white space ignored) to an expected line that
/// comes after the one the previous line of the run matched, lines of the expected header that
/// the old one lacks being skipped; the first line of the expected header also matches any
/// line that starts with "# spec file for package", whatever package it names. The earliest
/// matching expected line is taken. The first line that is no comment or matches no remaining
/// expected line ends the run, so a maintainer's own comment after a shorter old header stays.
std::size_t old_header_lines(const std::vector<std::string_view> &lines,
                             std::string_view expected) {
  const std::vector<std::string_view> want = leading_lines(expected, kHeaderLines).lines;
  const std::string_view first_line = utf8::trim_end(kHeaderStart);
  std::size_t next = 0; // first expected line not yet matched or skipped
  std::size_t count = 0;
  for (const std::string_view line : lines) {
    if (!is_comment(line)) {
      break;
    }
    std::size_t match = next;
    while (match < want.size() && !(match == 0 && line.starts_with(first_line)) &&
           !lines_up(want[match], line)) {
      ++match;
    }
    if (match == want.size()) {
      break;
    }
    next = match + 1;
    ++count;
  }
  return count;
}

} // namespace

std::string expected_header(std::string_view name) {
  std::string header;
  header.reserve(kHeaderStart.size() + name.size() + kHeaderRest.size());
  header.append(kHeaderStart).append(name).append(kHeaderRest);
  return header;
}

std::string normalise_header(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    const Line line = line_at(text, start);
    if (start != 0) {
      joined.push_back('\n');
    }
    joined.append(utf8::trim_end(line.text));
    start = line.next;
  }
  return std::string(utf8::trim(joined));
}

std::uint32_t bounded_distance(std::u32string_view a, std::u32string_view b, std::uint32_t limit) {
  if (a.size() > b.size()) {
    std::swap(a, b);
  }
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  const std::size_t k = limit;
  const std::uint32_t over = limit + 1;
  if (m - n > k) {
    return over;
  }
  // Two rows over the columns of `b`; cells outside the band hold `over`.
  std::vector<std::uint32_t> previous(m + 1, over);
  std::vector<std::uint32_t> current(m + 1, over);
  for (std::size_t j = 0; j <= std::min(m, k); ++j) {
    previous[j] = static_cast<std::uint32_t>(j);
  }
  for (std::size_t i = 1; i <= n; ++i) {
    const std::size_t low = i > k ? i - k : 1;
    const std::size_t high = std::min(m, i + k);
    current[low - 1] = low == 1 && i <= k ? static_cast<std::uint32_t>(i) : over;
    std::uint32_t row_min = current[low - 1];
    for (std::size_t j = low; j <= high; ++j) {
      const std::uint32_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::uint32_t value = previous[j - 1] + cost;
      value = std::min(value, previous[j] + 1);
      value = std::min(value, current[j - 1] + 1);
      value = std::min(value, over);
      current[j] = value;
      row_min = std::min(row_min, value);
    }
    if (row_min > limit) {
      return over;
    }
    std::swap(previous, current);
  }
  return std::min(previous[m], over);
}

CheckResult head(std::string_view name, std::string_view text) {
  const std::string expected = expected_header(name);
  const auto [lines, unterminated] = leading_lines(text, kHeaderLines);
  std::string current;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) {
      current.push_back('\n');
    }
    current.append(lines[i]);
  }
  const std::string want = normalise_header(expected);
  const std::string have = normalise_header(current);
  if (want == have) {
    return {};
  }

  Diagnostic diagnostic{.range = {},
                        .severity = Severity::Information,
                        .message = std::string(kMissing),
                        .source = "quillet-server",
                        .kind = FindingKind::LicenseHeader};
  // A missing header is inserted at the top.
  Range replaced{};
  if (similar(want, have)) {
    diagnostic.message = std::string(kOutdated);
    std::size_t compared = lines.size();
    if (!lines.empty() && lines.back().empty()) {
      --compared;
    }
    diagnostic.range.end = {.line = static_cast<std::uint32_t>(compared), .character = 0};
    // An outdated header is replaced over its own lines only, so that no line below a shorter
    // old header is lost; without such lines the new header is inserted above.
    const std::size_t own = old_header_lines(lines, expected);
    if (own == lines.size() && unterminated) {
      replaced.end = {.line = static_cast<std::uint32_t>(own - 1),
                      .character = saturate_u32(utf16_length(lines.back()))};
    } else {
      replaced.end = {.line = static_cast<std::uint32_t>(own), .character = 0};
    }
  }

  CheckResult result;
  result.add_fixed(std::move(diagnostic), kTitle, "refactor", FixKind::LicenseHeader,
                   TextEdit{.range = replaced, .new_text = expected}, true);
  return result;
}

} // namespace quillet::formatting
