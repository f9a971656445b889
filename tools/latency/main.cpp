// quillet-latency: end-to-end latency of the built server, driven over pipes like an editor.
//
// Starts the server binary, answers its own requests (the profile question with the chosen
// title, everything else with null), and measures: the initialize round trip; didOpen until
// the first publishDiagnostics; didChange (the full text with one character changed) until
// publishDiagnostics, repeated; hover, completion, definition and code action round trips,
// repeated (code actions are asked at the same position, as an empty range); the
// server's idle resident set after initialize and its peak (VmHWM of /proc/PID/status), and
// the server's CPU time per change (/proc/PID/stat).
// Prints one JSON object with the median and 95th percentile of every repeated figure.
//
// Messages are serialised before the clock starts, and the awaited answer is recognised by its
// text (the server writes members in sorted order) without being parsed, so the figures hold
// the server's work and the pipes, not the parse of a large answer on this side. Single-threaded:
// every wait reads the server's messages in order and answers its requests on the way, so no
// message is lost and the server never waits for an answer.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "util/unique_fd.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using quillet::UniqueFd;

struct Options {
  std::string server;
  std::string file;
  std::string profile = "system";
  std::optional<std::string> config_home;
  int changes = 50;
  int requests = 50;
  int timeout_s = 60;
};

/// The running server and the private configuration directory, stopped and removed by `fail`
/// (which leaves without unwinding).
pid_t running_server = -1;
fs::path private_config;

[[noreturn]] void fail(const std::string &message) {
  std::cerr << "quillet-latency: " << message << "\n";
  if (running_server > 0) {
    ::kill(running_server, SIGKILL);
    ::waitpid(running_server, nullptr, 0);
  }
  if (!private_config.empty()) {
    std::error_code ec;
    fs::remove_all(private_config, ec);
  }
  std::exit(2);
}

void usage() {
  std::cerr
      << "usage: quillet-latency --server PATH --file SPEC [--profile TITLE]\n"
         "                       [--config-home DIR] [--changes N] [--requests N]\n"
         "                       [--timeout SECONDS]\n"
         "  --profile      title answered to the server's profile question (default: system)\n"
         "  --config-home  XDG_CONFIG_HOME for the server; without it a private directory\n"
         "                 is made whose configuration has the profile 'system' reading\n"
         "                 /usr/lib/rpm/macros, macros.d and platform/*/macros\n"
         "  --changes      number of didChange round trips (default 50)\n"
         "  --requests     number of hover, completion, definition and code action round\n"
         "                 trips each\n"
         "                 (default 50)\n";
}

Options parse_options(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        fail("missing value after " + std::string(arg));
      }
      return argv[++i];
    };
    auto number = [&]() -> int {
      const std::string text = value();
      char *end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      if (end == text.c_str() || *end != '\0' || n < 1 || n > 1'000'000) {
        fail("not a positive count: " + text);
      }
      return static_cast<int>(n);
    };
    if (arg == "--server") {
      options.server = value();
    } else if (arg == "--file") {
      options.file = value();
    } else if (arg == "--profile") {
      options.profile = value();
    } else if (arg == "--config-home") {
      options.config_home = value();
    } else if (arg == "--changes") {
      options.changes = number();
    } else if (arg == "--requests") {
      options.requests = number();
    } else if (arg == "--timeout") {
      options.timeout_s = number();
    } else if (arg == "--help" || arg == "-h") {
      usage();
      std::exit(0);
    } else {
      usage();
      fail("unknown argument " + std::string(arg));
    }
  }
  if (options.server.empty() || options.file.empty()) {
    usage();
    fail("--server and --file are required");
  }
  return options;
}

std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

/// A private configuration directory whose profile `name` reads the system's RPM macro files.
fs::path make_config_home(const std::string &name) {
  fs::path home = fs::temp_directory_path() / ("quillet-latency-" + std::to_string(::getpid()));
  fs::create_directories(home / "quillet-workspace");
  std::vector<std::string> paths = {"/usr/lib/rpm/macros", "/usr/lib/rpm/macros.d"};
  std::vector<std::string> platforms;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator("/usr/lib/rpm/platform", ec)) {
    if (fs::is_regular_file(entry.path() / "macros", ec)) {
      platforms.push_back((entry.path() / "macros").string());
    }
  }
  std::sort(platforms.begin(), platforms.end());
  paths.insert(paths.end(), platforms.begin(), platforms.end());
  std::ofstream out(home / "quillet-workspace" / "config.toml");
  out << "[profile.default]\n\n[profile." << toml_string(name) << ".macros]\npath = [";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    out << (i == 0 ? "" : ", ") << toml_string(paths[i]);
  }
  out << "]\n";
  return home;
}

/// The server process and its two pipes.
class Server {
public:
  Server(const Options &options, const fs::path &config_home) : timeout_s_(options.timeout_s) {
    int to_server[2];
    int from_server[2];
    if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) {
      fail(std::string("pipe: ") + std::strerror(errno));
    }
    pid_ = ::fork();
    if (pid_ < 0) {
      fail(std::string("fork: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
      ::dup2(to_server[0], STDIN_FILENO);
      ::dup2(from_server[1], STDOUT_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, STDERR_FILENO);
      }
      ::close(to_server[0]);
      ::close(to_server[1]);
      ::close(from_server[0]);
      ::close(from_server[1]);
      ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
      ::execl(options.server.c_str(), options.server.c_str(), static_cast<char *>(nullptr));
      std::_Exit(127);
    }
    running_server = pid_;
    ::close(to_server[0]);
    ::close(from_server[1]);
    in_.reset(to_server[1]);
    out_.reset(from_server[0]);
  }

  ~Server() {
    in_.reset();
    out_.reset();
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;

  pid_t pid() const { return pid_; }

  /// A message with its header, ready for `send_frame`.
  static std::string frame(const Json &message) {
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  void send(const Json &message) { send_frame(frame(message)); }

  void send_frame(const std::string &frame) {
    std::size_t done = 0;
    while (done < frame.size()) {
      const ssize_t n = ::write(in_.get(), frame.data() + done, frame.size() - done);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        fail(std::string("writing to the server: ") + std::strerror(errno));
      }
      done += static_cast<std::size_t>(n);
    }
  }

  /// The next message from the server, unparsed; fails on end of output or after the timeout.
  std::string receive() {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_s_);
    for (;;) {
      if (auto message = take_frame()) {
        return *message;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd ready{out_.get(), POLLIN, 0};
      const int polled = left <= 0 ? 0 : ::poll(&ready, 1, static_cast<int>(left));
      if (polled < 0 && errno == EINTR) {
        continue;
      }
      if (polled == 0) {
        fail("no answer from the server within " + std::to_string(timeout_s_) + " s");
      }
      char chunk[65536];
      const ssize_t n = ::read(out_.get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        fail("the server closed its output");
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  /// Closes the server's input and waits for it to end; its exit status.
  int finish() {
    in_.reset();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    running_server = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  std::optional<std::string> take_frame() {
    const std::size_t end = buffer_.find("\r\n\r\n", start_);
    if (end == std::string::npos) {
      return std::nullopt;
    }
    std::size_t length = 0;
    bool found = false;
    std::string_view headers(buffer_.data() + start_, end - start_);
    while (!headers.empty()) {
      const std::size_t eol = headers.find("\r\n");
      const std::string_view line = headers.substr(0, eol);
      constexpr std::string_view key = "Content-Length: ";
      if (line.starts_with(key)) {
        length = std::strtoull(std::string(line.substr(key.size())).c_str(), nullptr, 10);
        found = true;
      }
      headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
    }
    if (!found) {
      fail("a message from the server without Content-Length");
    }
    if (buffer_.size() - (end + 4) < length) {
      return std::nullopt;
    }
    std::string message = buffer_.substr(end + 4, length);
    start_ = end + 4 + length;
    if (start_ > (1U << 20)) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    return message;
  }

  pid_t pid_ = -1;
  UniqueFd in_;
  UniqueFd out_;
  int timeout_s_;
  bool reaped_ = false;
  std::string buffer_;
  std::size_t start_ = 0;
};

/// The editor side of the conversation.
class Editor {
public:
  Editor(Server &server, std::string profile) : server_(server), profile_(std::move(profile)) {}

  /// Sends a request and waits for its answer, answering the server's requests meanwhile.
  /// The answer is returned unparsed.
  std::string request(const std::string &method, Json params) {
    const int id = next_id_++;
    Json message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) {
      message["params"] = std::move(params);
    }
    server_.send(message);
    // The server writes the members of its messages in sorted order, so an answer starts
    // with its id and has no method.
    const std::string head = "{\"id\":" + std::to_string(id) + ",\"jsonrpc\"";
    return wait([&head](std::string_view answer) {
      return answer.starts_with(head) && answer.find("\"method\":") == std::string_view::npos;
    });
  }

  void notify(const std::string &method, Json params) {
    server_.send(notification(method, std::move(params)));
  }

  static Json notification(const std::string &method, Json params) {
    Json message{{"jsonrpc", "2.0"}, {"method", method}};
    if (!params.is_null()) {
      message["params"] = std::move(params);
    }
    return message;
  }

  /// Waits for the next publishDiagnostics of `uri`; returns it unparsed.
  std::string diagnostics_of(const std::string &uri) {
    // Recognised by its text, so that the figures do not include the parse of a large
    // message: members in sorted order, "params" last with "uri" as its last member.
    const std::string tail = ",\"uri\":" + Json(uri).dump() + "}}";
    return wait([&tail](std::string_view message) {
      return message.starts_with(
                 R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":)") &&
             message.ends_with(tail);
    });
  }

private:
  std::string wait(const std::function<bool(std::string_view)> &wanted) {
    for (;;) {
      std::string text = server_.receive();
      if (wanted(text)) {
        return text;
      }
      // Anything else is small: parsed to answer the server's own requests.
      const Json message = Json::parse(text, nullptr, false);
      if (message.is_discarded()) {
        fail("a message from the server that is no JSON");
      }
      if (message.contains("method") && message.contains("id")) {
        answer(message);
      }
    }
  }

  void answer(const Json &request) {
    Json result = nullptr;
    if (request["method"] == "window/showMessageRequest") {
      result = Json{{"title", profile_}};
    }
    server_.send(Json{{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", result}});
  }

  Server &server_;
  std::string profile_;
  int next_id_ = 1;
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Median, 95th percentile (nearest rank), minimum and maximum, in milliseconds.
Json summary(std::vector<double> samples) {
  if (samples.empty()) {
    return nullptr;
  }
  std::sort(samples.begin(), samples.end());
  auto rank = [&](double p) {
    const auto n = static_cast<double>(samples.size());
    const auto index = static_cast<std::size_t>(std::max(1.0, std::ceil(p * n))) - 1;
    return samples[std::min(index, samples.size() - 1)];
  };
  const std::size_t mid = samples.size() / 2;
  const double median =
      samples.size() % 2 == 1 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
  return Json{{"runs", samples.size()},
              {"median_ms", median},
              {"p95_ms", rank(0.95)},
              {"min_ms", samples.front()},
              {"max_ms", samples.back()}};
}

/// A field of /proc/PID/status in kB (VmRSS, VmHWM), or nothing.
std::optional<long> proc_status_kb(pid_t pid, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return std::nullopt;
}

Json kb_or_null(std::optional<long> kb) { return kb ? Json(*kb) : Json(nullptr); }

/// The CPU time (user and system, all threads) the process has used so far, in milliseconds,
/// from /proc/PID/stat; nothing when it cannot be read.
std::optional<double> cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The fields after the command name, which is in parentheses and may hold blanks.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) {
      ticks += std::strtod(field.c_str(), nullptr);
    }
  }
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// Byte offset of the ASCII letter nearest to the middle of `text`, for the one-character
/// change; nothing when the text has no letter.
std::optional<std::size_t> change_point(std::string_view text) {
  const std::size_t middle = text.size() / 2;
  for (std::size_t distance = 0; distance <= text.size(); ++distance) {
    for (const std::size_t at : {middle + distance, middle - distance}) {
      if (at < text.size() && distance <= middle) {
        const char c = text[at];
        if ((c >= 'a' && c <= 'y') || (c >= 'A' && c <= 'Y')) {
          return at;
        }
      }
    }
  }
  return std::nullopt;
}

/// The position of the first plain braced macro use "%{name}" of the text (inside the brace;
/// no "?" or "!" forms), where hover and definition have something to find; else the start of
/// the text.
Json use_position(std::string_view text) {
  std::size_t open = text.find("%{");
  while (open != std::string_view::npos && open + 2 < text.size() &&
         (text[open + 2] == '?' || text[open + 2] == '!')) {
    open = text.find("%{", open + 2);
  }
  if (open == std::string_view::npos) {
    return Json{{"line", 0}, {"character", 0}};
  }
  const std::size_t line_start =
      text.rfind('\n', open) == std::string_view::npos ? 0 : text.rfind('\n', open) + 1;
  const auto line =
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(open), '\n');
  // Columns count UTF-16 code units: count the code points' units before the brace.
  std::size_t units = 0;
  for (std::size_t at = line_start; at < open + 2; ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte & 0xC0) != 0x80) {
      units += byte >= 0xF0 ? 2 : 1;
    }
  }
  return Json{{"line", line}, {"character", units}};
}

} // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const Options options = parse_options(argc, argv);
  std::ifstream in(options.file, std::ios::binary);
  if (!in) {
    fail("cannot read " + options.file);
  }
  std::ostringstream read;
  read << in.rdbuf();
  const std::string text = std::move(read).str();

  const bool private_home = !options.config_home;
  const fs::path config_home =
      private_home ? make_config_home(options.profile) : fs::path(*options.config_home);
  if (private_home) {
    private_config = config_home;
  }
  const std::string uri = "file://" + fs::absolute(options.file).lexically_normal().string();

  Json report;
  report["server"] = options.server;
  report["file"] = options.file;
  report["bytes"] = text.size();
  report["profile"] = options.profile;
  {
    Server server(options, config_home);
    Editor editor(server, options.profile);

    auto start = Clock::now();
    editor.request(
        "initialize",
        Json{{"processId", ::getpid()}, {"rootUri", nullptr}, {"capabilities", Json::object()}});
    report["initialize_ms"] = ms_since(start);
    editor.notify("initialized", Json::object());
    // A round trip that the server answers only after `initialized` was handled.
    editor.request("textDocument/hover",
                   Json{{"textDocument", {{"uri", "file:///nonexistent.spec"}}},
                        {"position", {{"line", 0}, {"character", 0}}}});
    report["rss_idle_kb"] = kb_or_null(proc_status_kb(server.pid(), "VmRSS"));
    report["hwm_idle_kb"] = kb_or_null(proc_status_kb(server.pid(), "VmHWM"));

    const std::string open = Server::frame(Editor::notification(
        "textDocument/didOpen",
        Json{{"textDocument",
              {{"uri", uri}, {"languageId", "spec"}, {"version", 1}, {"text", text}}}}));
    start = Clock::now();
    server.send_frame(open);
    const std::string first = editor.diagnostics_of(uri);
    report["open_to_diagnostics_ms"] = ms_since(start);
    report["diagnostics"] = Json::parse(first)["params"]["diagnostics"].size();
    report["rss_open_kb"] = kb_or_null(proc_status_kb(server.pid(), "VmRSS"));

    std::vector<double> changes;
    const std::optional<double> cpu_before = cpu_ms(server.pid());
    if (const auto at = change_point(text)) {
      std::string changed = text;
      for (int i = 0; i < options.changes; ++i) {
        // Alternates one letter with its successor, so every text differs from the last.
        changed[*at] = i % 2 == 0 ? static_cast<char>(text[*at] + 1) : text[*at];
        const std::string frame = Server::frame(
            Editor::notification("textDocument/didChange",
                                 Json{{"textDocument", {{"uri", uri}, {"version", i + 2}}},
                                      {"contentChanges", Json::array({Json{{"text", changed}}})}}));
        start = Clock::now();
        server.send_frame(frame);
        editor.diagnostics_of(uri);
        changes.push_back(ms_since(start));
      }
    }
    report["change_to_diagnostics"] = summary(changes);
    // Less disturbed by other load than the round trips; clock-tick resolution, so meaningful
    // over many changes only.
    const std::optional<double> cpu_after = cpu_ms(server.pid());
    report["rss_peak_changes_kb"] = kb_or_null(proc_status_kb(server.pid(), "VmHWM"));
    report["server_cpu_ms_per_change"] =
        cpu_before && cpu_after && !changes.empty()
            ? Json((*cpu_after - *cpu_before) / static_cast<double>(changes.size()))
            : Json(nullptr);

    const Json position = use_position(text);
    report["request_position"] = position;
    const Json params{{"textDocument", {{"uri", uri}}}, {"position", position}};
    const Json action_params{{"textDocument", {{"uri", uri}}},
                             {"range", {{"start", position}, {"end", position}}},
                             {"context", {{"diagnostics", Json::array()}}}};
    for (const char *method : {"textDocument/hover", "textDocument/completion",
                               "textDocument/definition", "textDocument/codeAction"}) {
      std::vector<double> samples;
      bool answered = false;
      for (int i = 0; i < options.requests; ++i) {
        start = Clock::now();
        const std::string answer = editor.request(
            method, std::string_view(method) == "textDocument/codeAction" ? action_params : params);
        samples.push_back(ms_since(start));
        answered = !answer.ends_with(R"("result":null})");
      }
      Json figures = summary(samples);
      figures["answered"] = answered;
      report[std::string(method).substr(std::string_view("textDocument/").size())] = figures;
    }

    report["rss_end_kb"] = kb_or_null(proc_status_kb(server.pid(), "VmRSS"));
    report["rss_peak_kb"] = kb_or_null(proc_status_kb(server.pid(), "VmHWM"));

    editor.request("shutdown", nullptr);
    editor.notify("exit", nullptr);
    report["exit_status"] = server.finish();
  }
  if (private_home) {
    std::error_code ec;
    fs::remove_all(config_home, ec);
  }
  std::cout << report.dump(2) << "\n";
  return 0;
}
