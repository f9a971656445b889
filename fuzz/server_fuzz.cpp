// Fuzz target of the frame reader and message dispatch: the bytes an editor sends in, whatever
// the server writes out. The input is served through a real connection with its worker pool and
// the real method table, fed in chunks of varying size; the output goes to an in-memory file.
// Properties: nothing crashes or hangs; the server stops at the end of the input; every message
// it wrote is a well-framed JSON-RPC 2.0 object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common.h"
#include "server/backend.h"
#include "server/methods.h"
#include "transport/connection.h"
#include "util/utf8.h"

using namespace quillet;

namespace {

int output_fd = -1;

void check_output() {
  const off_t length = ::lseek(output_fd, 0, SEEK_END);
  std::string out(static_cast<std::size_t>(length), '\0');
  if (length > 0)
    fuzz::check(::pread(output_fd, out.data(), out.size(), 0) == length, "pread");
  std::string_view rest = out;
  constexpr std::string_view prefix = "Content-Length: ";
  while (!rest.empty()) {
    fuzz::check(rest.starts_with(prefix), "output message without Content-Length",
                rest.substr(0, 80));
    rest.remove_prefix(prefix.size());
    const std::size_t end = rest.find("\r\n\r\n");
    fuzz::check(end != std::string_view::npos, "output header not ended");
    const std::size_t body_size = std::stoul(std::string(rest.substr(0, end)));
    rest.remove_prefix(end + 4);
    fuzz::check(body_size <= rest.size(), "output body shorter than its Content-Length");
    const std::string_view body = rest.substr(0, body_size);
    rest.remove_prefix(body_size);
    const nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    fuzz::check(!message.is_discarded() && message.is_object(), "output body is no JSON object",
                body);
    fuzz::check(message.value("jsonrpc", "") == "2.0", "output message without jsonrpc 2.0", body);
    fuzz::check(utf8::is_valid(body), "output message is not UTF-8", body);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const auto &dir = fuzz::scratch_dir();
  const auto config_dir = dir / "quillet-workspace";
  std::filesystem::create_directories(config_dir);
  std::ofstream(dir / "macros.fuzz") << "%_prefix /usr\n%_bindir %{_prefix}/bin\n"
                                        "%fuzz_func(a:b) %{-a:yes} \\\n  more\n";
  std::ofstream(config_dir / "config.toml")
      << "[profile.default]\nplugins = [\"velmora-header\"]\n"
      << "[profile.default.macros]\npath = [\"" << (dir / "macros.fuzz").string()
      << "\"]\nskip = [\"_libdir\"]\n"
      << "[profile.velmora]\n";
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  output_fd = ::memfd_create("quillet-fuzz-out", 0);
  if (output_fd < 0)
    fuzz::fail("memfd_create");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (::ftruncate(output_fd, 0) != 0 || ::lseek(output_fd, 0, SEEK_SET) != 0)
    fuzz::fail("ftruncate");
  static constexpr std::size_t chunks[] = {4096, 1, 7, 64, 3, 512, 2};
  std::size_t offset = 0;
  std::size_t turn = 0;
  auto input = [&](char *buffer, std::size_t room) -> std::ptrdiff_t {
    std::size_t n = std::min({room, size - offset, chunks[turn++ % std::size(chunks)]});
    std::copy_n(data + offset, n, buffer);
    offset += n;
    return static_cast<std::ptrdiff_t>(n);
  };
  {
    transport::Connection connection(input, output_fd);
    server::Backend backend(connection);
    server::serve(connection, backend);
  }
  check_output();
  return 0;
}
