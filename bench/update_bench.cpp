// Benchmarks of the update pipeline: real spec files of the corpus, generated pathological
// texts, and the line-split baseline that every figure is read against.
//
// Every update benchmark also measures the baseline on its own input in the same run and
// reports the counters `split_ns` (CPU time of one line split of the input into views),
// `x_split` (update CPU time over that baseline), and `x_copy` (update CPU time over a split
// that copies every line). `--quick` shrinks every input for a smoke run; `--file=PATH`
// (repeatable) adds the split and update benchmarks of that file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/status/status.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every update benchmark starts from a Status with the system macro profile and the shared
// system_table(). `header_check` adds the named plugin to the profile.
quillet::Status fresh_status(bool header_check) {
  quillet::Profile profile;
  profile.macros = bench::system_macros();
  if (header_check) {
    profile.plugins.push_back("velmora-header");
  }
  return quillet::Status::lsp(std::move(profile), bench::system_table());
}

/// Runs `update` on `text` for every iteration and reports the ratio to the line split.
void run_update(benchmark::State &state, const std::string &text, bool header_check) {
  // One Status serves every iteration, so each update after the first replaces the same document,
  // under the same URI, with the same text.
  quillet::Status status = fresh_status(header_check);
  const std::string uri = "file:///bench/document.spec";
  // Thread CPU time over the whole loop, divided by the iteration count, gives the update cost per
  // call. It is measured the same way as the baselines it is divided by.
  const double start = bench::thread_cpu_ns();
  for (auto _ : state) {
    status.update(uri, text);
    benchmark::DoNotOptimize(status.dynamic.statements.data());
  }
  const double update_ns =
      (bench::thread_cpu_ns() - start) / static_cast<double>(state.iterations());
  // The baselines run after the timed loop, each for at least 20 ms of CPU time (4 ms per batch).
  // Example: an update of 300 µs over a split of 10 µs reports x_split 30.
  const double split_ns = bench::split_ns(text, 2e7);
  const double copy_ns = bench::split_ns(text, 2e7, true);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.counters["split_ns"] = split_ns;
  state.counters["x_split"] = update_ns / split_ns;
  state.counters["x_copy"] = update_ns / copy_ns;
  // Counts the findings of the last update only.
  state.counters["diagnostics"] = static_cast<double>(status.dynamic.diagnostics.size());
}

void run_split(benchmark::State &state, const std::string &text, bool owned) {
  for (auto _ : state) {
    if (owned) {
      auto lines = bench::split_lines_owned(text);
      benchmark::DoNotOptimize(lines.data());
    } else {
      auto lines = bench::split_lines(text);
      benchmark::DoNotOptimize(lines.data());
    }
  }
  // Bytes per iteration times iterations lets the library report throughput in bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

/// Updates every given file in turn; reports files per second.
void run_corpus_all(benchmark::State &state, const std::vector<std::string> &texts) {
  // All files are updated under one URI, each replacing the one before.
  quillet::Status status = fresh_status(false);
  std::size_t bytes = 0;
  for (const auto &text : texts) {
    bytes += text.size();
  }
  for (auto _ : state) {
    for (const auto &text : texts) {
      status.update("file:///bench/document.spec", text);
      benchmark::DoNotOptimize(status.dynamic.statements.data());
    }
  }
  const auto iterations = static_cast<std::size_t>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(iterations * bytes));
  // kIsRate divides by the measured time. For example, 3 iterations over 400 files give 1200 files
  // divided by the elapsed seconds.
  state.counters["files"] = benchmark::Counter(static_cast<double>(iterations * texts.size()),
                                               benchmark::Counter::kIsRate);
}

/// For every file: update CPU time over its own line split (both as `cpu_ns_per_call`). Reports the
/// worst and the median ratio and prints the worst files to standard error.
void run_corpus_ratio(benchmark::State &state,
                      const std::vector<std::pair<std::string, std::string>> &files,
                      double min_ns) {
  // One entry per file. `name` points into `files`, not into `ratios`, so re-sorting the entries
  // leaves it valid.
  struct Ratio {
    double ratio;
    double update_ns;
    double split_ns;
    double copy_ns;
    const std::string *name;
  };
  std::vector<Ratio> ratios;
  // Registered with one iteration. The list is cleared on each pass, so only the last pass is
  // reported.
  for (auto _ : state) {
    ratios.clear();
    // Wall-clock time of the whole pass, reported as manual time because cpu_ns_per_call chooses
    // its own repetitions.
    const auto start = Clock::now();
    quillet::Status status = fresh_status(false);
    for (const auto &file : files) {
      const auto &name = file.first; // no structured binding: clang cannot capture one yet
      const auto &text = file.second;
      // The update and both splits each run for at least min_ns of CPU time, so a pass costs at
      // least three times min_ns per file.
      const double update_ns = bench::cpu_ns_per_call(
          [&status, &text] {
            status.update("file:///bench/document.spec", text);
            benchmark::DoNotOptimize(status.dynamic.statements.data());
          },
          min_ns);
      const double split_ns = bench::split_ns(text, min_ns);
      const double copy_ns = bench::split_ns(text, min_ns, true);
      ratios.push_back({update_ns / split_ns, update_ns, split_ns, copy_ns, &name});
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  // Descending order, so the front holds the worst ratio.
  std::sort(ratios.begin(), ratios.end(),
            [](const Ratio &a, const Ratio &b) { return a.ratio > b.ratio; });
  // With no files there is nothing to index, so no counters are set.
  if (ratios.empty()) {
    return;
  }
  state.counters["worst_x_split"] = ratios.front().ratio;
  // The middle index of the descending order: five files give index 2, and four files also give
  // index 2, the lower of the two middle values.
  state.counters["median_x_split"] = ratios[ratios.size() / 2].ratio;
  state.counters["files"] = static_cast<double>(ratios.size());
  // Prints at most five lines, for the files with the highest ratios.
  for (std::size_t i = 0; i < std::min<std::size_t>(5, ratios.size()); ++i) {
    std::fprintf(stderr, "corpus x_split #%zu: %.1f  update %.1f us  split %.2f us  %s\n", i + 1,
                 ratios[i].ratio, ratios[i].update_ns / 1e3, ratios[i].split_ns / 1e3,
                 ratios[i].name->c_str());
  }
  // The same entries are re-sorted by update time over the copying split, for the second pair of
  // counters.
  auto by_copy = [](const Ratio &r) { return r.update_ns / r.copy_ns; };
  std::sort(ratios.begin(), ratios.end(),
            [&](const Ratio &a, const Ratio &b) { return by_copy(a) > by_copy(b); });
  state.counters["worst_x_copy"] = by_copy(ratios.front());
  state.counters["median_x_copy"] = by_copy(ratios[ratios.size() / 2]);
  for (std::size_t i = 0; i < std::min<std::size_t>(5, ratios.size()); ++i) {
    std::fprintf(stderr, "corpus x_copy #%zu: %.1f  update %.1f us  copy split %.2f us  %s\n",
                 i + 1, by_copy(ratios[i]), ratios[i].update_ns / 1e3, ratios[i].copy_ns / 1e3,
                 ratios[i].name->c_str());
  }
}

/// One generated text per size argument: `make` builds it, `header_check` turns the license
/// header check on.
void register_generated(const char *name, std::function<std::string(std::size_t)> make,
                        const std::vector<std::int64_t> &sizes, bool header_check) {
  auto *bm = benchmark::RegisterBenchmark(
      name, [make = std::move(make), header_check](benchmark::State &state) {
        // The text is built before run_update starts its clock, so generating it is not timed.
        const std::string text = make(static_cast<std::size_t>(state.range(0)));
        run_update(state, text, header_check);
        // Each size records its N, and Complexity(oN) fits a linear model across the registered
        // sizes.
        state.SetComplexityN(state.range(0));
      });
  for (const std::int64_t size : sizes) {
    bm->Arg(size);
  }
  bm->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

/// The direct macro check of one line of unclosed openers (the parse drops such a line, so
/// only a direct call reaches the grammar with it).
void register_nested_check(const std::vector<std::int64_t> &sizes) {
  // The Status is made once per run. Clearing the diagnostics before each call starts every check
  // from an empty list.
  auto *bm =
      benchmark::RegisterBenchmark("macro_check/nested_openers", [](benchmark::State &state) {
        const std::string text = bench::nested_openers(static_cast<std::size_t>(state.range(0)));
        quillet::Status status = fresh_status(false);
        for (auto _ : state) {
          status.dynamic.diagnostics.clear();
          std::string out = status.process_macros(text, 0, 0);
          benchmark::DoNotOptimize(out.data());
        }
        state.SetComplexityN(state.range(0));
      });
  for (const std::int64_t size : sizes) {
    bm->Arg(size);
  }
  bm->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

// Three sizes, each double the one before, from a full size shrunk by `divisor`. Example: 100,000
// with divisor 100 gives 250, 500 and 1000. The floor of 4 keeps the smallest size at least 1.
std::vector<std::int64_t> doubling(std::int64_t full, std::int64_t divisor) {
  const std::int64_t top = std::max<std::int64_t>(4, full / divisor);
  return {top / 4, top / 2, top};
}

} // namespace

int main(int argc, char **argv) {
  bool quick = false;
  std::vector<std::pair<const char *, std::filesystem::path>> picks;
  std::vector<char *> args;
  // --quick and --file= are taken out before Initialize, so the library does not report them as
  // unrecognized. argv[0] stays first.
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strncmp(argv[i], "--file=", 7) == 0) {
      // Files given with --file= come first and carry the label "file".
      picks.emplace_back("file", argv[i] + 7);
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 1;
  }

  const bench::CorpusPick pick = bench::pick_corpus();
  picks.emplace_back("median", pick.median);
  picks.emplace_back("p99", pick.p99);
  picks.emplace_back("largest", pick.largest);
  for (const auto &[label, path] : picks) {
    // A pick with an empty path registers nothing.
    if (path.empty()) {
      continue;
    }
    // Held by a shared pointer so the three registered lambdas own the text for as long as the
    // registry keeps them.
    auto text = std::make_shared<std::string>(bench::read_file(path));
    // Names look like "p99:" followed by the file name, under the prefixes split, split_copy and
    // update.
    const std::string suffix = std::string(label) + ":" + path.filename().string();
    benchmark::RegisterBenchmark(("split/" + suffix).c_str(), [text](benchmark::State &state) {
      run_split(state, *text, false);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("split_copy/" + suffix).c_str(), [text](benchmark::State &state) {
      run_split(state, *text, true);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("update/" + suffix).c_str(), [text](benchmark::State &state) {
      run_update(state, *text, false);
    })->Unit(benchmark::kMicrosecond);
  }

  std::vector<std::filesystem::path> files = bench::corpus_files();
  if (quick && files.size() > 3) {
    // The quick run keeps the smallest, the middle and the largest file in the size order of
    // corpus_files().
    files = {files.front(), files[files.size() / 2], files.back()};
  }
  auto named = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
  auto texts = std::make_shared<std::vector<std::string>>();
  for (const auto &path : files) {
    named->emplace_back(path.filename().string(), bench::read_file(path));
    // texts holds copies of the same contents for run_corpus_all, which needs no names.
    texts->push_back(named->back().second);
  }
  benchmark::RegisterBenchmark("corpus/all", [texts](benchmark::State &state) {
    run_corpus_all(state, *texts);
  })->Unit(benchmark::kMillisecond);
  // The minimum time per measurement: 5 ms in the full run, 0.1 ms in the quick run.
  const double min_ns = quick ? 1e5 : 5e6;
  benchmark::RegisterBenchmark(
      "corpus/worst_ratio",
      [named, min_ns](benchmark::State &state) { run_corpus_ratio(state, *named, min_ns); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);

  // The quick run divides every generated size by 100, so long_line then tops out at 104,857 bytes
  // instead of 10 MiB.
  const std::int64_t divisor = quick ? 100 : 1;
  register_generated("pathological/unclosed_paren", bench::unclosed_paren,
                     doubling(100'000, divisor), false);
  register_generated("pathological/long_line", bench::long_line,
                     doubling(std::int64_t{10} * 1024 * 1024, divisor), false);
  register_generated("pathological/macro_uses", bench::macro_uses, doubling(100'000, divisor),
                     false);
  register_generated("pathological/wide_header", bench::wide_header,
                     doubling(std::int64_t{1024} * 1024, divisor), true);
  register_generated("pathological/nested_openers", bench::nested_openers, doubling(5'000, divisor),
                     false);
  register_generated("pathological/here_documents", bench::here_documents,
                     doubling(100'000, divisor), false);
  // Uses the same sizes as the nested_openers text, but calls the macro check directly rather than
  // going through update.
  register_nested_check(doubling(5'000, divisor));

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
