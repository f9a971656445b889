// Statements to run a property over: every statement of every corpus file, and generated ones
// made of a start and random pieces. Each call runs under a trace of where the statement is from.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_files.h"
#include "files.h"
#include "model/status/status.h"

namespace quillet::testing {

/// Calls `check(text)` for every statement of every corpus file, as the splitter cuts them.
template <class Check> void for_each_corpus_statement(Check check) {
  for (const std::filesystem::path &path : corpus::spec_files()) {
    SCOPED_TRACE(path.filename().string());
    Status status = Status::make_default();
    status.update("file:///t.spec", read_file(path));
    for (const Statement &statement : status.dynamic.statements) {
      const std::string_view text = statement.text(status.dynamic.file.text);
      SCOPED_TRACE(text);
      check(text);
    }
  }
}

/// What generated statements are made of: one of `starts`, then up to `max_pieces` of `pieces`.
struct StatementShapes {
  std::vector<std::string> starts;
  std::vector<std::string> pieces;
  int max_pieces = 12;
};

/// Calls `check(text)` for `rounds` statements drawn from `shapes` with the seed `seed`.
template <class Check>
void for_each_generated_statement(const StatementShapes &shapes, unsigned seed, int rounds,
                                  Check check) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> start(0, shapes.starts.size() - 1);
  std::uniform_int_distribution<std::size_t> pick(0, shapes.pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, shapes.max_pieces);
  for (int round = 0; round < rounds; ++round) {
    std::string text = shapes.starts[start(random)];
    for (int n = length(random); n > 0; --n) {
      text += shapes.pieces[pick(random)];
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    check(text);
  }
}

} // namespace quillet::testing
