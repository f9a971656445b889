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

/// Start offsets of the lines that could end a here-document, per distinct word.
struct Terminators {
  std::vector<std::size_t> exact;  // the line equals the word
  std::vector<std::size_t> tabbed; // the line equals the word after its leading tabs
  std::size_t next_exact = 0;      // first entry not yet passed
  std::size_t next_tabbed = 0;
};

} // namespace

std::vector<HereDocument> here_documents(std::string_view text) {
  std::vector<HereDocument> documents;
  if (text.find("<<") == std::string_view::npos) {
    return documents;
  }
  const std::vector<Opener> openers = find_openers(text);
  if (openers.empty()) {
    return documents;
  }

  // Distinct words; the views point into `openers`, which no longer changes.
  std::unordered_map<std::string_view, std::size_t> index;
  std::vector<std::size_t> word_of(openers.size());
  std::size_t longest = 0;
  for (std::size_t i = 0; i < openers.size(); ++i) {
    word_of[i] = index.try_emplace(openers[i].word, index.size()).first->second;
    longest = std::max(longest, openers[i].word.size());
  }
  std::vector<bool> has_length(longest + 1, false);
  for (const Opener &opener : openers) {
    has_length[opener.word.size()] = true;
  }
  const auto lookup = [&](std::string_view line) -> const std::size_t * {
    if (line.size() > longest || !has_length[line.size()]) {
      return nullptr;
    }
    const auto it = index.find(line);
    return it == index.end() ? nullptr : &it->second;
  };

  // Candidate terminators: every line after the first operator's line that equals a word.
  std::vector<Terminators> terminators(index.size());
  std::size_t start = line_end(text, openers.front().at) + 1;
  while (start < text.size()) {
    const std::size_t end = line_end(text, start);
    const std::string_view line = line_text(text, start, end);
    const std::size_t *word = lookup(line);
    if (word != nullptr) {
      terminators[*word].exact.push_back(start);
      terminators[*word].tabbed.push_back(start);
    } else {
      std::size_t tabs = 0;
      while (tabs < line.size() && line[tabs] == '\t') {
        ++tabs;
      }
      if (tabs > 0 && (word = lookup(line.substr(tabs))) != nullptr) {
        terminators[*word].tabbed.push_back(start);
      }
    }
    start = end + 1;
  }

  // Pairing, in text order. Every search starts at or after the previous one, so each list is
  // walked once from front to back.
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
      Terminators &found = terminators[word_of[k]];
      std::vector<std::size_t> &lines = openers[k].strip_tabs ? found.tabbed : found.exact;
      std::size_t &next = openers[k].strip_tabs ? found.next_tabbed : found.next_exact;
      while (next < lines.size() && lines[next] < cursor) {
        ++next;
      }
      if (next == lines.size()) {
        continue; // no terminator: not a here-document
      }
      const std::size_t terminator_end = std::min(line_end(text, lines[next]) + 1, text.size());
      documents.push_back({.begin = cursor, .end = terminator_end});
      cursor = terminator_end;
    }
    resume = cursor;
  }
  return documents;
}

} // namespace quillet::formatting
