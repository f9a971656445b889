// Tests of the layout fix around shell here-documents and escaped trailing blanks: what the
// normal form keeps, that the fix settles, and that programs still accept what the fixed
// here-documents and scriptlets of real spec files hold.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/format/apply_edits.h"
#include "core/format/corpus.h"
#include "corpus_files.h"
#include "files.h"
#include "model/status/format/heredoc.h"
#include "model/status/format/tabs.h"

namespace quillet {
namespace {

using formatting::here_documents;
using formatting::HereDocument;
using formatting::normal_form;
using formatting::tabs;

struct Case {
  const char *label;
  std::string text;
  std::string normal;
};

// Each case shows that here-document bodies and their terminator lines come through unchanged,
// while lines outside them are still rewritten. For example, "  make" after the EOF line becomes "
// make", but "\t$(CC)" inside the body keeps its tab. Where no body is recognised, its lines are
// treated as ordinary lines. This covers a here-string, an unterminated body, a terminator with a
// trailing blank, or a blank-indented terminator, and it turns "\tx" into "    x".
TEST(HereDocumentLayout, NormalFormKeepsBodiesAndTerminators) {
  const Case cases[] = {
      {"Makefile with tab recipes",
       "%build\ncat > Makefile <<EOF\nall:\n\t$(CC) -o x x.c\n\nclean:\n\trm x\nEOF\n  make\n",
       "%build\ncat > Makefile <<EOF\nall:\n\t$(CC) -o x x.c\n\nclean:\n\trm x\nEOF\n    make\n"},
      {"no blanks around the operator", "cat>local.mk<<EOF\n\tx  \nEOF\n",
       "cat>local.mk<<EOF\n\tx  \nEOF\n"},
      {"<<- with tab-indented body and terminator",
       "%post\nif true; then\n\tcat <<-EOF\n\t\tindented\n\tEOF\nfi\n",
       "%post\nif true; then\n    cat <<-EOF\n\t\tindented\n\tEOF\nfi\n"},
      {"<<- in a command substitution", "SBAT=$(cat <<- EOF\n\tlinux,1\n\tEOF\n\t)\n",
       "SBAT=$(cat <<- EOF\n\tlinux,1\n\tEOF\n    )\n"},
      {"single-quoted word", "cat <<'EOF'\n\tx\nEOF\n", "cat <<'EOF'\n\tx\nEOF\n"},
      {"double-quoted word", "cat << \"EOF\"\n\tx\nEOF\n", "cat << \"EOF\"\n\tx\nEOF\n"},
      {"backslashed word", "cat <<\\EOF\n\tx\nEOF\n", "cat <<\\EOF\n\tx\nEOF\n"},
      {"quotes are removed from the word", "cat <<'E O'F\n\t'E O'F\n\tx\nE OF\n\ty\n",
       "cat <<'E O'F\n\t'E O'F\n\tx\nE OF\n    y\n"},
      {"word ended by a redirection", "cat <<EOF>out\n\tx\nEOF\n", "cat <<EOF>out\n\tx\nEOF\n"},
      {"word ended by a pipe", "cat <<EOF|tee x\n\tx\nEOF\n", "cat <<EOF|tee x\n\tx\nEOF\n"},
      {"two here-documents on one line", "cat <<A - <<'B'\n\ta\nA\n\tb\nB\n\tc\n",
       "cat <<A - <<'B'\n\ta\nA\n\tb\nB\n    c\n"},
      {"the first of two never terminated", "cat <<A <<B\n\tb\nB\n\tc\n",
       "cat <<A <<B\n\tb\nB\n    c\n"},
      {"here-string", "cat <<<EOF\n\tx\nEOF\n", "cat <<<EOF\n    x\nEOF\n"},
      {"unterminated", "cat <<EOF\n\tx\n  y\n", "cat <<EOF\n    x\n    y\n"},
      {"terminator with a trailing blank is none", "cat <<EOF\n\tx\nEOF \n",
       "cat <<EOF\n    x\nEOF\n"},
      {"tab-indented terminator ends only <<-", "cat <<EOF\n\tx\n\tEOF\n",
       "cat <<EOF\n    x\n    EOF\n"},
      {"blank-indented terminator ends nothing", "cat <<-EOF\n\tx\n    EOF\n",
       "cat <<-EOF\n    x\n    EOF\n"},
      {"indentation outside still fixed", "\tcat <<EOF\n\tx\nEOF\n  y  \n",
       "    cat <<EOF\n\tx\nEOF\n    y\n"},
      {"CRLF inside", "cat <<EOF\r\n\tx  \r\n\r\nEOF\r\n\ty\r\n",
       "cat <<EOF\n\tx  \n\nEOF\n    y\n"},
      {"operators in a body are data", "cat <<A\n\tcat <<B\nA\n\tx\nB\n",
       "cat <<A\n\tcat <<B\nA\n    x\nB\n"},
      {"body after a continued command line", "cat <<EOF \\\n  | tr a b\n\tx\nEOF\n",
       "cat <<EOF \\\n    | tr a b\n\tx\nEOF\n"},
      {"terminator on the last line without a line feed", "cat <<EOF\n\tx\nEOF",
       "cat <<EOF\n\tx\nEOF\n"},
      {"trailing empty lines after a terminator go", "cat <<EOF\n\tx\nEOF\n\n\n",
       "cat <<EOF\n\tx\nEOF\n"},
      {"empty word", "cat <<''\n\tx\n\n", "cat <<''\n    x\n"},
      {"unclosed quote", "cat <<'EOF\n\tx\nEOF\n", "cat <<'EOF\n    x\nEOF\n"},
      {"operator without a word", "cat <<\n\tx\n", "cat <<\n    x\n"},
      {"trailing no-break space is not part of the word", "cat <<EOF\u00a0\n\tx\nEOF\n",
       "cat <<EOF\n\tx\nEOF\n"},
  };
  // SCOPED_TRACE prints the label, so a failing expectation names its case rather than only the
  // two long strings.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(normal_form(c.text), c.normal);
  }
}

TEST(HereDocumentLayout, EscapedTrailingBlankStays) {
  const Case cases[] = {
      {"escaped blank", "%global opt --with-a\\ \n%global b 1\n",
       "%global opt --with-a\\ \n%global b 1\n"},
      {"all white space after the backslash", "  a\\ \t \nb\n", "    a\\ \t \nb\n"},
      {"CRLF line end", "a\\ \r\nb\r\n", "a\\ \nb\n"},
      {"a bare carriage return last is a line end", "a\\ \r", "a\\ \n"},
      {"a continuation backslash stays as it is", "a \\\n  b\n", "a \\\n    b\n"},
      {"other trailing blanks still go", "a\\b  \n", "a\\b\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(normal_form(c.text), c.normal);
  }
}

// Inside the quoted EOF body, "echo hi  " has trailing blanks and "   " is a blank-only line. Both
// are body data, so tabs must report neither a diagnostic nor an action.
TEST(HereDocumentLayout, DifferencesOnlyInsideHereDocumentsAreNoFinding) {
  const std::string text = "%build\ncat > Makefile << 'EOF'\nall:\n\techo hi  \n   \nEOF\nmake\n";
  const CheckResult result = tabs(text);
  EXPECT_TRUE(result.diagnostics.empty());
  EXPECT_TRUE(result.actions.empty());
}

TEST(HereDocuments, RangesFollowOneAnother) {
  // Bodies of two operators on one line: the second starts after the first's terminator.
  const std::string text = "x <<A <<-B\na\nA\n\tb\n\tB\ny\n";
  // Worked offsets: "x <<A <<-B\n" is 11 bytes, so the first body starts at 11. "a\nA\n" is 4
  // bytes, so it ends at 15, where the <<- body "\tb\n\tB\n" (6 bytes) begins and runs to 21.
  const std::vector<HereDocument> expected = {{11, 15}, {15, 21}};
  EXPECT_EQ(here_documents(text), expected);
  // Each range covers the body together with its terminator line and that line's line feed.
  EXPECT_EQ(text.substr(11, 10), "a\nA\n\tb\n\tB\n");
  // Text with no operator, including the empty text, yields no ranges.
  EXPECT_TRUE(here_documents("no operator\n").empty());
  EXPECT_TRUE(here_documents("").empty());
}

/// Texts built from the pieces that matter to here-documents and line ends.
std::vector<std::string> random_texts() {
  // The pieces include ready-made terminator lines, so random joins often close a body. They also
  // include the multi-byte no-break space and a lone 0xff byte, which exercise undecodable input.
  const char *pieces[] = {"<<",   "<<-",       "<<<",     " ",     "\t",      "\n",  "\r\n",
                          "\r",   "EOF",       "A",       "'",     "\"",      "\\",  "$(",
                          ")",    ";",         ">",       "|",     "x",       "\f",  "\u00a0",
                          "\xff", "\n\tEOF\n", "\nEOF\n", "\nA\n", "\n\tA\n", "\\ ", "#"};
  std::vector<std::string> texts;
  // With a fixed seed, the same 3000 texts are generated on every run, so a failure can be
  // reproduced.
  std::uint32_t seed = 2024;
  const auto next = [&seed] {
    // This is a linear congruential step. Bits 16 to 30 are returned, which gives values from 0 to
    // 32767.
    seed = seed * 1103515245U + 12345U;
    return (seed >> 16U) & 0x7FFFU;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // Each text holds 0 to 39 pieces, so an empty text is among the inputs.
    const std::uint32_t count = next() % 40;
    for (std::uint32_t k = 0; k < count; ++k) {
      text += pieces[next() % std::size(pieces)];
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// Normalising a text a second time must change nothing. Every here-document range must also lie
// inside the text, with begin not after end.
TEST(HereDocumentLayout, FixSettlesOnRandomTexts) {
  for (const std::string &text : random_texts()) {
    // The text is printed escaped, so control bytes and invalid UTF-8 stay readable in the failure
    // output.
    SCOPED_TRACE(::testing::PrintToString(text));
    const std::string once = normal_form(text);
    // ASSERT stops at the first failing text, which keeps the output to a single case.
    ASSERT_EQ(normal_form(once), once);
    for (const HereDocument &document : here_documents(text)) {
      ASSERT_LE(document.begin, document.end);
      ASSERT_LE(document.end, text.size());
    }
  }
}

TEST(HereDocumentLayout, HostileInputIsHandled) {
  // Long runs of operators, unclosed quotes and white space inside words; the results only
  // need to be sane here (the update benchmarks watch the time).
  const std::size_t size = 1 << 18;
  // Each input is about 2^18 bytes. They cover runs of '<', repeated unclosed "<<'", and the cases
  // built below.
  std::vector<std::string> texts = {
      std::string(size, '<'),
      [&] {
        std::string t;
        while (t.size() < size) {
          t += "<<'";
        }
        return t;
      }(),
      [&] {
        std::string t;
        for (std::size_t i = 0; t.size() < size; ++i) {
          t += "cat <<W" + std::to_string(i) + "\n\tx\n";
        }
        return t;
      }(),
      "<<A" + std::string(size, '\f') + "x\n" + std::string(size, '\f') + "\n",
      std::string(size, '\t') + "<<-" + std::string(size, 'E') + "\n\t" + std::string(size, 'E'),
  };
  // Only idempotence is checked here; the exact output of these inputs is not pinned down.
  for (const std::string &text : texts) {
    const std::string once = normal_form(text);
    EXPECT_EQ(normal_form(once), once);
  }
}

/// Runs `command` through the shell; its exit status, or -1 when it did not exit.
int shell(const std::string &command) {
  const int status = std::system(command.c_str());
  // std::system gives -1 when it could not run the shell. A child stopped by a signal has no exit
  // code, so that case also maps to -1.
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string corpus_file(const char *name) {
  return testing::read_file(quillet::corpus::file(name).string());
}

/// The lines of `text` from the first one that contains `opener` up to and including the first
/// later line for which `last` holds.
template <typename Last>
std::string lines_from(const std::string &text, std::string_view opener, Last last,
                       bool include_opener) {
  // A missing opener records a non-fatal failure and returns an empty string, so the caller's
  // later expectations also fail but the test keeps running.
  const std::size_t at = text.find(opener);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no line with " << opener;
    return {};
  }
  std::size_t start = text.find('\n', at) + 1;
  std::string out;
  if (include_opener) {
    // This copies the opener's whole line including its line feed. On the first line, rfind gives
    // npos, and npos + 1 wraps to 0.
    out = text.substr(text.rfind('\n', at) + 1, start - text.rfind('\n', at) - 1);
  }
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const std::string line = text.substr(start, feed - start);
    out += line + "\n";
    // The predicate sees each line without its line feed, and the matching line is kept in the
    // output.
    if (last(line)) {
      return out;
    }
    start = feed + 1;
  }
  ADD_FAILURE() << "no end after " << opener;
  return out;
}

// If tabs offers no action, the text is already in normal form and is returned unchanged.
// Otherwise its first action, the whole-document rewrite, is applied.
std::string fixed(const std::string &text) {
  const CheckResult result = tabs(text);
  return result.actions.empty()
             ? text
             : testing::apply_action(text, testing::full(result, result.actions.at(0)));
}

TEST(HereDocumentPrograms, FixedMakefilesStillParse) {
  // A small Makefile with tab recipes, and the Makefile fragment that vdr's %build writes.
  const std::string fixture = "%build\n  cat > Makefile <<EOF\nall: x\n\t@echo all\n\nx:\n"
                              "\t@echo x  \nEOF\n\tmake\n";
  const std::string vdr = corpus_file("vdr.spec");
  struct Source {
    const char *label;
    std::string text;
    std::string opener;
  };
  const Source sources[] = {
      {"fixture", fixture, "cat > Makefile <<EOF"},
      {"vdr.spec", vdr, "cat << EOF > Make.config"},
  };
  testing::TempDir dir;
  for (const Source &source : sources) {
    SCOPED_TRACE(source.label);
    // Only a line that is exactly "EOF" ends the body, so an indented or blank-trailed EOF would
    // not match.
    const auto is_end = [](const std::string &line) { return line == "EOF"; };
    const std::string before = lines_from(source.text, source.opener, is_end, false);
    // Fixing the document must leave the Makefile body byte for byte as it was.
    const std::string after = lines_from(fixed(source.text), source.opener, is_end, false);
    EXPECT_EQ(after, before);
    // Dropping 4 bytes removes the final "EOF\n", which leaves only the Makefile text.
    const std::string body = after.substr(0, after.size() - 4); // without the terminator
    const auto path = dir.write("Makefile", body);
    // With -n, make does not run recipes. The --eval line adds a goal with an empty recipe, so the
    // exit status only reflects whether make accepts the file, tab recipes included. Output goes
    // to make.log.
    const std::string command = "make -n -f '" + path.string() +
                                "' --eval 'quillet-check-goal: ; @:' quillet-check-goal > '" +
                                (dir.path() / "make.log").string() + "' 2>&1";
    // On failure, make's log is printed next to the status.
    EXPECT_EQ(shell(command), 0) << testing::read_file(dir.path() / "make.log");
  }
}

TEST(HereDocumentPrograms, FixedTabStrippingScriptletsStillParse) {
  // A %post whose <<- terminator is tab-indented, and the SBAT command substitution of the
  // kernel's %install.
  const std::string fixture = "%post\nif [ $1 -eq 1 ]; then\n\tcat >> /etc/x.conf <<-EOF\n"
                              "\t\tkey = value\n\tEOF\nfi\n";
  const std::string kernel = corpus_file("kernel.spec");
  struct Source {
    const char *label;
    std::string text;
    std::string opener;
    std::string last;
  };
  const Source sources[] = {
      {"fixture", fixture, "if [ $1 -eq 1 ]; then", "fi"},
      {"kernel.spec", kernel, "SBAT=$(cat <<- EOF", ")"},
  };
  testing::TempDir dir;
  for (const Source &source : sources) {
    SCOPED_TRACE(source.label);
    // A line ends the script when its text after leading blanks and tabs equals source.last. A
    // blank-only line never matches, because find_first_not_of returns npos.
    const auto is_end = [&](const std::string &line) {
      const std::size_t first = line.find_first_not_of(" \t");
      return first != std::string::npos && line.substr(first) == source.last;
    };
    // The opener line is included, so the script starts at "if" or at "SBAT=$(". A lone ")" or
    // "fi" would not parse without it.
    const std::string script = lines_from(fixed(source.text), source.opener, is_end, true);
    const auto path = dir.write("scriptlet.sh", script);
    // bash -n reads the commands without executing them, so the status tells whether the fixed
    // scriptlet still parses.
    const std::string command =
        "bash -n '" + path.string() + "' > '" + (dir.path() / "bash.log").string() + "' 2>&1";
    EXPECT_EQ(shell(command), 0) << script << testing::read_file(dir.path() / "bash.log");
  }
}

} // namespace
} // namespace quillet
