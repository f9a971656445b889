/*
 * Builds a profile whose macro files are those the machine's rpm loads, then prints it and, on
 * request, adds it to the configuration file. run asks `rpm --showrc` for the macro path and runs
 * `rpm --eval` for each plain macro name the path uses. It then substitutes the values, splits the
 * path at colons, expands tildes and globs, and keeps readable regular files in first-seen order.
 * The TOML table is parsed back before it is printed, and again once joined to an existing
 * configuration, which replace_file then rewrites against the text read. Every failure is printed
 * on the error stream and returns exit status 2.
 */
#include "rpm_profile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>

#include <fcntl.h>
#include <glob.h>
#include <locale.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <toml++/toml.h>

#include "config/config.h"
#include "file/read.h"
#include "replace.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

// The process environment, passed unchanged to each rpm run.
extern char **environ;

namespace quillet::check::rpm_profile {
namespace {

// A bare name, so posix_spawnp looks it up on PATH.
constexpr std::string_view kRpm = "rpm";
// rpm prints a few hundred kilobytes for --showrc; anything far larger is not rpm.
constexpr std::size_t kOutputLimit = 64u << 20;
// One budget per rpm run, covering both reading its output and waiting for it to exit.
constexpr int kTimeoutMs = 60'000;
// Largest configuration file read before appending; the message divides it by 2^20 to give MiB.
constexpr std::size_t kConfigLimit = 16u << 20;

// Digits may not start a name, so a name like "1" is not a plain macro name.
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// What one run gave. status is the exit status, and stays -1 unless the program exited normally.
struct Ran {
  /// Set when the program could not be started or did not finish; the output is then unusable.
  std::optional<std::string> failure;
  bool not_found = false;
  int status = -1;
  std::string out;
};

// Arguments joined by single spaces, unquoted, only for messages.
std::string command_text(const std::vector<std::string> &argv) {
  std::string text;
  for (const auto &a : argv)
    text += (text.empty() ? "" : " ") + a;
  return text;
}

/// Runs `argv` (the program found on PATH, no shell) with standard input from /dev/null and
/// collects its standard output; its standard error is ours.
Ran run_program(const std::vector<std::string> &argv) {
  Ran ran;
  int pipe_fds[2];
  // O_CLOEXEC keeps both ends out of the child; the dup2 action gives it a descriptor 1 that stays
  // open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ran.failure = std::string("cannot create a pipe: ") + std::strerror(errno);
    return ran;
  }
  UniqueFd output(pipe_fds[0]);
  UniqueFd child_output(pipe_fds[1]);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, child_output.get(), 1);
  std::vector<char *> cargv;
  cargv.reserve(argv.size() + 1);
  for (const auto &a : argv)
    cargv.push_back(const_cast<char *>(a.c_str()));
  cargv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // Our copy of the write end is closed at once, so read sees end of file when the child closes
  // its output rather than waiting out the timeout.
  child_output.reset();
  if (spawned != 0) {
    // posix_spawnp returns its error instead of setting errno; ENOENT means rpm was not found on
    // PATH.
    ran.not_found = spawned == ENOENT;
    ran.failure = std::strerror(spawned);
    return ran;
  }

  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  auto elapsed_ms = [&] {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds on the monotonic clock, so a change of the wall clock does not move the
    // deadline.
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
  };
  const std::string too_slow =
      "gave no answer within " + std::to_string(kTimeoutMs / 1000) + " seconds";
  char buffer[65536];
  for (;;) {
    const long elapsed = elapsed_ms();
    if (elapsed >= kTimeoutMs) {
      ran.failure = too_slow;
      break;
    }
    pollfd p{output.get(), POLLIN, 0};
    // Waits only for the time left: at 59,990 ms elapsed, poll waits at most 10 ms.
    const int ready = ::poll(&p, 1, static_cast<int>(kTimeoutMs - elapsed));
    if (ready == 0 || (ready < 0 && errno == EINTR))
      continue; // the time check above ends the wait
    if (ready < 0) {
      ran.failure = std::string("cannot read its output: ") + std::strerror(errno);
      break;
    }
    const ssize_t n = ::read(output.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    // Zero means the child closed its output.
    if (n <= 0)
      break;
    // Checked before appending, so out never grows past the limit.
    if (ran.out.size() + static_cast<std::size_t>(n) > kOutputLimit) {
      ran.failure = "printed more than " + std::to_string(kOutputLimit >> 20) + " MiB";
      break;
    }
    ran.out.append(buffer, static_cast<std::size_t>(n));
  }
  output.reset();
  // A program that closed its output may still be running: it gets the rest of the time.
  int wstatus = 0;
  // The child is polled every 10 ms against the same deadline; after a read failure there is no
  // wait, since it is killed below.
  while (!ran.failure) {
    const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR))
      break;
    if (elapsed_ms() >= kTimeoutMs) {
      ran.failure = too_slow;
      break;
    }
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  // On any failure the child is killed and reaped; the inner loop repeats only when waitpid is
  // interrupted.
  if (ran.failure) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
  }
  if (!ran.failure) {
    // A normal exit gives its status; death by a signal makes the output unusable.
    if (WIFEXITED(wstatus))
      ran.status = WEXITSTATUS(wstatus);
    else
      ran.failure = "was ended by signal " + std::to_string(WTERMSIG(wstatus));
  }
  return ran;
}

std::string trim(std::string_view s) {
  // Trims spaces, tabs, carriage returns and line feeds from both ends; all-blank text gives an
  // empty string.
  const auto begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos)
    return {};
  const auto end = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(begin, end - begin + 1));
}

/// `text` with the macros of `macros` replaced by their values, as rpm expands the macro path
/// before splitting it. Unknown macros stay as they are written.
std::string replace_macros(std::string_view text,
                           const std::map<std::string, std::string> &macros) {
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    // A "%" at the very end is copied as it is.
    if (text[i] != '%' || i + 1 >= text.size()) {
      result += text[i++];
      continue;
    }
    std::string name;
    std::size_t next = i + 1;
    if (text[next] == '{') {
      const auto close = text.find('}', next);
      // An unclosed brace copies the rest of the text unchanged.
      if (close == std::string_view::npos) {
        result += text.substr(i);
        break;
      }
      name = std::string(text.substr(next + 1, close - next - 1));
      next = close + 1;
    } else {
      while (next < text.size() && is_name_char(text[next]))
        name += text[next++];
    }
    const auto found = macros.find(name);
    // With "_sysconfdir" mapped to "/etc", "%{_sysconfdir}/rpm/macros" becomes "/etc/rpm/macros";
    // "%{?x}" looks up "?x", finds nothing, and stays as written.
    result += found == macros.end() ? std::string(text.substr(i, next - i)) : found->second;
    i = next;
  }
  return result;
}

/// A leading "~" or "~user" replaced by the home directory, as glob's tilde expansion does.
std::optional<std::string> expand_tilde(const std::string &entry,
                                        const std::optional<std::string> &home) {
  // Without a known home, even "~name" is left as written and later fails the absolute path test.
  if (entry.empty() || entry[0] != '~' || !home)
    return entry;
  const auto slash = entry.find('/');
  const std::string user =
      entry.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string rest = slash == std::string::npos ? "" : entry.substr(slash);
  // "~/x" becomes the home directory followed by "/x"; "~name/x" becomes name's home directory
  // followed by "/x".
  if (user.empty())
    return *home + rest;
  // Holds the strings getpwnam_r fills in; an unknown user or a failed lookup gives no result.
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd *found = nullptr;
  if (::getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::nullopt;
  return std::string(found->pw_dir) + rest;
}

// "{" counts because glob_paths expands braces.
bool has_glob(std::string_view s) { return s.find_first_of("*?[{") != std::string_view::npos; }

/// The paths matching `pattern`, in byte order as rpm gets them (rpm globs in the C locale),
/// braces expanded.
std::vector<std::string> glob_paths(const std::string &pattern) {
  std::vector<std::string> paths;
  // The C locale is set for this thread only; if newlocale fails, glob runs in the current locale.
  locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const locale_t previous = c_locale ? ::uselocale(c_locale) : static_cast<locale_t>(nullptr);
  glob_t matches{};
  // A failing glob, no match included, gives an empty list.
  if (::glob(pattern.c_str(), GLOB_BRACE, nullptr, &matches) == 0)
    for (std::size_t i = 0; i < matches.gl_pathc; ++i)
      paths.emplace_back(matches.gl_pathv[i]);
  ::globfree(&matches);
  if (c_locale) {
    ::uselocale(previous);
    ::freelocale(c_locale);
  }
  return paths;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string toml_string(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      if (u < 0x20 || u == 0x7f) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", u);
        out += escape;
      } else {
        out += c;
      }
    }
  }
  return out + "\"";
}

/// Writes `text` as the new file `path`, which must not exist yet (not even as a dangling link):
/// the content is synced in a file beside it first and then renamed into place without
/// replacing anything, and the folder is synced. Returns the message of a failure.
std::optional<std::string> create_file(const std::string &path, std::string_view text) {
  const std::filesystem::path target(path);
  std::error_code ec;
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // The error is not checked here; mkostemp below reports a folder that is still missing.
  std::filesystem::create_directories(folder, ec);
  // The hidden temporary name sits beside the target, so the rename stays within one file system.
  std::string temp = (folder / ("." + target.filename().string() + ".quillet-XXXXXX")).string();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd)
    return "cannot create a file in " + folder.string() + ": " + std::strerror(errno);
  // The umask can be read only by setting it, so it is set to 0 and put back. The file then gets
  // the mode a plain create would give, e.g. 0666 & ~022 = 0644, instead of mkostemp's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd.get(), 0666 & ~mask) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd.get()) == 0;
  // errno is taken here, before close can change it, so a write or fsync failure keeps its own
  // reason.
  int err = errno;
  if (fd.close() != 0 && ok) {
    ok = false;
    err = errno;
  }
  // RENAME_NOREPLACE fails when anything, even a dangling link, took the name in the meantime, so
  // an existing file is never overwritten.
  if (ok && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    ok = false;
    err = errno;
  }
  // On any failure the temporary file is removed and the target name stays free.
  if (!ok) {
    ::unlink(temp.c_str());
    return std::string("cannot write: ") + std::strerror(err);
  }
  // Syncing the folder makes the new name durable; a failure here is not reported, since the
  // content is already in place.
  if (const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
    ::fsync(dir.get());
  return std::nullopt;
}

/// Whether the TOML text names `name` in its own `profile` table (the built-in profiles that a
/// file without that table gets do not count). Absent when the text is not TOML.
std::optional<bool> defines_profile(std::string_view text, std::string_view name,
                                    bool &has_profiles) {
  // has_profiles tells run whether the file had its own profile table, which decides the note it
  // prints after appending.
  try {
    const toml::table root = toml::parse(text);
    const toml::table *profiles = root.get_as<toml::table>("profile");
    has_profiles = profiles != nullptr;
    return profiles && profiles->contains(name);
  } catch (const toml::parse_error &) {
    return std::nullopt;
  }
}

/// Whether the configuration `text` holds the profile `name` with exactly `files` as its path.
bool reads_back(std::string_view text, const std::string &name,
                const std::vector<std::string> &files) {
  // The configuration parser, not plain TOML, decides: a table it rejects or reads as a different
  // path does not read back.
  const auto parsed = config::parse(text);
  if (!parsed)
    return false;
  const auto entry = parsed->profile.find(name);
  return entry != parsed->profile.end() && entry->second.macros.path == files;
}

// Every failure of run ends with exit status 2.
int fail(std::ostream &err, const std::string &message) {
  err << "quillet-check: " << message << "\n";
  return 2;
}

} // namespace

std::optional<std::string> macro_path_of_showrc(std::string_view showrc) {
  constexpr std::string_view kLabel = "Macro path:";
  for (std::size_t at = 0; at < showrc.size();) {
    auto end = showrc.find('\n', at);
    if (end == std::string_view::npos)
      end = showrc.size();
    const std::string_view line = showrc.substr(at, end - at);
    // Only the first line starting with the label counts; trim removes a carriage return left
    // before the line feed.
    if (line.substr(0, kLabel.size()) == kLabel)
      return trim(line.substr(kLabel.size()));
    at = end + 1;
  }
  return std::nullopt;
}

std::vector<std::string> macro_names(std::string_view macro_path) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < macro_path.size(); ++i) {
    if (macro_path[i] != '%' || i + 1 >= macro_path.size())
      continue;
    // "%%" is a literal percent sign, skipped together with its second character.
    if (macro_path[i + 1] == '%') {
      ++i;
      continue;
    }
    std::string name;
    if (macro_path[i + 1] == '{') {
      const auto close = macro_path.find('}', i + 2);
      // An unclosed brace ends the scan; later names are not collected.
      if (close == std::string_view::npos)
        break;
      name = std::string(macro_path.substr(i + 2, close - i - 2));
      i = close;
    } else {
      std::size_t j = i + 1;
      while (j < macro_path.size() && is_name_char(macro_path[j]))
        name += macro_path[j++];
      // j - 1, so the loop's ++i lands on the first character after the name.
      i = j - 1;
    }
    // Only plain names are asked for: anything else would make rpm run or expand more than a
    // value lookup.
    bool plain = !name.empty() && is_name_start(name[0]);
    for (const char c : name)
      plain = plain && is_name_char(c);
    // Each name is kept once, in order of first use, so rpm runs once per macro.
    // "%{_rpmconfigdir}" gives "_rpmconfigdir"; "%{?x}" gives nothing.
    if (plain && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  return names;
}

std::vector<std::string> macro_files(std::string_view macro_path, const Expansion &expansion,
                                     std::vector<std::string> *notes) {
  auto note = [&](const std::string &entry, const std::string &why) {
    if (notes)
      notes->push_back("'" + entry + "' " + why);
  };
  std::vector<std::string> files;
  std::set<std::string> seen;
  const std::string path = replace_macros(macro_path, expansion.macros);
  // The <= also visits the empty entry after a final ":"; empty entries are skipped, so "a::b"
  // yields "a" and "b".
  for (std::size_t at = 0; at <= path.size();) {
    auto end = path.find(':', at);
    if (end == std::string::npos)
      end = path.size();
    const std::string entry = path.substr(at, end - at);
    at = end + 1;
    if (entry.empty())
      continue;
    // A "%" left after substitution means a macro rpm gave no value for.
    if (entry.find('%') != std::string::npos) {
      note(entry, "uses a macro whose value rpm did not give");
      continue;
    }
    const auto expanded = expand_tilde(entry, expansion.home);
    if (!expanded) {
      note(entry, "names a user without a home directory");
      continue;
    }
    if (expanded->empty() || (*expanded)[0] != '/') {
      note(entry, "is not an absolute path");
      continue;
    }
    const std::vector<std::string> candidates =
        has_glob(*expanded) ? glob_paths(*expanded) : std::vector<std::string>{*expanded};
    bool any = false;
    for (const std::string &candidate : candidates) {
      if (ends_with(candidate, ".rpmnew") || ends_with(candidate, ".rpmsave") ||
          ends_with(candidate, ".rpmorig"))
        continue; // rpm passes over package manager backups
      struct stat st {};
      // Only existing, readable regular files with UTF-8 names are kept; stat follows links, so a
      // link to a regular file counts.
      if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
          ::access(candidate.c_str(), R_OK) != 0 || !utf8::is_valid(candidate))
        continue;
      any = true;
      // A file already listed by an earlier entry keeps its first place, but still sets any, so
      // its entry gets no note.
      if (seen.insert(candidate).second)
        files.push_back(candidate);
    }
    if (!any)
      note(entry, "gives no readable file");
  }
  return files;
}

std::optional<std::string> invalid_name(std::string_view name) {
  if (name.empty())
    return "a profile name cannot be empty";
  if (!utf8::is_valid(name))
    return "a profile name must be UTF-8 text";
  // Control characters include tab and newline; spaces and other characters are allowed, since
  // toml_key quotes such names.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return "a profile name cannot hold control characters";
  return std::nullopt;
}

std::string toml_key(std::string_view name) {
  bool bare = !name.empty();
  for (const char c : name)
    bare = bare && (is_name_char(c) || c == '-');
  // A bare key may hold only ASCII letters, digits, "_" and "-": "my-rpm" stays bare, "my rpm"
  // becomes a quoted key.
  return bare ? std::string(name) : toml_string(name);
}

std::string profile_table(std::string_view name, const std::vector<std::string> &files) {
  std::string text = "# The macro files of the machine's rpm, in the order rpm loads them.\n";
  text += "[profile." + toml_key(name) + ".macros]\n";
  // An empty list is still written, so the profile exists with no macro files.
  if (files.empty())
    return text + "path = []\n";
  text += "path = [\n";
  for (const std::string &file : files)
    text += "    " + toml_string(file) + ",\n";
  return text + "]\n";
}

std::string append_table(std::string_view config_text, std::string_view table) {
  std::string text(config_text);
  // An empty configuration gets the table alone; otherwise a missing final newline is added, then
  // one blank line.
  if (!text.empty()) {
    if (text.back() != '\n')
      text += '\n';
    text += '\n';
  }
  return text + std::string(table);
}

int run(const Request &request, std::ostream &out, std::ostream &err) {
  // The name is checked before rpm is run.
  if (auto why = invalid_name(request.name))
    return fail(err, "--print-rpm-profile: " + *why);

  const std::vector<std::string> showrc_command = {std::string(kRpm), "--showrc"};
  const Ran showrc = run_program(showrc_command);
  if (showrc.not_found)
    return fail(err, "cannot run '" + std::string(kRpm) +
                         "': command not found on PATH (install rpm to make a profile from "
                         "its macro files)");
  if (showrc.failure)
    return fail(err, "'" + command_text(showrc_command) + "' " + *showrc.failure);
  if (showrc.status != 0)
    return fail(err, "'" + command_text(showrc_command) + "' failed with exit status " +
                         std::to_string(showrc.status));
  const auto macro_path = macro_path_of_showrc(showrc.out);
  if (!macro_path)
    return fail(err, "'" + command_text(showrc_command) + "' printed no 'Macro path:' line");

  Expansion expansion;
  // Each macro is asked for as "%{name}"; any failed run stops the whole command.
  for (const std::string &name : macro_names(*macro_path)) {
    const std::vector<std::string> eval = {std::string(kRpm), "--eval", "%{" + name + "}"};
    const Ran value = run_program(eval);
    if (value.failure || value.status != 0)
      return fail(err,
                  "'" + command_text(eval) + "' " +
                      (value.failure ? *value.failure
                                     : "failed with exit status " + std::to_string(value.status)));
    // One trailing newline from rpm's output is removed.
    std::string text = value.out;
    if (!text.empty() && text.back() == '\n')
      text.pop_back();
    // rpm prints an undefined macro back as it was asked.
    if (text.find('%') == std::string::npos)
      expansion.macros.emplace(name, text);
  }
  // An empty HOME counts as unknown, which leaves tilde entries as written.
  if (const char *home = std::getenv("HOME"); home && *home)
    expansion.home = home;

  std::vector<std::string> notes;
  const std::vector<std::string> files = macro_files(*macro_path, expansion, &notes);
  // Left-out entries are reported but do not fail the run.
  for (const std::string &n : notes)
    err << "quillet-check: rpm macro path entry " << n << "; left out\n";
  const std::string table = profile_table(request.name, files);
  // Checked before anything is printed, so a table the parser would misread never reaches standard
  // output.
  if (!reads_back(table, request.name, files))
    return fail(err, "internal error: the profile table does not read back");
  out << table;
  out.flush();
  // Without the write request, printing the table is the whole job.
  if (!request.write)
    return 0;

  std::string file;
  // An explicit configuration path comes first, then the standard configuration file; with
  // neither, nothing is written.
  if (request.config) {
    file = *request.config;
  } else if (auto own = config::config_file()) {
    file = own->string();
  } else {
    return fail(err, "Не удалось определить директорию для конфига");
  }

  struct stat st {};
  // lstat, so a dangling link counts as existing and is not replaced by a new file. Other lstat
  // errors fall through to reading, which reports them.
  if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT) {
    // No file yet: start it as the server would have, with the built-in profiles.
    const std::string text = append_table(std::string(config::default_file()), table);
    if (auto problem = create_file(file, text))
      return fail(err, file + ": " + *problem);
    err << "quillet-check: created " << file << " with the profile '" << request.name << "'\n";
    return 0;
  }
  const auto existing = file::read_all(file, kConfigLimit);
  if (!existing)
    return fail(err, file + ": cannot read it (not a regular file, unreadable, or larger than " +
                         std::to_string(kConfigLimit >> 20) + " MiB)");
  // Both UTF-8 and the configuration parser must accept the file, so nothing is added to a file
  // the configuration reader rejects.
  if (!utf8::is_valid(*existing) || !config::parse(*existing))
    return fail(err, file + ": not a valid configuration (the server would ignore it); "
                            "nothing appended");
  bool has_profiles = false;
  const auto taken = defines_profile(*existing, request.name, has_profiles);
  if (!taken)
    return fail(err, file + ": not valid TOML; nothing appended");
  // A profile of the same name is refused whatever tables it already has.
  if (*taken)
    return fail(err, file + ": the profile '" + request.name +
                         "' is already there; nothing appended (choose another name)");
  const std::string text = append_table(*existing, table);
  // The whole combined text is parsed again, catching any way the new table reads differently next
  // to what the file already holds.
  if (!reads_back(text, request.name, files))
    return fail(err, file + ": the table cannot be appended to this file as it is written "
                            "(it would not read back); nothing appended");
  // The text read is passed as expected, so a file changed since it was read is left alone.
  const ReplaceResult replaced = replace_file(file, *existing, text);
  if (!replaced.written)
    return fail(err, file + ": " + replaced.message);
  // Written, but with a later problem: printed, and the run still succeeds.
  if (!replaced.message.empty())
    err << "quillet-check: " << file << ": " << replaced.message << "\n";
  err << "quillet-check: appended the profile '" << request.name << "' to " << file << "\n";
  // A file without its own profile table got the built-in profiles; once it has one, only its own
  // profiles apply.
  if (!has_profiles)
    err << "quillet-check: note: " << file
        << " listed no profiles before, so the built-in 'default' and 'velmora' no longer "
           "apply\n";
  return 0;
}

} // namespace quillet::check::rpm_profile
