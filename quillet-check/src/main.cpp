// quillet-check: the language server's analysis from the command line, for CI, hooks and
// whole trees of spec files. Files are analysed on a pool of threads and their reports printed
// in the order of the paths as soon as every earlier file is done, through a bounded window:
// memory depends on the number of jobs and the largest file, not on the size of the tree.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check.h"
#include "config/config.h"
#include "file/read.h"
#include "profile/profile.h"
#include "quillet_version.h"
#include "report.h"
#include "rpm_profile.h"
#include "walk.h"

using namespace quillet;
using namespace quillet::check;

namespace {

// Printed as is by -h/--help; the kind names and levels listed here are the ones parse_kinds and
// severity_level accept, and severity_level also takes "info".
constexpr std::string_view kUsage = R"(Usage: quillet-check [options] PATH...

Checks RPM spec files with the analysis of quillet-server: undefined macros, directives without
arguments, layout (indentation, tag alignment) and, when the profile enables it, the license
header. Each PATH is a spec file, a directory searched recursively for *.spec, or - for one spec
read from standard input.

Options:
  --profile NAME        profile of the configuration to check under (default: default)
  --config FILE         configuration file to read instead of the server's own
  --format FORMAT       text (default): path:line:column: severity: message [kind]
                        json: one JSON object per file with the diagnostics and their kinds
                        sarif: one SARIF 2.1.0 log, one rule per kind
                        github: GitHub Actions workflow commands (::warning file=…)
  --select KIND,...     report only findings of these kinds
  --ignore KIND,...     report no findings of these kinds
  --fail-on LEVEL       error, warning (default), information or hint: exit 1 when a
                        reported finding at or above LEVEL remains
  --statistics          print the number of findings of each kind
  --fix[=KIND,...]      apply the fixes (of these kinds: layout, tag-alignment,
                        license-header) and write the files back; with - print the fixed text
  --diff                print the fixes as a unified diff instead of writing them
  --stdin-filename NAME the path reported for - (and used by --diff)
  -j, --jobs N          number of files checked at once (default: number of processors)
  -q, --quiet           no progress line, no summary, no notes about fixed files
  --print-rpm-profile NAME
                        print a profile table NAME whose macros.path lists the macro files
                        of this machine's rpm, in rpm's order; with --write also append it
                        to the configuration file (--config FILE, or the server's own)
  -h, --help            show this help and exit
  --version             show the version and exit

Kinds: undefined-macro, missing-arguments, undefine-in-condition, tag-alignment, layout,
license-header.

Exit status: 0 no reported findings at or above --fail-on, 1 findings, 2 usage or I/O error.
)";

// Limit of a configuration file; real ones are a few kilobytes.
constexpr std::size_t kMaxConfigSize = std::size_t{16} << 20;

// Filled by parse_options; `jobs` 0 lets run pick the processor count, and directories among
// `paths` are expanded later by collect.
struct Options {
  std::string profile = "default";
  std::optional<std::string> config;
  ReportSettings report;
  Fixing fixing;
  Selection selection;
  bool statistics = false;
  std::optional<std::string> stdin_filename;
  unsigned jobs = 0;
  std::vector<std::string> paths;
  std::optional<std::string> rpm_profile;
  bool write = false;
};

// Returns 2, the usage-error exit status, so callers can return its result directly.
int usage_error(const std::string &message) {
  std::cerr << "quillet-check: " << message << "\nTry 'quillet-check --help'.\n";
  return 2;
}

// Levels 1 (error) to 4 (hint), the same numbers that index Totals::by_severity.
std::optional<int> severity_level(std::string_view name) {
  if (name == "error")
    return 1;
  if (name == "warning")
    return 2;
  if (name == "information" || name == "info")
    return 3;
  if (name == "hint")
    return 4;
  return std::nullopt;
}

/// The kinds of a comma-separated list, or the first name that is no kind.
std::optional<std::string> parse_kinds(std::string_view list, std::vector<FindingKind> &kinds) {
  std::size_t at = 0;
  // "<=" lets the loop see a name after a trailing comma: "layout,tag-alignment" yields "layout"
  // (comma at 6), then "tag-alignment" (comma taken as size 20), and stops at 21; "layout," also
  // looks up an empty name.
  while (at <= list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string_view name = list.substr(at, comma - at);
    const auto kind = finding_kind(name);
    if (!kind)
      return std::string(name);
    kinds.push_back(*kind);
    at = comma + 1;
  }
  return std::nullopt;
}

// Values start at 256 so they never collide with the short option characters 'j', 'q' and 'h' that
// getopt_long also returns.
enum LongOnly : int {
  kProfile = 256,
  kConfig,
  kFormat,
  kFailOn,
  kFix,
  kDiff,
  kSelect,
  kIgnore,
  kStatistics,
  kStdinFilename,
  kVersion,
  kPrintRpmProfile,
  kWrite,
};

/// Fills `options` from the command line; a value means: exit now with that status.
std::optional<int> parse_options(int argc, char **argv, Options &options) {
  static const option kOptions[] = {
      {"profile", required_argument, nullptr, kProfile},
      {"config", required_argument, nullptr, kConfig},
      {"format", required_argument, nullptr, kFormat},
      {"fail-on", required_argument, nullptr, kFailOn},
      {"fix", optional_argument, nullptr, kFix},
      {"diff", no_argument, nullptr, kDiff},
      {"select", required_argument, nullptr, kSelect},
      {"ignore", required_argument, nullptr, kIgnore},
      {"statistics", no_argument, nullptr, kStatistics},
      {"stdin-filename", required_argument, nullptr, kStdinFilename},
      {"jobs", required_argument, nullptr, 'j'},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {"print-rpm-profile", required_argument, nullptr, kPrintRpmProfile},
      {"write", no_argument, nullptr, kWrite},
      {nullptr, 0, nullptr, 0},
  };
  std::optional<std::vector<FindingKind>> selected;
  std::vector<FindingKind> ignored;
  std::optional<std::vector<FindingKind>> fix_kinds;
  // opterr 0 silences getopt's own messages so usage_error writes them all; resetting optind
  // restarts the scan, and the leading ':' in the option string makes a missing value return ':'
  // rather than '?'.
  opterr = 0;
  optind = 1;
  for (;;) {
    const int c = getopt_long(argc, argv, ":j:qh", kOptions, nullptr);
    if (c == -1)
      break;
    // optarg is null for options without a value, which leaves `value` empty.
    const std::string value = optarg ? optarg : "";
    switch (c) {
    case kProfile:
      options.profile = value;
      break;
    case kConfig:
      options.config = value;
      break;
    case kFormat:
      if (value == "text")
        options.report.format = Format::Text;
      else if (value == "json")
        options.report.format = Format::Json;
      else if (value == "sarif")
        options.report.format = Format::Sarif;
      else if (value == "github")
        options.report.format = Format::Github;
      else
        return usage_error("--format takes text, json, sarif or github");
      break;
    case kFailOn: {
      const auto level = severity_level(value);
      if (!level)
        return usage_error("--fail-on takes error, warning, information or hint");
      options.report.fail_on = *level;
      break;
    }
    // Without "=KIND" fix_kinds stays absent and every selected kind is fixed; --fix and --diff
    // both set the mode, so the later one wins.
    case kFix:
      options.fixing.mode = FixMode::Write;
      if (optarg) {
        fix_kinds.emplace();
        if (auto bad = parse_kinds(value, *fix_kinds))
          return usage_error("--fix: unknown kind '" + *bad + "'");
        for (const FindingKind kind : *fix_kinds)
          if (!fix_for(kind))
            return usage_error("--fix: findings of kind '" + std::string(kind_name(kind)) +
                               "' have no fix");
      }
      break;
    case kDiff:
      options.fixing.mode = FixMode::Diff;
      break;
    case kSelect:
      selected.emplace();
      if (auto bad = parse_kinds(value, *selected))
        return usage_error("--select: unknown kind '" + *bad + "'");
      break;
    case kIgnore:
      if (auto bad = parse_kinds(value, ignored))
        return usage_error("--ignore: unknown kind '" + *bad + "'");
      break;
    case kStatistics:
      options.statistics = true;
      break;
    case kStdinFilename:
      options.stdin_filename = value;
      break;
    case 'j': {
      unsigned jobs = 0;
      // The round trip through to_string rejects what from_chars would accept in part: "4x" parses
      // as 4 but is not "4", and "08" parses as 8 but is not "8".
      if (std::from_chars(value.data(), value.data() + value.size(), jobs).ec != std::errc{} ||
          std::to_string(jobs) != value || jobs == 0 || jobs > 1024)
        return usage_error("--jobs takes a number from 1 to 1024");
      options.jobs = jobs;
      break;
    }
    case 'q':
      options.report.quiet = true;
      break;
    case 'h':
      std::cout << kUsage;
      return 0;
    case kVersion:
      std::cout << "quillet-check " << quillet::kVersion << "\n";
      return 0;
    case kPrintRpmProfile:
      options.rpm_profile = value;
      break;
    case kWrite:
      options.write = true;
      break;
    case ':':
      // argv[optind - 1] is the option whose value was missing.
      return usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
    default:
      // A long option given a value it does not take (e.g. --diff=x) is reported with its own code
      // in optopt, and all of those are at least kProfile; anything else is an unknown option.
      if (optopt >= kProfile)
        return usage_error(std::string("option '") + argv[optind - 1] + "' takes no value");
      return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  for (int i = optind; i < argc; ++i)
    options.paths.emplace_back(argv[i]);
  if (options.write && !options.rpm_profile)
    return usage_error("--write goes with --print-rpm-profile");
  // This mode only prints or appends a profile and returns rpm_profile::run's status; no file is
  // checked.
  if (options.rpm_profile) {
    if (!options.paths.empty())
      return usage_error("--print-rpm-profile takes no PATH");
    return rpm_profile::run({*options.rpm_profile, options.config, options.write}, std::cout,
                            std::cerr);
  }
  if (options.paths.empty())
    return usage_error("no PATH given");

  // --select starts from nothing shown; --ignore is applied afterwards, so it wins whatever the
  // order: "--select layout,license-header --ignore layout" shows only license-header.
  if (selected) {
    for (bool &shown : options.selection.shown)
      shown = false;
    for (const FindingKind kind : *selected)
      options.selection.shown[static_cast<std::size_t>(kind)] = true;
  }
  for (const FindingKind kind : ignored)
    options.selection.shown[static_cast<std::size_t>(kind)] = false;
  // Fixes follow the selection, narrowed further by --fix=KIND,...
  options.fixing.kinds = options.selection;
  // A kind is fixed only when it is both listed and shown, so "--ignore layout --fix=layout" fixes
  // nothing.
  if (fix_kinds) {
    Selection only;
    for (bool &shown : only.shown)
      shown = false;
    for (const FindingKind kind : *fix_kinds)
      only.shown[static_cast<std::size_t>(kind)] = options.selection.shows(kind);
    options.fixing.kinds = only;
  }
  // The reporter needs the fix mode to know whether a report describes fixes or a diff.
  options.report.mode = options.fixing.mode;

  const auto stdin_count = std::count(options.paths.begin(), options.paths.end(), "-");
  if (stdin_count > 1)
    return usage_error("standard input (-) can be checked once");
  // With --fix, "-" sends the fixed text to standard output, which therefore cannot carry other
  // files' reports; --diff with "-" is allowed.
  if (stdin_count == 1 && options.fixing.mode == FixMode::Write && options.paths.size() > 1)
    return usage_error("--fix with - prints the fixed text and takes no other PATH");
  return std::nullopt;
}

std::optional<Config> read_config(const std::string &path, std::string &reason) {
  std::error_code ec;
  // `reason` is set only on failure; on success it is left untouched.
  auto text = file::read_all(path, kMaxConfigSize, ec);
  if (!text) {
    reason = ec == std::errc::invalid_argument ? "not a regular file"
             : ec == std::errc::file_too_large ? "too large"
                                               : ec.message();
    return std::nullopt;
  }
  auto config = config::parse(*text);
  if (!config)
    reason = "invalid TOML or a value of the wrong type";
  return config;
}

/// Says which `path` entry of the profile does not exist: the loader stops there without a word.
void report_profile_paths(const Profile &profile, const std::string &name) {
  // Only the first missing entry is reported, with the number of entries after it; e.g. three
  // paths with the second missing says the 1 entry after it is not read.
  const auto &paths = profile.macros.path;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    struct stat st {};
    if (::stat(paths[i].c_str(), &st) == 0)
      continue;
    // errno is captured before any output, which could change it.
    const std::error_code ec(errno, std::generic_category());
    std::cerr << "quillet-check: profile '" << name << "': macro path '" << paths[i]
              << "': " << ec.message();
    const std::size_t later = paths.size() - i - 1;
    if (later > 0)
      std::cerr << "; the " << later
                << (later == 1 ? " entry after it is not read" : " entries after it are not read");
    std::cerr << "\n";
    return;
  }
}

/// Sums over all files.
struct Totals {
  // by_severity is indexed by severity_level's numbers, so findings() sums slots 1 to 4.
  std::size_t files = 0;
  std::size_t by_severity[5] = {};
  std::size_t by_kind[std::size(kFindingKinds)] = {};
  bool failing = false;
  bool io_error = false;

  std::size_t findings() const {
    return by_severity[1] + by_severity[2] + by_severity[3] + by_severity[4];
  }
  void add(const FileReport &report) {
    for (int i = 0; i < 5; ++i)
      by_severity[i] += report.by_severity[i];
    for (std::size_t i = 0; i < std::size(by_kind); ++i)
      by_kind[i] += report.by_kind[i];
    // One failing or unreadable file is enough to set the run's flag.
    failing = failing || report.failing;
    io_error = io_error || report.io_error;
  }
};

/// The one-line progress indicator on a terminal's standard error.
class Progress {
public:
  explicit Progress(bool enabled) : enabled_(enabled), start_(std::chrono::steady_clock::now()) {}
  void update(std::size_t done, std::size_t total, std::size_t findings) {
    if (!enabled_)
      return;
    const auto now = std::chrono::steady_clock::now();
    // Nothing is drawn during the first second, so short runs never show the line, and after that
    // at most every 100 ms; `last_` starts at the clock's epoch, so the first update past one
    // second always draws.
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100))
      return;
    last_ = now;
    // Flushing standard output first keeps text already buffered for the same terminal ahead of
    // the progress line.
    std::fflush(stdout);
    // The carriage return and the ANSI erase-line sequence redraw the line in place.
    std::fprintf(stderr, "\r\033[Kquillet-check: %zu/%zu files, %zu findings", done, total,
                 findings);
    std::fflush(stderr);
    shown_ = true;
  }
  /// Erases the line before anything else is printed.
  void erase() {
    if (!shown_)
      return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_{};
};

/// Checks one entry of the file list: a path, or "-" for standard input.
FileReport check_one(const std::string &path, const Setup &setup, const Options &options) {
  // A real path goes through check_file; only "-" is read here, since it has no file to reopen or
  // write back.
  if (path != "-")
    return report_file(check_file(path, setup, options.fixing, options.selection), options.report);
  const std::string name = options.stdin_filename.value_or("<stdin>");
  std::error_code ec;
  // Standard input gets the same size limit as files through kMaxFileSize.
  auto text = file::read_descriptor(STDIN_FILENO, kMaxFileSize, ec);
  if (!text) {
    FileResult failed;
    failed.path = name;
    failed.error = "cannot read standard input: " +
                   (ec == std::errc::file_too_large ? std::string("too large") : ec.message());
    return report_file(failed, options.report);
  }
  FileResult result = check_text(name, std::move(*text), setup, options.fixing, options.selection);
  // With --fix on "-", the fixed text becomes the output; the report of remaining findings is
  // built as for a plain check and moved to standard error.
  if (options.fixing.mode != FixMode::Write)
    return report_file(result, options.report);
  // The fixed text is the output; the report of what remains goes to standard error.
  ReportSettings settings = options.report;
  settings.mode = FixMode::None;
  FileReport report = report_file(result, settings);
  report.err += report.out;
  report.out = result.text;
  return report;
}

/// Checks `files` on `jobs` threads and prints each report in order as soon as it is its turn.
Totals run(const std::vector<std::string> &files, const Setup &setup, const Options &options,
           bool stdout_is_report) {
  Totals totals;
  totals.files = files.size();
  // hardware_concurrency can return 0, hence at least 1; jobs are then capped at the number of
  // files, never below 1.
  unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(1, files.size())));
  // Reports done but not yet printed wait here; a worker that runs too far ahead of the
  // printer waits for room.
  const std::size_t window = std::max<std::size_t>(16, std::size_t{jobs} * 4);
  // A ring indexed by i % window; since file i is only checked once i < printed + window, no two
  // unprinted reports ever share a slot.
  std::vector<std::optional<FileReport>> slots(window);
  std::mutex mutex;
  std::condition_variable done_cv, room_cv;
  std::size_t next = 0, printed = 0;

  auto worker = [&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        if (next >= files.size())
          return;
        // Indices are claimed in order under the lock before waiting for room, so the lowest
        // unprinted file is always claimed by some worker and the printer never waits forever.
        i = next++;
        room_cv.wait(lock, [&] { return i < printed + window; });
      }
      FileReport report;
      try {
        // check_one is called without the lock, so files are checked in parallel; only claiming
        // and storing are serialised.
        report = check_one(files[i], setup, options);
      } catch (const std::exception &e) {
        // Out of memory for one huge file: that file fails, the run goes on.
        report = FileReport{};
        report.err = "quillet-check: " + files[i] + ": " + e.what() + "\n";
        report.io_error = true;
      }
      {
        std::lock_guard lock(mutex);
        slots[i % window] = std::move(report);
      }
      // Only the printing thread waits on done_cv, so waking one is enough.
      done_cv.notify_one();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned j = 0; j < jobs; ++j)
    pool.emplace_back(worker);

  // Drawn only on a terminal and not with -q.
  Progress progress(!options.report.quiet && ::isatty(STDERR_FILENO) == 1);
  const bool stdout_tty = ::isatty(STDOUT_FILENO) == 1;
  bool sarif_first = true;
  // The SARIF head and tail wrap every report in one log, with ",\n" between reports; only when
  // standard output carries reports and no diff is printed.
  const bool sarif = options.report.format == Format::Sarif && stdout_is_report &&
                     options.fixing.mode != FixMode::Diff;
  if (sarif)
    std::fputs(sarif_head().c_str(), stdout);
  while (printed < files.size()) {
    std::optional<FileReport> report;
    {
      std::unique_lock lock(mutex);
      // A timed wait lets the progress line advance while a slow file holds up printing.
      done_cv.wait_for(lock, std::chrono::milliseconds(100),
                       [&] { return slots[printed % window].has_value(); });
      if (slots[printed % window]) {
        report = std::move(slots[printed % window]);
        slots[printed % window].reset();
        // The slot is cleared and `printed` advanced under the lock, so a worker waiting for room
        // sees the freed slot once woken.
        ++printed;
      }
    }
    if (!report) {
      progress.update(printed, files.size(), totals.findings());
      continue;
    }
    // Every waiting worker rechecks its own index against the new window, hence notify_all.
    room_cv.notify_all();
    totals.add(*report);
    // The line is erased before anything else reaches the terminal it is drawn on.
    if (!report->err.empty() || (stdout_tty && !report->out.empty()))
      progress.erase();
    if (!report->err.empty())
      std::fputs(report->err.c_str(), stderr);
    if (!report->out.empty()) {
      if (sarif && !sarif_first)
        std::fputs(",\n", stdout);
      sarif_first = false;
      // fwrite with the size writes the whole text, even one with null bytes that fputs would cut
      // short.
      std::fwrite(report->out.data(), 1, report->out.size(), stdout);
    }
    progress.update(printed, files.size(), totals.findings());
  }
  // Each worker returns once every index is claimed, which has happened by the time all files are
  // printed.
  for (auto &t : pool)
    t.join();
  progress.erase();
  if (sarif)
    std::fputs(sarif_tail().c_str(), stdout);
  return totals;
}

// E.g. "1 file checked: 3 findings (0 errors, 3 warnings, 0 information, 0 hints)".
std::string summary(const Totals &totals) {
  return std::to_string(totals.files) + (totals.files == 1 ? " file" : " files") +
         " checked: " + std::to_string(totals.findings()) + " findings (" +
         std::to_string(totals.by_severity[1]) + " errors, " +
         std::to_string(totals.by_severity[2]) + " warnings, " +
         std::to_string(totals.by_severity[3]) + " information, " +
         std::to_string(totals.by_severity[4]) + " hints)\n";
}

// One line per kind with findings, in kFindingKinds order, the count right-aligned in eight
// columns: "      12  layout".
std::string statistics(const Totals &totals) {
  std::string out;
  for (const FindingKind kind : kFindingKinds) {
    const std::size_t count = totals.by_kind[static_cast<std::size_t>(kind)];
    if (count == 0)
      continue;
    std::string number = std::to_string(count);
    if (number.size() < 8)
      number.insert(0, 8 - number.size(), ' ');
    out += number + "  " + std::string(kind_name(kind)) + "\n";
  }
  return out;
}

} // namespace

int main(int argc, char **argv) {
  Options options;
  if (auto status = parse_options(argc, argv, options))
    return *status;

  // An unreadable --config file stops the run with status 2; otherwise config::load supplies the
  // configuration.
  Config config;
  if (options.config) {
    std::string reason;
    auto parsed = read_config(*options.config, reason);
    if (!parsed) {
      std::cerr << "quillet-check: cannot read configuration '" << *options.config
                << "': " << reason << "\n";
      return 2;
    }
    config = std::move(*parsed);
  } else {
    config = config::load();
  }
  // An unknown profile is only a warning: checking goes on with the empty profile.
  if (const auto chosen = config.profile.find(options.profile); chosen == config.profile.end())
    std::cerr << "quillet-check: profile '" << options.profile
              << "' is not in the configuration; checking with the empty profile\n";
  else
    report_profile_paths(chosen->second, options.profile);

  Setup setup;
  {
    auto [profile, macros] = load_profile(config, options.profile, std::cerr);
    setup.profile = std::move(profile);
    // Layered once here so that each file's state copies no definition from this shared table.
    setup.macros = Macroses::layered(std::move(macros));
  }

  bool io_error = false;
  Found found;
  // "-" is passed through as is; collect expands directories and gathers errors and skipped
  // entries.
  for (const std::string &path : options.paths) {
    if (path == "-")
      found.files.push_back(path);
    else
      collect(path, found);
  }
  // Paths that cannot be searched make the exit status 2, but the files that were found are still
  // checked.
  for (const auto &e : found.errors) {
    std::cerr << "quillet-check: " << e << "\n";
    io_error = true;
  }
  for (const auto &s : found.skipped)
    std::cerr << "quillet-check: " << s << "\n";

  // With --fix of standard input, standard output carries the fixed text only.
  const bool stdin_fix =
      options.fixing.mode == FixMode::Write && options.paths.size() == 1 && options.paths[0] == "-";
  const Totals totals = run(found.files, setup, options, !stdin_fix);

  std::string tail;
  if (options.statistics)
    tail += statistics(totals);
  if (!options.report.quiet)
    tail += summary(totals);
  // The tail goes to standard output only for text reports; otherwise it goes to standard error,
  // keeping JSON, SARIF, diffs and a fixed text free of it.
  const bool tail_on_stdout =
      options.report.format == Format::Text && options.fixing.mode != FixMode::Diff && !stdin_fix;
  // Flushing before and after keeps the tail after every report when both streams reach the same
  // terminal.
  std::fflush(stdout);
  std::fputs(tail.c_str(), tail_on_stdout ? stdout : stderr);
  std::fflush(stdout);
  // An I/O error (2) outranks findings (1).
  if (io_error || totals.io_error)
    return 2;
  return totals.failing ? 1 : 0;
}
