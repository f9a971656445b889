// Shell here-documents: finds the redirection operators and their delimiter words in one pass,
// then pairs them with terminator lines, reading each line at most once.
#include "model/status/format/heredoc.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "util/utf8.h"

namespace quillet::formatting {

namespace {

/// One `<<` or `<<-` operator with a well-formed delimiter word.
struct Opener {
  std::size_t at = 0;         // offset of the first '<'
  std::size_t word_start = 0; // the word, in the shared word buffer
  std::size_t word_size = 0;
  bool strip_tabs = false; // `<<-`
};

/// The operators of a text and their words, kept one after another in one buffer.
struct Openers {
  std::vector<Opener> list;
  std::string words;

  [[nodiscard]] std::string_view word(const Opener &opener) const {
    return std::string_view(words).substr(opener.word_start, opener.word_size);
  }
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
  std::size_t end = 0; // where scanning for further operators resumes
  bool ok = false;
};

/// Appends to `word` the delimiter word at `pos` after quote removal. Never reads past the line
/// feed that ends the line; an unclosed quote or a backslash before the line end spoils the
/// word (nothing is appended), and then the rest of the line is skipped (the shell would read
/// it as part of the quoted word).
ParsedWord parse_word(std::string_view text, std::size_t pos, std::string &word) {
  ParsedWord result;
  const std::size_t n = text.size();
  const std::size_t old_size = word.size();
  const auto spoiled = [&](std::size_t at) {
    const std::size_t feed = text.find('\n', at);
    result.end = feed == std::string_view::npos ? n : feed;
    result.ok = false;
    word.resize(old_size);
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
      word.append(text.substr(pos + 1, close - pos - 1));
      pos = close + 1;
    } else if (ch == '"') {
      ++pos;
      while (pos < n && text[pos] != '"' && text[pos] != '\n') {
        if (text[pos] == '\\' && pos + 1 < n) {
          const char next = text[pos + 1];
          if (next == '$' || next == '`' || next == '"' || next == '\\') {
            word.push_back(next);
            pos += 2;
            continue;
          }
        }
        word.push_back(text[pos]);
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
      word.push_back(text[pos + 1]);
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
      word.append(text.substr(pos, stop - pos));
      pos = stop;
      if (stop < run) {
        break;
      }
    } else {
      word.push_back(ch);
      ++pos;
    }
  }
  result.end = pos;
  result.ok = word.size() > old_size;
  return result;
}

/// Every operator with a well-formed word, in text order. Each byte is looked at a bounded
/// number of times: scanning resumes after the word (or after the line of a spoiled word).
Openers find_openers(std::string_view text) {
  Openers openers;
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
    const std::size_t word_start = openers.words.size();
    const ParsedWord parsed = parse_word(text, op, openers.words);
    if (parsed.ok) {
      openers.list.push_back({.at = pos,
                              .word_start = word_start,
                              .word_size = openers.words.size() - word_start,
                              .strip_tabs = strip_tabs});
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

/// The distinct words of the operators, numbered from 0: an open-addressing hash table over
/// views into the openers' word buffer, so interning needs no allocation per word.
class WordTable {
public:
  explicit WordTable(std::size_t capacity) {
    std::size_t size = 16;
    while (size < 2 * capacity) {
      size *= 2;
    }
    slots_.assign(size, kEmpty);
  }

  /// The number of `word`, added when new.
  std::size_t intern(std::string_view word) {
    std::size_t slot = slot_of(word);
    if (slots_[slot] == kEmpty) {
      slots_[slot] = words_.size();
      words_.push_back(word);
    }
    return slots_[slot];
  }

  /// The number of `word`, or npos.
  [[nodiscard]] std::size_t find(std::string_view word) const {
    const std::size_t number = slots_[slot_of(word)];
    return number == kEmpty ? std::string_view::npos : number;
  }

  [[nodiscard]] std::size_t size() const { return words_.size(); }

private:
  static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

  /// The slot that holds `word`, or the empty slot where it would go. The table is at most half
  /// full, so probing ends.
  [[nodiscard]] std::size_t slot_of(std::string_view word) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(word)&mask;
    while (slots_[slot] != kEmpty && words_[slots_[slot]] != word) {
      slot = (slot + 1) & mask;
    }
    return slot;
  }

  std::vector<std::size_t> slots_;
  std::vector<std::string_view> words_;
};

/// The candidate terminator lines of all words, indexed on demand: lines are read once, in
/// order, from a frontier that only moves forward, and only as far as a search needs.
class TerminatorIndex {
public:
  TerminatorIndex(std::string_view text, const Openers &openers)
      : text_(text), words_(openers.list.size()), word_of_(openers.list.size()) {
    std::size_t longest = 0;
    for (std::size_t i = 0; i < openers.list.size(); ++i) {
      const std::string_view word = openers.word(openers.list[i]);
      word_of_[i] = words_.intern(word);
      longest = std::max(longest, word.size());
    }
    has_length_.assign(longest + 1, false);
    for (const Opener &opener : openers.list) {
      has_length_[opener.word_size] = true;
      first_bytes_[static_cast<unsigned char>(openers.words[opener.word_start])] = true;
    }
    terminators_.resize(words_.size());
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
  /// The number of the word that `line` equals, or npos.
  [[nodiscard]] std::size_t lookup(std::string_view line) const {
    if (line.empty() || line.size() >= has_length_.size() || !has_length_[line.size()] ||
        !first_bytes_[static_cast<unsigned char>(line.front())]) {
      return std::string_view::npos;
    }
    return words_.find(line);
  }

  /// Records the line that starts at `start` under the word it equals, if any.
  void add(std::size_t start) {
    const std::string_view line = line_text(text_, start, std::min(frontier_ - 1, text_.size()));
    if (const std::size_t word = lookup(line); word != std::string_view::npos) {
      terminators_[word].exact.push_back(start);
      terminators_[word].tabbed.push_back(start);
      return;
    }
    std::size_t tabs = 0;
    while (tabs < line.size() && line[tabs] == '\t') {
      ++tabs;
    }
    if (tabs > 0) {
      if (const std::size_t word = lookup(line.substr(tabs)); word != std::string_view::npos) {
        terminators_[word].tabbed.push_back(start);
      }
    }
  }

  std::string_view text_;
  WordTable words_;
  std::vector<std::size_t> word_of_;    // per opener
  std::vector<bool> has_length_;        // per word length
  std::array<bool, 256> first_bytes_{}; // per first byte of a word
  std::vector<Terminators> terminators_;
  std::size_t frontier_ = 0; // start of the first line not yet read
};

} // namespace

std::vector<HereDocument> here_documents(std::string_view text) {
  std::vector<HereDocument> documents;
  const Openers openers = find_openers(text);
  if (openers.list.empty()) {
    return documents;
  }
  TerminatorIndex terminators(text, openers);

  // Pairing, in text order; every search starts at or after the previous one.
  const std::vector<Opener> &list = openers.list;
  std::size_t resume = 0; // operators before this offset lie in a body or on a terminator line
  std::size_t k = 0;
  while (k < list.size()) {
    if (list[k].at < resume) {
      ++k;
      continue;
    }
    // The command line of this operator, over continued lines.
    std::size_t line_start = list[k].at;
    std::size_t end = line_end(text, line_start);
    while (continues(text, line_start, end)) {
      line_start = end + 1;
      end = line_end(text, line_start);
    }
    std::size_t cursor = end + 1; // where the next body starts
    for (; k < list.size() && list[k].at < end; ++k) {
      const std::size_t terminator = terminators.find(k, list[k].strip_tabs, cursor);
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
