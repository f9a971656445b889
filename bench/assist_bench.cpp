// Benchmarks of profile loading and of the editor requests: loading the system's RPM macro
// files into a table, the completion list with that table (alone and as the server answers it,
// JSON included), the diagnostics publication of the 99th-percentile file, hover and
// go-to-definition on the largest corpus file.
//
// `--quick` is accepted for symmetry with the update benchmarks; every input here is fixed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <toml++/toml.h>

#include "assist/assist.h"
#include "config/config.h"
#include "load/macro.h"
#include "model/status/status.h"
#include "protocol/encode.h"
#include "server/backend.h"
#include "support.h"
#include "util/position.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProfile = "system";

/// Stands in for the editor: answers the profile question with `kProfile`, everything else
/// with null, and drops notifications.
class QuietClient : public quillet::transport::Client {
public:
  void notify(std::string_view, quillet::transport::Json) override {}
  quillet::transport::Reply request(std::string_view method, quillet::transport::Json) override {
    quillet::transport::Reply reply;
    reply.kind = quillet::transport::Reply::Kind::Result;
    if (method == "window/showMessageRequest") {
      reply.value = quillet::transport::Json{{"title", std::string(kProfile)}};
    }
    return reply;
  }
};

/// The private configuration directory of this run, once made.
fs::path &private_config_dir() {
  static fs::path dir;
  return dir;
}

/// Points the configuration at a private directory holding one profile with the system macros,
/// before anything reads the configuration.
void use_private_config() {
  static const fs::path dir = [] {
    fs::path base = fs::temp_directory_path() / ("quillet-bench-" + std::to_string(::getpid()));
    fs::create_directories(base / "quillet-workspace");
    // The default file with the system macros added to the benchmarks' profile.
    toml::table config = toml::parse(quillet::config::default_file());
    const quillet::Macros macros = bench::system_macros();
    const auto strings = [](const std::vector<std::string> &list) {
      toml::array array;
      for (const std::string &s : list)
        array.push_back(s);
      return array;
    };
    toml::table *profile = config["profile"].as_table();
    if (profile->get(kProfile) == nullptr)
      profile->insert(kProfile, toml::table{});
    profile->get(kProfile)->as_table()->insert_or_assign(
        "macros", toml::table{{"path", strings(macros.path)}, {"skip", strings(macros.skip)}});
    std::ofstream out(base / "quillet-workspace" / "config.toml");
    out << config;
    ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    private_config_dir() = base;
    return base;
  }();
  (void)dir;
}

quillet::Status status_for(const std::string &text) {
  quillet::Profile profile;
  profile.macros = bench::system_macros();
  quillet::Status status = quillet::Status::lsp(std::move(profile), bench::system_table());
  status.update("file:///bench/largest.spec", text);
  return status;
}

/// Position of the last braced use of a defined macro in the document, just inside its brace.
std::optional<quillet::Position> last_macro_use(const quillet::Status &status) {
  const std::string_view text = status.dynamic.file.text;
  std::size_t at = text.size();
  while (at > 0) {
    const std::size_t open = text.rfind("%{", at - 1);
    if (open == std::string_view::npos) {
      break;
    }
    const std::size_t close = text.find('}', open);
    const std::size_t feed = text.find('\n', open);
    if (close != std::string_view::npos && (feed == std::string_view::npos || close < feed) &&
        status.macros.find(text.substr(open + 2, close - open - 2)) != nullptr) {
      return quillet::offset_to_position(text, open + 2);
    }
    at = open;
  }
  return std::nullopt;
}

void bm_load(benchmark::State &state) {
  const quillet::Macros macros = bench::system_macros();
  std::size_t definitions = 0;
  for (auto _ : state) {
    quillet::Macroses table = quillet::Macroses::make_default();
    std::ostringstream err;
    quillet::load(macros, table, err);
    definitions = table.macros.size();
    benchmark::DoNotOptimize(table.macros.size());
  }
  state.counters["definitions"] = static_cast<double>(definitions);
}

void bm_completion_items(benchmark::State &state, const quillet::Status &status) {
  std::size_t items = 0;
  for (auto _ : state) {
    const auto list = quillet::completion(status);
    items = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["items"] = static_cast<double>(items);
}

/// The server's handler: lookup under the read lock, the item list, the JSON answer, and its
/// serialisation as the writer sends it.
void bm_completion_server(benchmark::State &state, const std::string &text) {
  use_private_config();
  QuietClient client;
  quillet::server::Backend backend(client);
  const std::string uri = "file:///bench/document.spec";
  backend.on_open({uri, text});
  std::size_t bytes = 0;
  for (auto _ : state) {
    const quillet::transport::Answer answer = backend.on_completion({uri, quillet::Position{0, 0}});
    const auto &wire = std::get<quillet::transport::EncodedJson>(answer).text;
    bytes = wire.size();
    benchmark::DoNotOptimize(wire.data());
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

/// The diagnostics publication of a document as the server builds it: the notification's
/// params written straight into their text.
void bm_publish(benchmark::State &state, const quillet::Status &status) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string wire;
    quillet::protocol::JsonWriter out(wire);
    quillet::protocol::write_publish_params(out, status.dynamic.file.uri,
                                            status.dynamic.diagnostics);
    bytes = wire.size();
    benchmark::DoNotOptimize(wire.data());
  }
  state.counters["diagnostics"] = static_cast<double>(status.dynamic.diagnostics.size());
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

/// The same params built as a tree of the JSON library and serialised, for comparison.
void bm_publish_json_library(benchmark::State &state, const quillet::Status &status) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    quillet::protocol::Json diagnostics = quillet::protocol::Json::array();
    for (const auto &diagnostic : status.dynamic.diagnostics) {
      diagnostics.push_back(quillet::protocol::encode(diagnostic));
    }
    const quillet::protocol::Json params{{"uri", status.dynamic.file.uri},
                                         {"diagnostics", std::move(diagnostics)}};
    const std::string wire = params.dump();
    bytes = wire.size();
    benchmark::DoNotOptimize(wire.data());
  }
  state.counters["diagnostics"] = static_cast<double>(status.dynamic.diagnostics.size());
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

void bm_hover(benchmark::State &state, const quillet::Status &status, quillet::Position at) {
  bool found = false;
  for (auto _ : state) {
    const auto answer = quillet::hover(status, at);
    found = answer.has_value();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["line"] = at.line;
  state.counters["found"] = found ? 1 : 0;
}

void bm_definition(benchmark::State &state, const quillet::Status &status, std::uint32_t line) {
  bool found = false;
  for (auto _ : state) {
    const auto answer = quillet::definition(status, line);
    found = answer.has_value();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["line"] = line;
  state.counters["found"] = found ? 1 : 0;
}

/// `count` tag lines whose values start in column 10 instead of 20: one finding, one fix and
/// one share of the all-tags fix per line.
std::string misaligned_tags(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += "Requires: package-" + std::to_string(i) + "\n";
  }
  return text;
}

/// What a change costs the server: an update alone; an update and the publication of its
/// findings (written as message text); those and the answer to a code action request.
enum class Findings { Update, Publish, PublishActions };

void bm_findings(benchmark::State &state, const std::string &text, Findings what) {
  quillet::Status status = quillet::Status::make_default();
  std::size_t bytes = 0;
  for (auto _ : state) {
    status.update("file:///bench/misaligned.spec", text);
    if (what != Findings::Update) {
      std::string publication;
      quillet::protocol::JsonWriter out(publication);
      quillet::protocol::write_publish_params(out, status.dynamic.file.uri,
                                              status.dynamic.diagnostics);
      bytes = publication.size();
      benchmark::DoNotOptimize(publication.data());
    }
    if (what == Findings::PublishActions) {
      std::string actions;
      quillet::protocol::JsonWriter out(actions);
      quillet::protocol::write_actions(out, status.dynamic, status.dynamic.file.uri);
      bytes += actions.size();
      benchmark::DoNotOptimize(actions.data());
    }
  }
  state.counters["diagnostics"] = static_cast<double>(status.dynamic.diagnostics.size());
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

/// First line that starts with `prefix`, else line 0.
std::uint32_t line_starting(std::string_view text, std::string_view prefix) {
  std::uint32_t line = 0;
  for (std::size_t at = 0; at < text.size(); ++line) {
    if (text.substr(at).starts_with(prefix)) {
      return line;
    }
    const std::size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos) {
      break;
    }
    at = feed + 1;
  }
  return 0;
}

/// The last line that holds a character, with the cursor on its first character.
quillet::Position last_line(std::string_view text) {
  std::string_view body = text;
  while (!body.empty() && (body.back() == '\n' || body.back() == ' ')) {
    body.remove_suffix(1);
  }
  return {quillet::end_line(0, body), 0};
}

} // namespace

int main(int argc, char **argv) {
  std::vector<char *> args;
  bool quick = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") != 0) {
      args.push_back(argv[i]);
    } else {
      quick = true;
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 1;
  }

  const bench::CorpusPick pick = bench::pick_corpus();
  auto largest = std::make_shared<std::string>(bench::read_file(pick.largest));
  auto p99 = std::make_shared<std::string>(bench::read_file(pick.p99));
  auto status = std::make_shared<quillet::Status>(status_for(*largest));
  const std::optional<quillet::Position> use = last_macro_use(*status);
  auto p99_status = std::make_shared<quillet::Status>(status_for(*p99));
  const quillet::Position keyword{line_starting(*largest, "Name:"), 0};
  const quillet::Position macro = use.value_or(quillet::Position{0, 0});
  const quillet::Position last = last_line(*largest);

  benchmark::RegisterBenchmark("load/system_macros", bm_load)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("completion/items", [status](benchmark::State &state) {
    bm_completion_items(state, *status);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("completion/server_json", [p99](benchmark::State &state) {
    bm_completion_server(state, *p99);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("publish/p99_encode", [p99_status](benchmark::State &state) {
    bm_publish(state, *p99_status);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("publish/p99_json_library", [p99_status](benchmark::State &state) {
    bm_publish_json_library(state, *p99_status);
  })->Unit(benchmark::kMillisecond);
  // Findings are 20,000 in the full run, 200 with --quick (the smoke test).
  auto misaligned = std::make_shared<std::string>(misaligned_tags(quick ? 200 : 20'000));
  const std::pair<const char *, Findings> findings[] = {
      {"findings/update", Findings::Update},
      {"findings/update_publish", Findings::Publish},
      {"findings/update_publish_actions", Findings::PublishActions}};
  for (const auto &entry : findings) {
    const Findings what = entry.second;
    benchmark::RegisterBenchmark(entry.first, [misaligned, what](benchmark::State &state) {
      bm_findings(state, *misaligned, what);
    })->Unit(benchmark::kMillisecond);
  }
  const std::pair<const char *, quillet::Position> places[] = {
      {"macro", macro}, {"keyword", keyword}, {"last_line", last}};
  // Named copies: clang (and so clang-tidy) cannot capture structured bindings yet.
  for (const auto &place : places) {
    const char *label = place.first;
    const quillet::Position at = place.second;
    benchmark::RegisterBenchmark((std::string("hover/largest_") + label).c_str(),
                                 [status, at](benchmark::State &s) { bm_hover(s, *status, at); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(
        (std::string("definition/largest_") + label).c_str(),
        [status, line = at.line](benchmark::State &s) { bm_definition(s, *status, line); })
        ->Unit(benchmark::kMicrosecond);
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!private_config_dir().empty()) {
    std::error_code ec;
    fs::remove_all(private_config_dir(), ec);
  }
  return 0;
}
