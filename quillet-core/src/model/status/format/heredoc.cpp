// Shell here-documents: finds the redirection operators, their delimiter words and their
// terminator lines in three linear passes (operators, candidate terminator lines, pairing).
#include "model/status/format/heredoc.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "util/utf8.h"

namespace quillet::formatting {

namespace {

/// One `<<` or `<<-` operator with a well-formed delimiter word.
struct Opener {
  std::size_t at = 0; // offset of the first '<'
  std::string word;
  bool strip_tabs = false; // `<<-`
};

/// Characters that end an unquoted shell word.
bool ends_word(char ch) {
  switch (ch) {
  case ' ':
  case '\t':
  case '\r':
  case '\n':
  case ';':
  case '&':
  case '|':
  case '<':
  case '>':
  case '(':
  case ')':
    return true;
  default:
    return false;
  }
}

/// End of the run of Unicode white space that starts at `pos` and stays on its line (`pos`
/// when none starts there).
std::size_t space_run_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] != '\n') {
    const std::size_t size = utf8::space_at(text, pos);
    if (size == 0) {
      break;
    }
    pos += size;
  }
  return pos;
}

struct ParsedWord {
  std::string word;
  std::size_t end = 0; // where scanning for further operators resumes
  bool ok = false;
};

/// The delimiter word at `pos` after quote removal. Never reads past the line feed that ends
/// the line; an unclosed quote or a backslash before the line end spoils the word, and then
/// the rest of the line is skipped (the shell would read it as part of the quoted word).
ParsedWord parse_word(std::string_view text, std::size_t pos) {
  ParsedWord result;
  const std::size_t n = text.size();
  const auto spoiled = [&](std::size_t at) {
    const std::size_t feed = text.find('\n', at);
    result.end = feed == std::string_view::npos ? n : feed;
    result.ok = false;
    result.word.clear();
    return result;
  };
  while (pos < n) {
    const char ch = text[pos];
    if (ch == '\'') {
      std::size_t close = pos + 1;
      while (close < n && text[close] != '\'' && text[close] != '\n') {
        ++close;
      }
      if (close >= n || text[close] != '\'') {
        return spoiled(close);
      }
      result.word.append(text.substr(pos + 1, close - pos - 1));
      pos = close + 1;
    } else if (ch == '"') {
      ++pos;
      while (pos < n && text[pos] != '"' && text[pos] != '\n') {
        if (text[pos] == '\\' && pos + 1 < n) {
          const char next = text[pos + 1];
          if (next == '$' || next == '`' || next == '"' || next == '\\') {
            result.word.push_back(next);
            pos += 2;
            continue;
          }
        }
        result.word.push_back(text[pos]);
        ++pos;
      }
      if (pos >= n || text[pos] != '"') {
        return spoiled(pos);
      }
      ++pos;
    } else if (ch == '\\') {
      if (pos + 1 >= n || text[pos + 1] == '\n' || text[pos + 1] == '\r') {
        return spoiled(pos);
      }
      result.word.push_back(text[pos + 1]);
      pos += 2;
    } else if (ends_word(ch)) {
      break;
    } else if (const std::size_t run = space_run_end(text, pos); run != pos) {
      // Other white space (a form feed, a no-break space) belongs to the word unless it runs
      // to the end of the line: the layout fix trims it there, and the word must not change
      // with the fix.
      if (run >= n || text[run] == '\n') {
        break;
      }
      std::size_t stop = pos;
      while (stop < run && !ends_word(text[stop])) {
        ++stop;
      }
      result.word.append(text.substr(pos, stop - pos));
      pos = stop;
      if (stop < run) {
        break;
      }
    } else {
      result.word.push_back(ch);
      ++pos;
    }
  }
  result.end = pos;
  result.ok = !result.word.empty();
  return result;
}

/// Every operator with a well-formed word, in text order. Each byte is looked at a bounded
/// number of times: scanning resumes after the word (or after the line of a spoiled word).
std::vector<Opener> find_openers(std::string_view text) {
  std::vector<Opener> openers;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while ((pos = text.find("<<", pos)) != std::string_view::npos) {
    std::size_t op = pos;
    while (op < n && text[op] == '<') {
      ++op;
    }
    if (op - pos != 2) {
      pos = op; // `<<<` here-string, or a longer run of '<'
      continue;
    }
    const bool strip_tabs = op < n && text[op] == '-';
    if (strip_tabs) {
      ++op;
    }
    while (op < n && (text[op] == ' ' || text[op] == '\t')) {
      ++op;
    }
    ParsedWord parsed = parse_word(text, op);
    if (parsed.ok) {
      openers.push_back({.at = pos, .word = std::move(parsed.word), .strip_tabs = strip_tabs});
    }
    pos = std::max(parsed.end, op);
  }
  return openers;
}

/// End of the line that starts at or contains `pos`: the offset of its line feed, or the end.
std::size_t line_end(std::string_view text, std::size_t pos) {
  const std::size_t feed = text.find('\n', pos);
  return feed == std::string_view::npos ? text.size() : feed;
}

/// The line [`start`, `end`) as it is compared and kept: without the carriage returns before
/// its line feed (a final line without a line feed keeps them).
std::string_view line_text(std::string_view text, std::size_t start, std::size_t end) {
  std::string_view line = text.substr(start, end - start);
  if (end < text.size()) {
    while (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
  }
  return line;
}

/// Whether the line ending at `end` goes on at the next line: an odd number of backslashes
/// before its line feed.
bool continues(std::string_view text, std::size_t start, std::size_t end) {
  if (end >= text.size()) {
    return false;
  }
  const std::string_view line = line_text(text, start, end);
  std::size_t backslashes = 0;
  while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') {
    ++backslashes;
  }
  return backslashes % 2 == 1;
}

/// Start offsets of the lines that could end a here-document, for one distinct word.
struct Terminators {
  std::vector<std::size_t> exact;  // the line equals the word
  std::vector<std::size_t> tabbed; // the line equals the word after its leading tabs
  std::size_t next_exact = 0;      // first entry not yet passed
  std::size_t next_tabbed = 0;
};

/// The candidate terminator lines of all words, indexed on demand: lines are read once, in
/// order, from a frontier that only moves forward, and only as far as a search needs.
class TerminatorIndex {
public:
  TerminatorIndex(std::string_view text, const std::vector<Opener> &openers)
      : text_(text), word_of_(openers.size()) {
    std::size_t longest = 0;
    for (std::size_t i = 0; i < openers.size(); ++i) {
      word_of_[i] = index_.try_emplace(openers[i].word, index_.size()).first->second;
      longest = std::max(longest, openers[i].word.size());
    }
    has_length_.assign(longest + 1, false);
    for (const Opener &opener : openers) {
      has_length_[opener.word.size()] = true;
    }
    terminators_.resize(index_.size());
  }

  /// Start of the first line at or after `from` that ends the here-document of opener number
  /// `k`, or npos. `from` must not decrease from one call to the next.
  std::size_t find(std::size_t k, bool strip_tabs, std::size_t from) {
    Terminators &found = terminators_[word_of_[k]];
    const std::vector<std::size_t> &lines = strip_tabs ? found.tabbed : found.exact;
    std::size_t &next = strip_tabs ? found.next_tabbed : found.next_exact;
    while (next < lines.size() && lines[next] < from) {
      ++next;
    }
    if (next < lines.size()) {
      return lines[next];
    }
    frontier_ = std::max(frontier_, from); // earlier lines can no longer be asked for
    while (frontier_ < text_.size()) {
      const std::size_t start = frontier_;
      frontier_ = line_end(text_, start) + 1;
      add(start);
      if (next < lines.size()) {
        return lines[next];
      }
    }
    return std::string_view::npos;
  }

private:
  const std::size_t *lookup(std::string_view line) const {
    if (line.size() >= has_length_.size() || !has_length_[line.size()]) {
      return nullptr;
    }
    const auto it = index_.find(line);
    return it == index_.end() ? nullptr : &it->second;
  }

  /// Records the line that starts at `start` under the word it equals, if any.
  void add(std::size_t start) {
    const std::string_view line = line_text(text_, start, std::min(frontier_ - 1, text_.size()));
    if (const std::size_t *word = lookup(line)) {
      terminators_[*word].exact.push_back(start);
      terminators_[*word].tabbed.push_back(start);
      return;
    }
    std::size_t tabs = 0;
    while (tabs < line.size() && line[tabs] == '\t') {
      ++tabs;
    }
    if (tabs > 0) {
      if (const std::size_t *word = lookup(line.substr(tabs))) {
        terminators_[*word].tabbed.push_back(start);
      }
    }
  }

  std::string_view text_;
  /// Distinct words; the views point into the openers, which outlive the index.
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<std::size_t> word_of_; // per opener
  std::vector<bool> has_length_;     // per word length
  std::vector<Terminators> terminators_;
  std::size_t frontier_ = 0; // start of the first line not yet read
};

} // namespace

std::vector<HereDocument> here_documents(std::string_view text) {
  std::vector<HereDocument> documents;
  const std::vector<Opener> openers = find_openers(text);
  if (openers.empty()) {
    return documents;
  }
  TerminatorIndex terminators(text, openers);

  // Pairing, in text order; every search starts at or after the previous one.
  std::size_t resume = 0; // operators before this offset lie in a body or on a terminator line
  std::size_t k = 0;
  while (k < openers.size()) {
    if (openers[k].at < resume) {
      ++k;
      continue;
    }
    // The command line of this operator, over continued lines.
    std::size_t line_start = openers[k].at;
    std::size_t end = line_end(text, line_start);
    while (continues(text, line_start, end)) {
      line_start = end + 1;
      end = line_end(text, line_start);
    }
    std::size_t cursor = end + 1; // where the next body starts
    for (; k < openers.size() && openers[k].at < end; ++k) {
      const std::size_t terminator = terminators.find(k, openers[k].strip_tabs, cursor);
      if (terminator == std::string_view::npos) {
        continue; // no terminator: not a here-document
      }
      const std::size_t terminator_end = std::min(line_end(text, terminator) + 1, text.size());
      documents.push_back({.begin = cursor, .end = terminator_end});
      cursor = terminator_end;
    }
    resume = cursor;
  }
  return documents;
}

} // namespace quillet::formatting
