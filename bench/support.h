// Shared pieces of the benchmark binaries: the corpus files chosen by size, the system's RPM
// macro files as a profile, generated pathological texts and the line-split baseline.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/config.h"
#include "model/macros/macros.h"

namespace bench {

/// Whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path &path);

/// Every spec file of the corpus (corpus/ and QUILLET_EXTRA_CORPUS), smallest first (ties by
/// path).
std::vector<std::filesystem::path> corpus_files();

/// The corpus files the single-file benchmarks use.
struct CorpusPick {
  std::filesystem::path median;
  std::filesystem::path p99;
  std::filesystem::path largest;
};

/// Files of corpus/ chosen by size in the whole distribution: the median (`hw-probe.spec`) and
/// the nearest-rank 99th percentile (`cockpit.spec`) of a 400-file random sample, and the
/// largest file of all (`dummy-test-package-gloster.spec`).
CorpusPick pick_corpus();

/// The system's RPM macro files: the main file, macros.d and every platform's macros file.
quillet::Macros system_macros();

/// A macro table with the built-ins and every definition of `system_macros()`.
const quillet::Macroses &system_table();

/// The baseline: the text cut into lines at line feeds (each keeping its line feed), as views.
std::vector<std::string_view> split_lines(std::string_view text);

/// The same cut with every line copied into its own string, as a program that keeps the lines
/// does.
std::vector<std::string> split_lines_owned(std::string_view text);

/// CPU time of the calling thread, in nanoseconds.
double thread_cpu_ns();

/// CPU time of one call of `work`, in nanoseconds: the smallest mean of five batches, each run
/// for at least `min_ns / 5` and two calls. The smallest batch is the one least disturbed by
/// other processes on a busy machine.
double cpu_ns_per_call(const std::function<void()> &work, double min_ns);

/// `cpu_ns_per_call` of `split_lines` (or, with `owned`, `split_lines_owned`) on `text`.
double split_ns(std::string_view text, double min_ns, bool owned = false);

// Generated texts. Each takes its size parameter so that it can be doubled.

/// A line holding only "(" followed by `lines - 1` ordinary spec lines.
std::string unclosed_paren(std::size_t lines);
/// One line of `bytes` bytes of words (no macro use, no bracket).
std::string long_line(std::size_t bytes);
/// One line with `count` uses of an undefined braced macro.
std::string macro_uses(std::size_t count);
/// Fourteen comment lines of `bytes` bytes each, then a short spec.
std::string wide_header(std::size_t bytes);
/// `count` openers "%{" and nothing else on one line.
std::string nested_openers(std::size_t count);
/// `count` shell here-document operators in a %build section: most with a distinct word that
/// no line ends, every fourth a Makefile here-document that is terminated.
std::string here_documents(std::size_t count);

} // namespace bench
