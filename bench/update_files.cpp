// CPU time of Status::update alone over a list of spec files, the baseline of the quillet-check
// throughput figures (bench/check_stream.sh). Reading the files and building each file's state
// are not timed. Usage: bench_update_files [--config FILE --profile NAME] LIST
// where LIST holds one path per line.
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

#include "config/config.h"
#include "file/read.h"
#include "model/status/status.h"
#include "profile/profile.h"

namespace {

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char **argv) {
  using namespace quillet;
  std::string config_path, profile_name = "default", list;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--config" && i + 1 < argc)
      config_path = argv[++i];
    else if (arg == "--profile" && i + 1 < argc)
      profile_name = argv[++i];
    else
      list = arg;
  }
  Config config = Config::make_default();
  if (!config_path.empty()) {
    auto text = file::read_all(config_path, 1 << 20);
    auto parsed = text ? config::parse(*text) : std::nullopt;
    if (!parsed) {
      std::cerr << "bench_update_files: cannot read " << config_path << "\n";
      return 2;
    }
    config = std::move(*parsed);
  }
  auto [profile, macros] = load_profile(config, profile_name, std::cerr);
  const Macroses shared = Macroses::layered(std::move(macros));

  std::ifstream paths(list);
  std::size_t files = 0, bytes = 0, findings = 0;
  double cpu = 0;
  for (std::string path; std::getline(paths, path);) {
    auto text = file::read_all(path, std::size_t{64} << 20);
    if (!text)
      continue;
    ++files;
    bytes += text->size();
    Status status = Status::lsp(profile, shared);
    const double start = cpu_seconds();
    status.update("file://" + path, std::move(*text));
    cpu += cpu_seconds() - start;
    findings += status.dynamic.diagnostics.size();
  }
  std::cout << "files " << files << " bytes " << bytes << " findings " << findings
            << " update_cpu_s " << cpu << " files_per_cpu_s " << static_cast<double>(files) / cpu
            << "\n";
  return 0;
}
