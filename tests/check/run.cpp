/*
 * Runs a program as a child process for a test and returns its exit status with everything it
 * wrote to standard output and error. The child reads from /dev/null, writes into two files in a
 * fresh temporary directory, switches to `cwd` and runs with the inherited environment plus the
 * given overrides. The parent waits for the child to end and only then reads both files back, so
 * their contents are complete.
 */
#include "run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace quillet::testing {

RunResult run(const std::vector<std::string> &argv, const std::string &cwd,
              const std::vector<std::string> &env) {
  TempDir io;
  const std::string out_path = io / "out", err_path = io / "err";
  std::vector<std::string> environment;
  for (char **e = environ; *e; ++e)
    environment.emplace_back(*e);
  for (const auto &kv : env) {
    // The key keeps its '=', so "A=1" replaces only entries starting with "A=" and not "AB=". An
    // entry without '=' gives an empty key: find returns npos and npos + 1 is 0, which removes
    // every inherited entry.
    const auto key = kv.substr(0, kv.find('=') + 1);
    std::erase_if(environment, [&](const std::string &e) { return e.rfind(key, 0) == 0; });
    environment.push_back(kv);
  }
  // The argument and environment arrays are built before fork, so the child only opens files,
  // changes directory and execs; execve does not search PATH, so argv[0] must be a path.
  std::vector<char *> cargv, cenv;
  for (const auto &a : argv)
    cargv.push_back(const_cast<char *>(a.c_str()));
  cargv.push_back(nullptr);
  for (const auto &e : environment)
    cenv.push_back(const_cast<char *>(e.c_str()));
  cenv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0)
      ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  RunResult result;
  // A child that could not open its files, change directory or exec exits with 127; a child killed
  // by a signal gives -1.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

} // namespace quillet::testing
