// Shared pieces of the benchmark binaries.
#include "support.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <benchmark/benchmark.h>

#include "corpus_files.h"
#include "load/macro.h"

namespace bench {

namespace fs = std::filesystem;

// Streams the whole file in one insertion. Binary mode keeps line feeds and carriage returns byte
// for byte, so the text matches the bytes on disk.
std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

std::vector<fs::path> corpus_files() {
  struct Entry {
    std::uintmax_t size;
    fs::path path;
  };
  // Sizes and paths are gathered first, so the sort compares stored sizes instead of asking the
  // file system on every comparison.
  std::vector<Entry> entries;
  for (fs::path &path : quillet::corpus::spec_files()) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // A file whose size cannot be read counts as size 0, so it sorts among the smallest.
    entries.push_back({ec ? 0 : size, std::move(path)});
  }
  // Breaking ties by path gives the same order on every run, whatever order the corpus lists its
  // files in.
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    return a.size != b.size ? a.size < b.size : a.path < b.path;
  });
  std::vector<fs::path> paths;
  paths.reserve(entries.size());
  for (auto &entry : entries) {
    paths.push_back(std::move(entry.path));
  }
  return paths;
}

// The three picks are fixed names, not computed from corpus_files(), so adding files to the corpus
// does not move them.
CorpusPick pick_corpus() {
  CorpusPick pick;
  pick.median = quillet::corpus::file("hw-probe.spec");
  pick.p99 = quillet::corpus::file("cockpit.spec");
  pick.largest = quillet::corpus::file("dummy-test-package-gloster.spec");
  return pick;
}

quillet::Macros system_macros() {
  quillet::Macros macros;
  macros.path.push_back("/usr/lib/rpm/macros");
  macros.path.push_back("/usr/lib/rpm/macros.d");
  std::vector<std::string> platforms;
  std::error_code ec;
  // With the error-code overload, a missing platform directory sets `ec` and yields no entries
  // instead of throwing. Only entries that hold a regular file named macros are added.
  for (const auto &entry : fs::directory_iterator("/usr/lib/rpm/platform", ec)) {
    if (fs::is_regular_file(entry.path() / "macros", ec)) {
      platforms.push_back((entry.path() / "macros").string());
    }
  }
  // Directory iteration order is unspecified, so sorting keeps the platform files in a stable
  // order. They come after the main file and macros.d.
  std::sort(platforms.begin(), platforms.end());
  macros.path.insert(macros.path.end(), platforms.begin(), platforms.end());
  return macros;
}

const quillet::Macroses &system_table() {
  // The table is loaded once, on the first call, and every Status built from it shares it. Load
  // messages go to a stream that is then dropped.
  static const quillet::Macroses table = [] {
    quillet::Macroses loaded = quillet::Macroses::make_default();
    std::ostringstream err;
    quillet::load(system_macros(), loaded, err);
    return loaded;
  }();
  return table;
}

// Each view keeps its line feed and points into `text`, so `text` must outlive the result. For
// "a\nb" the lines are "a\n" and "b". "a\n" gives one line, and an empty text gives none.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    // A last line without a line feed runs to the end of the text.
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Same cut as split_lines, but every line is copied into its own string, so the cost includes
// copying every byte.
std::vector<std::string> split_lines_owned(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

double thread_cpu_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double cpu_ns_per_call(const std::function<void()> &work, double min_ns) {
  constexpr int kBatches = 5;
  double best = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    std::size_t runs = 0;
    const double start = thread_cpu_ns();
    double elapsed = 0;
    // Each batch makes at least two calls, so even a call slower than the batch budget gives a
    // mean over more than one run.
    do {
      work();
      ++runs;
      elapsed = thread_cpu_ns() - start;
    } while (elapsed < min_ns / kBatches || runs < 2);
    const double mean = elapsed / static_cast<double>(runs);
    // Example: with min_ns 5e6 each batch runs for at least 1 ms, and batch means of 12, 10 and 11
    // µs give 10 µs.
    best = batch == 0 ? mean : std::min(best, mean);
  }
  return best;
}

// The lambdas capture the view, not a copy of the text, so the caller's text must live through the
// call.
double split_ns(std::string_view text, double min_ns, bool owned) {
  if (owned) {
    return cpu_ns_per_call(
        [text] {
          auto lines = split_lines_owned(text);
          // DoNotOptimize and ClobberMemory keep the split and its writes from being removed as
          // unused.
          benchmark::DoNotOptimize(lines.data());
          benchmark::ClobberMemory();
        },
        min_ns);
  }
  return cpu_ns_per_call(
      [text] {
        auto lines = split_lines(text);
        benchmark::DoNotOptimize(lines.data());
        benchmark::ClobberMemory();
      },
      min_ns);
}

namespace {

// Appends whole units while they fit, then pads with 'x' to exactly `bytes`. With long_line's
// 31-byte unit and bytes 100, three units make 93 bytes; a fourth would make 124, so seven 'x'
// follow.
std::string repeat_to(std::string_view unit, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() + unit.size() <= bytes) {
    out.append(unit);
  }
  out.append(bytes - out.size(), 'x');
  return out;
}

} // namespace

std::string unclosed_paren(std::size_t lines) {
  static constexpr std::string_view kBody[] = {"Name: pathological\n",
                                               "BuildRequires: gcc-c++ >= 12\n",
                                               "%build\n",
                                               "make %{?_smp_mflags} V=1\n",
                                               "# comment line\n",
                                               "\n",
                                               "%if 0%{?fedora}\n",
                                               "install -m 0644 foo %{buildroot}%{_bindir}/foo\n",
                                               "%endif\n"};
  std::string text = "(\n";
  for (std::size_t i = 1; i < lines; ++i) {
    // The body cycles from index 1, and i = 9 wraps back to the Name line. None of the body lines
    // holds a closing parenthesis.
    text.append(kBody[i % std::size(kBody)]);
  }
  return text;
}

std::string long_line(std::size_t bytes) {
  return repeat_to("make install DESTDIR=buildroot ", bytes);
}

// Each use adds the 19 bytes " %{undefined_macro}", all on the one line after "echo".
std::string macro_uses(std::size_t count) {
  std::string text = "echo";
  text.reserve(count * 16 + 8);
  for (std::size_t i = 0; i < count; ++i) {
    text.append(" %{undefined_macro}");
  }
  text.push_back('\n');
  return text;
}

std::string wide_header(std::size_t bytes) {
  // The "# ", a body of bytes - 3 and the line feed make each comment line exactly `bytes` long.
  // For 1024, the body is 1021 bytes.
  std::string line = "# " + repeat_to("spec file header words ", bytes - 3) + "\n";
  std::string text;
  text.reserve(line.size() * 14 + 256);
  for (int i = 0; i < 14; ++i) {
    text.append(line);
  }
  text.append("Name: pathological\nVersion: 1.0\nRelease: 1\n\n%description\nText.\n");
  return text;
}

std::string nested_openers(std::size_t count) {
  std::string text;
  text.reserve(count * 2 + 1);
  for (std::size_t i = 0; i < count; ++i) {
    // The line holds only openers, with no closing brace anywhere.
    text.append("%{");
  }
  text.push_back('\n');
  return text;
}

std::string here_documents(std::size_t count) {
  std::string text = "Name: x\n\n%build\n";
  for (std::size_t i = 0; i < count; ++i) {
    // Indices 3, 7, 11 and so on get the terminated Makefile here-document. Every other index
    // opens one with W followed by its index, and no later line ends it.
    if (i % 4 == 3) {
      text.append("cat > Makefile <<'EOF'\nall:\n\t$(CC) -o x x.c\nEOF\n");
    } else {
      text.append("  cat <<W").append(std::to_string(i)).append(" > f\n\techo <<- \"$x\"\n");
    }
  }
  return text;
}

} // namespace bench
