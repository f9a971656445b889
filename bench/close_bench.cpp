// Closing documents in a burst: 5,000 open documents closed one after the other through the
// server's close handler, which gives freed memory back to the system at a bounded rate. For
// comparison, the same burst with a heap trim after every close (what the handler did before).
// Only the closes are timed; the documents are created (by changes, without a profile question)
// with the timer paused.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "server/backend.h"

namespace {

class QuietClient : public quillet::transport::Client {
public:
  void notify(std::string_view, quillet::transport::Json) override {}
  quillet::transport::Reply request(std::string_view, quillet::transport::Json) override {
    return {};
  }
};

std::string document_text(int n) {
  std::string text = "Name: doc" + std::to_string(n) + "\nVersion: 1\nRelease: 1%{?dist}\n";
  for (int line = 0; line < 200; ++line)
    text += "Requires: pkg" + std::to_string(line) + " >= %{version}\n";
  text += "%description\nA document of the close burst.\n%files\n%{_bindir}/doc\n";
  return text;
}

void bm_close_burst(benchmark::State &state, bool trim_every_close) {
  const int documents = static_cast<int>(state.range(0));
  QuietClient client;
  quillet::server::Backend backend(client);
  std::vector<std::string> uris;
  uris.reserve(static_cast<std::size_t>(documents));
  for (int n = 0; n < documents; ++n)
    uris.push_back("file:///bench/close/" + std::to_string(n) + ".spec");
  for (auto _ : state) {
    state.PauseTiming();
    for (int n = 0; n < documents; ++n)
      backend.on_change({uris[static_cast<std::size_t>(n)], document_text(n)});
    state.ResumeTiming();
    for (const std::string &uri : uris) {
      backend.on_close({uri});
#ifdef __GLIBC__
      if (trim_every_close)
        ::malloc_trim(0);
#endif
    }
  }
  state.counters["closes"] = static_cast<double>(documents);
}

} // namespace

int main(int argc, char **argv) {
  int documents = 5000;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--quick") == 0)
      documents = 50;
  benchmark::RegisterBenchmark("close/burst", [](benchmark::State &s) { bm_close_burst(s, false); })
      ->Arg(documents)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::RegisterBenchmark("close/burst_trim_every_close",
                               [](benchmark::State &s) { bm_close_burst(s, true); })
      ->Arg(documents)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
