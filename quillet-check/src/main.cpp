// quillet-check: the language server's analysis from the command line, for CI, hooks and
// whole trees of spec files. Files are analysed on a pool of threads; output order follows the
// order of the paths and never the scheduling.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "check.h"
#include "config/config.h"
#include "diff.h"
#include "profile/profile.h"
#include "quillet_version.h"
#include "rpm_profile.h"
#include "util/edit.h"

namespace fs = std::filesystem;
using namespace quillet;

namespace {

constexpr std::string_view kUsage = R"(Usage: quillet-check [options] PATH...

Checks RPM spec files with the analysis of quillet-server: undefined macros, directives without
arguments, layout (indentation, tag alignment) and, when the profile enables it, the license
header. Each PATH is a spec file or a directory searched recursively for *.spec.

Options:
  --profile NAME    profile of the configuration to check under (default: default)
  --config FILE     configuration file to read instead of the server's own
  --format FORMAT   text (default): path:line:column: severity: message
                    json: one JSON object per file with the LSP diagnostics
  --fail-on LEVEL   error, warning (default), information or hint: exit 1 when a finding
                    at or above LEVEL remains
  --fix             apply the layout, tag alignment and header fixes and write the files back
  --diff            print the fixes as a unified diff instead of writing them
  --jobs N          number of files checked at once (default: number of processors)
  --print-rpm-profile NAME
                    print a profile table NAME whose macros.path lists the macro files of
                    this machine's rpm, in rpm's order; with --write also append it to the
                    configuration file (--config FILE, or the server's own)
  --help            show this help and exit
  --version         show the version and exit

Exit status: 0 no findings at or above --fail-on, 1 findings, 2 usage or I/O error.
)";

struct Options {
  std::string profile = "default";
  std::optional<std::string> config;
  bool json = false;
  int fail_on = 2;
  check::FixMode fix = check::FixMode::None;
  unsigned jobs = 0;
  std::vector<std::string> paths;
  std::optional<std::string> rpm_profile;
  bool write = false;
};

int usage_error(const std::string &message) {
  std::cerr << "quillet-check: " << message << "\nTry 'quillet-check --help'.\n";
  return 2;
}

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

const char *severity_name(Severity severity) {
  switch (severity) {
  case Severity::Error:
    return "error";
  case Severity::Warning:
    return "warning";
  case Severity::Information:
    return "information";
  case Severity::Hint:
    return "hint";
  }
  return "error";
}

/// Spec files named by `path`: the file itself, or every *.spec below a directory, sorted.
/// Symbolic links to directories are not followed inside a tree.
std::vector<std::string> collect(const std::string &path, std::vector<std::string> &errors) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec) {
    errors.push_back(path + ": " + ec.message());
    return {};
  }
  if (!fs::is_directory(status))
    return {path};
  std::vector<std::string> files;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    errors.push_back(path + ": " + ec.message());
    return {};
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) {
      errors.push_back(path + ": " + ec.message());
      break;
    }
    std::error_code fec;
    if (it->is_regular_file(fec) && it->path().extension() == ".spec")
      files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

nlohmann::json position_json(Position p) {
  return {{"line", p.line}, {"character", p.character}};
}

nlohmann::json diagnostic_json(const Diagnostic &d) {
  nlohmann::json j = {
      {"range", {{"start", position_json(d.range.start)}, {"end", position_json(d.range.end)}}},
      {"severity", static_cast<int>(d.severity)},
      {"message", d.message}};
  if (d.source)
    j["source"] = *d.source;
  return j;
}

std::string_view line_of(std::string_view text, std::uint32_t line) {
  std::size_t at = 0;
  for (std::uint32_t l = 0; l < line; ++l) {
    const auto nl = text.find('\n', at);
    if (nl == std::string_view::npos)
      return {};
    at = nl + 1;
  }
  const auto nl = text.find('\n', at);
  return text.substr(at, nl == std::string_view::npos ? text.size() - at : nl - at);
}

std::optional<Config> read_config(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return config::parse(buffer.str());
}

} // namespace

int main(int argc, char **argv) {
  Options options;
  std::vector<std::string> args(argv + 1, argv + argc);
  bool only_paths = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    auto value = [&](std::string_view flag) -> std::optional<std::string> {
      const std::string prefix = std::string(flag) + "=";
      if (arg.rfind(prefix, 0) == 0)
        return arg.substr(prefix.size());
      if (i + 1 < args.size())
        return args[++i];
      return std::nullopt;
    };
    auto is = [&](std::string_view flag) {
      return arg == flag || arg.rfind(std::string(flag) + "=", 0) == 0;
    };
    if (only_paths || arg.empty() || arg[0] != '-' || arg == "-") {
      options.paths.push_back(arg);
    } else if (arg == "--") {
      only_paths = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "quillet-check " << quillet::kVersion << "\n";
      return 0;
    } else if (is("--profile")) {
      auto v = value("--profile");
      if (!v)
        return usage_error("--profile needs a name");
      options.profile = *v;
    } else if (is("--config")) {
      auto v = value("--config");
      if (!v)
        return usage_error("--config needs a file");
      options.config = *v;
    } else if (is("--format")) {
      auto v = value("--format");
      if (!v || (*v != "text" && *v != "json"))
        return usage_error("--format takes text or json");
      options.json = *v == "json";
    } else if (is("--fail-on")) {
      auto v = value("--fail-on");
      auto level = v ? severity_level(*v) : std::nullopt;
      if (!level)
        return usage_error("--fail-on takes error, warning, information or hint");
      options.fail_on = *level;
    } else if (arg == "--fix") {
      options.fix = check::FixMode::Write;
    } else if (is("--print-rpm-profile")) {
      auto v = value("--print-rpm-profile");
      if (!v)
        return usage_error("--print-rpm-profile needs a profile name");
      options.rpm_profile = *v;
    } else if (arg == "--write") {
      options.write = true;
    } else if (arg == "--diff") {
      options.fix = check::FixMode::Diff;
    } else if (is("--jobs") || arg.rfind("-j", 0) == 0) {
      std::optional<std::string> v;
      if (arg.rfind("-j", 0) == 0 && arg.size() > 2 && arg.rfind("--", 0) != 0)
        v = arg.substr(2);
      else
        v = value(arg.rfind("-j", 0) == 0 && arg.rfind("--", 0) != 0 ? "-j" : "--jobs");
      unsigned jobs = 0;
      if (!v || std::from_chars(v->data(), v->data() + v->size(), jobs).ec != std::errc{} ||
          jobs == 0 || jobs > 1024)
        return usage_error("--jobs takes a number from 1 to 1024");
      options.jobs = jobs;
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  if (options.write && !options.rpm_profile)
    return usage_error("--write goes with --print-rpm-profile");
  if (options.rpm_profile) {
    if (!options.paths.empty())
      return usage_error("--print-rpm-profile takes no PATH");
    return check::rpm_profile::run({*options.rpm_profile, options.config, options.write},
                                   std::cout, std::cerr);
  }
  if (options.paths.empty())
    return usage_error("no PATH given");

  Config config;
  if (options.config) {
    auto parsed = read_config(*options.config);
    if (!parsed) {
      std::cerr << "quillet-check: cannot read configuration '" << *options.config
                << "' (missing, unreadable or invalid TOML)\n";
      return 2;
    }
    config = std::move(*parsed);
  } else {
    config = config::load();
  }
  if (!config.profile.contains(options.profile))
    std::cerr << "quillet-check: profile '" << options.profile
              << "' is not in the configuration; checking with the empty profile\n";

  check::Setup setup;
  {
    auto [profile, macros] = load_profile(config, options.profile, std::cerr);
    setup.profile = std::move(profile);
    setup.macros = std::move(macros);
  }

  bool io_error = false;
  std::vector<std::string> files;
  for (const std::string &path : options.paths) {
    std::vector<std::string> errors;
    auto found = collect(path, errors);
    for (const auto &e : errors) {
      std::cerr << "quillet-check: " << e << "\n";
      io_error = true;
    }
    files.insert(files.end(), found.begin(), found.end());
  }

  std::vector<check::FileResult> results(files.size());
  {
    unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(1, files.size())));
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < files.size();)
        results[i] = check::check_file(files[i], setup, options.fix);
    };
    std::vector<std::thread> pool;
    for (unsigned j = 1; j < jobs; ++j)
      pool.emplace_back(worker);
    worker();
    for (auto &t : pool)
      t.join();
  }

  std::size_t counts[5] = {};
  bool failing = false;
  std::string out;
  for (const check::FileResult &r : results) {
    if (r.error) {
      std::cerr << "quillet-check: " << r.path << ": " << *r.error << "\n";
      io_error = true;
    }
    if (r.error && r.text.empty() && r.diagnostics.empty()) {
      if (options.json)
        out += nlohmann::json{{"path", r.path}, {"error", *r.error}}.dump() + "\n";
      continue;
    }
    for (const Diagnostic &d : r.diagnostics) {
      const int level = static_cast<int>(d.severity);
      if (level >= 1 && level <= 4)
        ++counts[level];
      if (level <= options.fail_on)
        failing = true;
    }
    if (options.fix == check::FixMode::Write && r.fixed)
      std::cerr << "quillet-check: fixed " << r.path << "\n";
    if (options.fix == check::FixMode::Diff) {
      if (r.fixed)
        out += check::unified_diff(r.text, *r.fixed, r.path);
      continue;
    }
    if (options.json) {
      nlohmann::json diagnostics = nlohmann::json::array();
      for (const Diagnostic &d : r.diagnostics)
        diagnostics.push_back(diagnostic_json(d));
      out += nlohmann::json{{"path", r.path}, {"uri", r.uri}, {"diagnostics", diagnostics}}.dump(
                 -1, ' ', false, nlohmann::json::error_handler_t::replace) +
             "\n";
      continue;
    }
    for (const Diagnostic &d : r.diagnostics) {
      const auto line = line_of(r.text, d.range.start.line);
      out += r.path + ":" + std::to_string(static_cast<std::uint64_t>(d.range.start.line) + 1) +
             ":" +
             std::to_string(
                 static_cast<std::uint64_t>(utf16_to_code_points(line, d.range.start.character)) +
                 1) +
             ": " + severity_name(d.severity) + ": " + d.message + "\n";
    }
  }
  const std::size_t total = counts[1] + counts[2] + counts[3] + counts[4];
  std::string summary = std::to_string(files.size()) + (files.size() == 1 ? " file" : " files") +
                        " checked: " + std::to_string(total) + " findings (" +
                        std::to_string(counts[1]) + " errors, " + std::to_string(counts[2]) +
                        " warnings, " + std::to_string(counts[3]) + " information, " +
                        std::to_string(counts[4]) + " hints)\n";
  if (options.json || options.fix == check::FixMode::Diff)
    std::cerr << summary;
  else
    out += summary;
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  if (io_error)
    return 2;
  return failing ? 1 : 0;
}
