/*
 * Computes a unified diff of two texts, one line at a time. Both texts are split into lines that
 * keep their line feeds, and the common leading and trailing lines are set aside. A bounded Myers
 * search then turns the middle into a sequence of Equal, Delete and Insert steps; when the bound
 * is exceeded it falls back to deleting every middle line and inserting the new ones. The steps
 * are grouped into hunks with three lines of context, and any two changes at most six equal lines
 * apart share a hunk.
 */
#include "diff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "util/position.h"

namespace quillet::check {
namespace {

/// The lines of `text`, each with its line feed.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The elements are contiguous slices from `at` to each offset next_line returns, so joining them
  // gives back `text`; an empty text has no lines.
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = next_line(text, at);
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// One step per line of the combined walk: Equal consumes a line of both texts, Delete one of `a`,
// Insert one of `b`.
enum class Op : std::uint8_t { Equal, Delete, Insert };

// Above this many differing lines the middle of the files is written as one replacement:
// still a correct diff, without the quadratic memory of a full shortest-edit search.
constexpr int kMaxEditDistance = 1500;

/// Shortest edit script between a and b (Myers), or an empty result when the distance exceeds
/// the bound.
bool myers(const std::vector<std::string_view> &a, const std::vector<std::string_view> &b,
           std::vector<Op> &ops) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  // n+m is the largest distance possible (delete all, insert all), so the bound only matters for
  // large middles.
  const int max = std::min(n + m, kMaxEditDistance);
  std::vector<std::vector<int>> trace;
  // k + 1 can reach max + 1, so indices run from 1 to 2*max+2; e.g. max 2 gives size 7, offset 3,
  // indices 1..6.
  std::vector<int> v(2 * static_cast<std::size_t>(max) + 3, 0);
  const int off = max + 1;
  auto at = [&](std::vector<int> &vec, int k) -> int & {
    const int index = k + off; // at least 1: k is never below -max
    return vec[static_cast<std::size_t>(index)];
  };
  for (int d = 0; d <= max; ++d) {
    for (int k = -d; k <= d; k += 2) {
      // Move down (an insertion, from diagonal k+1) when that neighbour reached further, otherwise
      // right (a deletion, from k-1); the two edge diagonals have only one neighbour to come from.
      int x =
          (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
      int y = x - k;
      // Follow the run of equal lines along the diagonal as far as it goes.
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      at(v, k) = x;
      if (x >= n && y >= m) {
        trace.push_back(v);
        // Walk back through the saved frontiers.
        std::vector<Op> rev;
        int cx = n, cy = m;
        for (int dd = d; dd > 0; --dd) {
          std::vector<int> &pv = trace[static_cast<std::size_t>(dd - 1)];
          const int ck = cx - cy;
          // Repeats the forward pass's choice for step dd, using the frontier saved after step
          // dd-1.
          const bool down = ck == -dd || (ck != dd && at(pv, ck - 1) < at(pv, ck + 1));
          const int pk = down ? ck + 1 : ck - 1;
          const int px = at(pv, pk);
          const int py = px - pk;
          // Emits the equal lines of the run that followed the edit, stopping at the point just
          // after that edit.
          while (cx > px + (down ? 0 : 1) && cy > py + (down ? 1 : 0)) {
            rev.push_back(Op::Equal);
            --cx;
            --cy;
          }
          rev.push_back(down ? Op::Insert : Op::Delete);
          cx = px;
          cy = py;
        }
        // Whatever is left is the run of equal lines that step 0 followed from the start.
        while (cx > 0 && cy > 0) {
          rev.push_back(Op::Equal);
          --cx;
          --cy;
        }
        ops.assign(rev.rbegin(), rev.rend());
        return true;
      }
    }
    trace.push_back(v);
  }
  return false;
}

void append_line(std::string &out, char mark, std::string_view line) {
  out += mark;
  out.append(line);
  if (line.empty() || line.back() != '\n')
    out += "\n\\ No newline at end of file\n";
}

} // namespace

std::string unified_diff(std::string_view before, std::string_view after, std::string_view label) {
  // Equal texts give an empty string, without even the headers.
  if (before == after)
    return {};
  const auto a = split_lines(before);
  const auto b = split_lines(after);

  // Common prefix and suffix first; the search runs on the middle only.
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
    ++prefix;
  std::size_t suffix = 0;
  // Bounded by the sizes minus the prefix, so prefix and suffix never overlap; e.g. lines [x,y] vs
  // [x,z,y] give prefix 1, suffix 1, middles [] and [z].
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  const std::vector<std::string_view> ma(a.begin() + static_cast<std::ptrdiff_t>(prefix),
                                         a.end() - static_cast<std::ptrdiff_t>(suffix));
  const std::vector<std::string_view> mb(b.begin() + static_cast<std::ptrdiff_t>(prefix),
                                         b.end() - static_cast<std::ptrdiff_t>(suffix));
  std::vector<Op> middle;
  if (!myers(ma, mb, middle)) {
    middle.assign(ma.size(), Op::Delete);
    middle.insert(middle.end(), mb.size(), Op::Insert);
  }
  // The steps of the whole texts, so counting them in the loops below gives line numbers in `a`
  // and `b`.
  std::vector<Op> ops(prefix, Op::Equal);
  ops.insert(ops.end(), middle.begin(), middle.end());
  ops.insert(ops.end(), suffix, Op::Equal);

  std::string out;
  out += "--- a/";
  out.append(label);
  out += "\n+++ b/";
  out.append(label);
  out += "\n";

  constexpr std::size_t context = 3;
  std::size_t i = 0;
  while (i < ops.size()) {
    // Find the next change.
    std::size_t first = i;
    while (first < ops.size() && ops[first] == Op::Equal)
      ++first;
    if (first == ops.size())
      break;
    // Extend the hunk while changes are within 2*context equal lines of each other.
    std::size_t last = first;
    std::size_t j = first;
    // An equal run of more than six lines, or one that reaches the end, closes the hunk; e.g.
    // changes at steps 10 and 17 share a hunk, while changes at 10 and 18 do not.
    while (j < ops.size()) {
      if (ops[j] != Op::Equal) {
        last = j;
        ++j;
        continue;
      }
      std::size_t run = j;
      while (run < ops.size() && ops[run] == Op::Equal)
        ++run;
      if (run == ops.size() || run - j > 2 * context)
        break;
      j = run;
    }
    const std::size_t start = first >= context ? first - context : 0;
    // E.g. first 10, last 12 gives steps 7..15, three lines of context on each side, clipped to
    // the ends.
    const std::size_t stop = std::min(ops.size(), last + 1 + context);
    // Line numbers at `start`.
    std::size_t ai = 0, bi = 0;
    for (std::size_t k = 0; k < start; ++k) {
      if (ops[k] != Op::Insert)
        ++ai;
      if (ops[k] != Op::Delete)
        ++bi;
    }
    std::size_t alen = 0, blen = 0;
    for (std::size_t k = start; k < stop; ++k) {
      if (ops[k] != Op::Insert)
        ++alen;
      if (ops[k] != Op::Delete)
        ++blen;
    }
    // A side with no lines names the line before the hunk, so an insertion at the very start reads
    // "-0,0".
    out += "@@ -" + std::to_string(alen ? ai + 1 : ai) + "," + std::to_string(alen) + " +" +
           std::to_string(blen ? bi + 1 : bi) + "," + std::to_string(blen) + " @@\n";
    std::size_t x = ai, y = bi;
    for (std::size_t k = start; k < stop; ++k) {
      switch (ops[k]) {
      case Op::Equal:
        append_line(out, ' ', a[x++]);
        ++y;
        break;
      case Op::Delete:
        append_line(out, '-', a[x++]);
        break;
      case Op::Insert:
        append_line(out, '+', b[y++]);
        break;
      }
    }
    // The next change lies more than six equal lines past `last`, so its context starts after
    // `stop` and hunks never overlap.
    i = stop;
  }
  return out;
}

} // namespace quillet::check
