// The macro use check: reports unknown macros, reads definitions out of active conditional
// forms and expands the simple and braced uses it can resolve. Runs inside one document's
// update; touches only that document's state.
#include <algorithm>
#include <utility>

#include "model/diagnostic/messages.h"
#include "model/macros/check.h"
#include "model/macros/parser.h"
#include "model/status/status.h"
#include "util/position.h"
#include "util/utf8.h"

namespace quillet {

namespace {

std::uint32_t shift(std::uint32_t character, std::uint32_t column) {
  return saturate_u32(std::uint64_t{character} + column);
}

Range shifted(Range range, std::uint32_t column) {
  range.start.character = shift(range.start.character, column);
  range.end.character = shift(range.end.character, column);
  return range;
}

/// Records in the last diagnostic of `status` that its range counts code points from `column`.
void count_code_points(Status &status, std::uint32_t column) {
  Diagnostic &diagnostic = status.dynamic.diagnostics.back();
  diagnostic.code_point_columns = true;
  diagnostic.code_point_base = column;
}

bool is_conditional_keyword(std::string_view name) {
  return name == "if" || name == "else" || name == "endif";
}

std::string join(const std::vector<std::string_view> &words, std::size_t from) {
  std::string joined;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (i > from) {
      joined += ' ';
    }
    joined += words[i];
  }
  return joined;
}

/// An expansion kept for the result: the bytes of the use and the trimmed value.
struct Expansion {
  std::size_t begin;
  std::size_t end;
  std::string value;
};

/// The check itself: reports, definitions and, when `expansions` is given, the resolved uses
/// right to left (uses never overlap, so the caller rebuilds the text once).
void check(Status &status, std::string_view text, std::uint32_t line, std::uint32_t column,
           std::vector<Expansion> *expansions) {
  if (text.find('%') == std::string_view::npos) {
    return; // every use starts with '%'
  }
  Dynamic &dynamic = status.dynamic;
  const std::vector<macros::Use> uses = macros::scan(line, text);
  const std::vector<std::string> &skip = status.profile.macros.skip;

  for (auto it = uses.rbegin(); it != uses.rend(); ++it) {
    const Type &use = it->type;
    if (std::find(skip.begin(), skip.end(), use.name) != skip.end() ||
        is_conditional_keyword(use.name)) {
      continue;
    }
    switch (use.kind) {
    case MacroKind::Shell:
    case MacroKind::Parametric:
    case MacroKind::Expr:
      break;
    case MacroKind::Simple:
    case MacroKind::Braced:
      if (const Macro *definition = status.macros.find(use.name)) {
        if (expansions != nullptr) {
          expansions->push_back(
              Expansion{it->begin, it->end, std::string(utf8::trim(definition->value))});
        }
      } else {
        dynamic.diagnostics.push_back(Diagnostic{shifted(use.range, column), Severity::Warning,
                                                 "Макрос не найден: '" + use.name + "'",
                                                 SharedText(), FindingKind::UndefinedMacro, true});
        count_code_points(status, column);
      }
      break;
    case MacroKind::IfDefined:
    case MacroKind::IfNotDefined: {
      const bool defined = status.macros.find(use.name) != nullptr;
      std::string joined;
      for (const std::string &arg : use.args) {
        joined += arg;
      }
      const bool active =
          !utf8::trim(joined).empty() && (use.kind == MacroKind::IfDefined ? defined : !defined);
      if (!active) {
        break;
      }
      const std::vector<std::string_view> words = utf8::split_words(joined);
      const std::string_view first = words.front();
      const std::string_view quoted = use.args.front();
      const Range range = shifted(use.range, column);
      if (first == "%define" || first == "%global") {
        if (words.size() >= 3) {
          status.macros.from_spec(std::string(words[1]), dynamic.file.uri, join(words, 2), range);
        } else {
          dynamic.diagnostics.push_back(macros_deficiency_arguments(quoted, range));
          count_code_points(status, column);
        }
      } else if (first == "%bcond_with" || first == "%bcond_without") {
        if (words.size() >= 2) {
          status.macros.from_spec("with_" + std::string(words[1]), dynamic.file.uri,
                                  first == "%bcond_with" ? "0" : "1", range);
        } else {
          dynamic.diagnostics.push_back(macros_deficiency_arguments(quoted, range));
          count_code_points(status, column);
        }
      } else if (first == "%undefine") {
        dynamic.diagnostics.push_back(
            Diagnostic{range, Severity::Hint,
                       "Проверка выполнения " + std::string(quoted) + " пока не реализована",
                       SharedText(), FindingKind::UndefineInCondition, true});
        count_code_points(status, column);
      }
      break;
    }
    }
  }
}

} // namespace

void check_macros(Status &status, std::string_view text, std::uint32_t line, std::uint32_t column) {
  // Most statements hold no '%': they are done before `check` sets up its frame.
  if (text.find('%') != std::string_view::npos) {
    check(status, text, line, column, nullptr);
  }
}

std::string Status::process_macros(std::string_view text, std::uint32_t line,
                                   std::uint32_t column) {
  std::vector<Expansion> expansions;
  check(*this, text, line, column, &expansions);

  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  for (auto it = expansions.rbegin(); it != expansions.rend(); ++it) {
    result.append(text.substr(copied, it->begin - copied));
    result.append(it->value);
    copied = it->end;
  }
  result.append(text.substr(copied));
  return result;
}

} // namespace quillet
