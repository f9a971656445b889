// The integration-test LSP client.
#include "lsp_client.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files.h"

// The parent's environment is copied for the child, apart from the entries replaced below.
extern char **environ;

namespace quillet::test {

namespace {

// write() may write only part of the bytes, so the loop continues from the offset written so far
// and retries on EINTR.
void write_all(int fd, const std::string &bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return; // the server is gone; the test notices through missing answers
    }
    done += static_cast<std::size_t>(n);
  }
}

} // namespace

// Only builds a URI; no file is created under that path.
std::string doc_uri(const std::string &name) { return "file:///work/tests/" + name; }

LspClient::LspClient(Options options, const std::vector<std::string> &extra_env) {
  // Writing to a server that has exited then fails with EPIPE inside write_all instead of killing
  // the test process.
  std::signal(SIGPIPE, SIG_IGN);
  // mkdtemp replaces the XXXXXX in place, which is why the writable pattern.data() is passed.
  std::string pattern = (std::filesystem::temp_directory_path() / "quillet-it-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  home_ = pattern;
  // The configuration directory is created only when a configuration is given;
  // ConfigurationDirectoryCannotBeCreated relies on its absence to put a regular file there.
  if (options.config_toml) {
    std::filesystem::create_directories(home_ / "quillet-workspace");
    std::ofstream(home_ / "quillet-workspace" / "config.toml") << *options.config_toml;
  }

  int in_fds[2];
  int out_fds[2];
  // O_CLOEXEC keeps the parent's ends out of the child; the dup2 targets 0 and 1 do not inherit
  // the flag, so the child still gets its stdin and stdout.
  if (::pipe2(in_fds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // Wrapping the descriptors at once means a later throw, such as the second pipe2 failing, still
  // releases them.
  quillet::UniqueFd in[2] = {quillet::UniqueFd(in_fds[0]), quillet::UniqueFd(in_fds[1])};
  if (::pipe2(out_fds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  quillet::UniqueFd out[2] = {quillet::UniqueFd(out_fds[0]), quillet::UniqueFd(out_fds[1])};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0].get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1].get(), STDOUT_FILENO);
  const std::string err_path = (home_ / "stderr.txt").string();
  // stderr is truncated into a file under home_, which stderr_text() reads back.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> env;
  for (char **e = environ; *e; ++e) {
    const std::string entry = *e;
    // Dropping the inherited HOME and XDG_CONFIG_HOME makes the server look for its configuration
    // only in the temporary directory.
    if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("HOME=", 0) != 0)
      env.push_back(entry);
  }
  env.push_back("XDG_CONFIG_HOME=" + home_.string());
  env.push_back("HOME=" + home_.string());
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  // envp points into the strings of env, so env must stay alive until posix_spawn returns, as it
  // does here.
  std::vector<char *> envp;
  envp.reserve(env.size() + 1);
  for (auto &entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  // A writable copy is needed because argv takes char *; posix_spawn uses this path as given, with
  // no PATH search.
  std::string binary = QUILLET_SERVER_BIN;
  char *argv[] = {binary.data(), nullptr};
  const int rc = ::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close the child's ends: without closing out[1], read() in read_loop would
  // never see EOF after the server exits.
  in[0].reset();
  out[1].reset();
  if (rc != 0)
    throw std::runtime_error("posix_spawn failed");

  in_fd_ = std::move(in[1]);
  out_fd_ = std::move(out[0]);
  // By default the profile question is answered with "default" and any other server request with a
  // null result.
  profile_answerer_ = [](const Json &) -> std::optional<Json> {
    return Json{{"result", {{"title", "default"}}}};
  };
  other_answerer_ = [](const Json &) -> std::optional<Json> { return Json{{"result", nullptr}}; };
  // The reader thread is started last, after every member it touches has been set.
  reader_ = std::thread([this] { read_loop(); });
}

LspClient::~LspClient() {
  close_input();
  // wait_exit() returns the cached status or waits up to the deadline; only a server still running
  // after that is killed and reaped.
  if (!wait_exit() && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // The reader ends only at EOF on the server's stdout, so it is joined after the process has
  // exited.
  if (reader_.joinable())
    reader_.join();
  out_fd_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

void LspClient::read_loop() {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    // Complete frames in the buffer.
    for (;;) {
      const std::size_t head_end = buffer.find("\r\n\r\n");
      if (head_end == std::string::npos)
        break;
      const std::string head = buffer.substr(0, head_end);
      const std::size_t at = head.find("Content-Length: ");
      // A header without Content-Length counts as length 0. With "Content-Length: 42", the
      // substring after the 16-character prefix starts at "42", and stoul stops at the following
      // "\r".
      const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
      // An incomplete body stays in the buffer until more bytes arrive.
      if (buffer.size() < head_end + 4 + length)
        break;
      const std::string body = buffer.substr(head_end + 4, length);
      buffer.erase(0, head_end + 4 + length);
      // Parsing without exceptions; a body that is not JSON is kept as {"unparsable": body} so
      // tests can still see it.
      Json message = Json::parse(body, nullptr, false);
      if (message.is_discarded())
        message = Json{{"unparsable", body}};
      // Notifications carry no id, so a message with both method and id is a request from the
      // server that may need an answer.
      const bool server_request = message.contains("method") && message.contains("id");
      {
        std::lock_guard guard(mutex_);
        messages_.push_back(message);
      }
      // Waiters are woken before the answerer runs, and the answerer runs on this reader thread,
      // so a slow answerer stalls reading.
      arrived_.notify_all();
      if (server_request)
        handle_server_request(message);
    }
    const ssize_t n = ::read(out_fd_.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  {
    // eof_ lets every waiter return at once instead of sleeping until its deadline.
    std::lock_guard guard(mutex_);
    eof_ = true;
  }
  arrived_.notify_all();
}

void LspClient::handle_server_request(const Json &message) {
  std::optional<Json> members;
  // Each answerer is copied under the lock and called outside it, so the test thread can replace
  // it at the same time without a race.
  if (message["method"] == "window/showMessageRequest") {
    Answerer answerer;
    {
      std::lock_guard guard(mutex_);
      answerer = profile_answerer_;
    }
    members = answerer(message);
  } else {
    Answerer answerer;
    {
      std::lock_guard guard(mutex_);
      answerer = other_answerer_;
    }
    members = answerer(message);
  }
  // nullopt sends nothing, which leaves the server's question open until the test calls answer().
  if (members)
    answer(message["id"], *members);
}

void LspClient::on_profile_question(Answerer answerer) {
  std::lock_guard guard(mutex_);
  profile_answerer_ = std::move(answerer);
}

void LspClient::limit_data(std::size_t bytes) {
  // Soft and hard limits are both set to the cap, on the already running server process.
  const rlimit cap{bytes, bytes};
  if (::prlimit(pid_, RLIMIT_DATA, &cap, nullptr) != 0)
    throw std::runtime_error("prlimit failed");
}

void LspClient::on_other_request(Answerer answerer) {
  std::lock_guard guard(mutex_);
  other_answerer_ = std::move(answerer);
}

void LspClient::answer(const Json &id, const Json &members) {
  // Members are copied over the base, so {"result": {"title": "velmora"}} becomes {"jsonrpc":
  // "2.0", "id": id, "result": {...}}.
  Json message{{"jsonrpc", "2.0"}, {"id", id}};
  for (auto &[key, value] : members.items())
    message[key] = value;
  write_message(message);
}

void LspClient::write_message(const Json &message) { send_body(message.dump()); }

void LspClient::send_body(const std::string &body) {
  // Content-Length is the byte size of the UTF-8 body, not its character count.
  send_raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

void LspClient::send_raw(const std::string &bytes) {
  // write_mutex_ keeps frames written by the reader thread (answers) and the test thread from
  // interleaving; once close_input() has run, writes are dropped.
  std::lock_guard guard(write_mutex_);
  if (in_fd_)
    write_all(in_fd_.get(), bytes);
}

int LspClient::request(const std::string &method, const Json &params) {
  int id = 0;
  {
    std::lock_guard guard(mutex_);
    // Taken under mutex_ so ids stay unique even when requests come from more than one thread.
    id = next_id_++;
  }
  write_message(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  return id;
}

void LspClient::notify(const std::string &method, const Json &params) {
  write_message(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

Json LspClient::call(const std::string &method, const Json &params) {
  auto response = wait_response(request(method, params));
  // On timeout or EOF the result is a null Json, so tests see it lacks "result".
  return response ? *response : Json();
}

std::optional<Json> LspClient::wait_response(const Json &id) {
  auto found = wait_for(
      [&](const Json &m) { return !m.contains("method") && m.contains("id") && m["id"] == id; });
  if (!found)
    return std::nullopt;
  return found->second;
}

std::optional<std::pair<std::size_t, Json>>
LspClient::wait_for(const std::function<bool(const Json &)> &match, std::size_t from) {
  // The deadline is fixed once, and next persists across wake-ups, so messages already checked are
  // not matched again.
  std::unique_lock guard(mutex_);
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::size_t next = from;
  for (;;) {
    for (; next < messages_.size(); ++next)
      if (match(messages_[next]))
        return std::make_pair(next, messages_[next]);
    // EOF is checked only after scanning, so messages that arrived before the end are still found.
    if (eof_ || std::chrono::steady_clock::now() >= until)
      return std::nullopt;
    arrived_.wait_until(guard, until);
  }
}

// Finds the first publication for uri at or after index from; tests pass an earlier index + 1 to
// wait for the next one.
std::optional<std::pair<std::size_t, Json>> LspClient::wait_diagnostics(const std::string &uri,
                                                                        std::size_t from) {
  return wait_for(
      [&](const Json &m) {
        return m.value("method", "") == "textDocument/publishDiagnostics" &&
               m["params"]["uri"] == uri;
      },
      from);
}

std::optional<std::pair<std::size_t, Json>>
LspClient::wait_server_request(const std::string &method, std::size_t from) {
  return wait_for(
      [&](const Json &m) { return m.contains("id") && m.value("method", "") == method; }, from);
}

std::vector<Json> LspClient::messages() const {
  std::lock_guard guard(mutex_);
  return messages_;
}

std::size_t LspClient::message_count() const {
  std::lock_guard guard(mutex_);
  return messages_.size();
}

// "initialized" is sent only after the initialize answer has arrived.
Json LspClient::initialize() {
  Json result = call("initialize", Json{{"processId", nullptr}, {"capabilities", Json::object()}});
  notify("initialized", Json::object());
  return result;
}

void LspClient::open(const std::string &uri, const std::string &text) {
  notify("textDocument/didOpen",
         Json{{"textDocument",
               {{"uri", uri}, {"languageId", "spec"}, {"version", 1}, {"text", text}}}});
}

void LspClient::change(const std::string &uri, const std::string &text) {
  notify("textDocument/didChange", Json{{"textDocument", {{"uri", uri}, {"version", 2}}},
                                        {"contentChanges", Json::array({Json{{"text", text}}})}});
}

void LspClient::close(const std::string &uri) {
  notify("textDocument/didClose", Json{{"textDocument", {{"uri", uri}}}});
}

void LspClient::close_input() {
  // Taking the write lock means a frame is never cut off halfway by closing; the server then reads
  // EOF on its stdin.
  std::lock_guard guard(write_mutex_);
  in_fd_.reset();
}

std::optional<int> LspClient::wait_exit() {
  if (status_)
    return status_;
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    // Polls with WNOHANG every 5 ms; a process killed by a signal reports 128 + the signal number,
    // such as 137 for SIGKILL (9).
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // pid_ = -1 keeps the destructor from killing or waiting for a reaped process.
      pid_ = -1;
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

// Reads the whole file as written so far; it is empty if the server wrote nothing to stderr.
std::string LspClient::stderr_text() const { return testing::read_file(home_ / "stderr.txt"); }

} // namespace quillet::test
