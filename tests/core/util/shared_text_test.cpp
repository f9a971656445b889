// Tests of the shared immutable text behind finding messages and titles.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "util/shared_text.h"

namespace quillet {
namespace {

TEST(SharedText, KeepsTheBytesThroughCopiesAndMoves) {
  const std::string texts[] = {"", "a", std::string("nul\0inside", 10), "Значение тега",
                               std::string(100000, 'x')};
  for (const std::string &text : texts) {
    SCOPED_TRACE(text.size());
    SharedText original(text);
    EXPECT_EQ(original, text);
    EXPECT_EQ(original.size(), text.size());
    EXPECT_EQ(original.empty(), text.empty());
    SharedText copy = original;
    EXPECT_EQ(copy, text);
    if (!text.empty()) {
      EXPECT_EQ(copy.view().data(), original.view().data()) << "a copy shares the bytes";
    }
    SharedText assigned("other");
    assigned = copy;
    SharedText moved = std::move(copy);
    EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from text is empty
    original = SharedText();
    EXPECT_EQ(moved, text);
    EXPECT_EQ(assigned, text);
    assigned = std::move(moved);
    EXPECT_EQ(assigned, text);
    EXPECT_EQ(assigned.str(), text);
  }
}

TEST(SharedText, ComparesByText) {
  EXPECT_EQ(SharedText("abc"), SharedText(std::string("abc")));
  EXPECT_NE(SharedText("abc"), SharedText("abd"));
  EXPECT_NE(SharedText("abc"), SharedText("ab"));
  EXPECT_EQ(SharedText(), SharedText(""));
  EXPECT_EQ(std::string("x: ") + SharedText("y"), "x: y");
}

TEST(SharedText, CopiesOnManyThreadsReleaseOnce) {
  // Run under the sanitizers, a wrong count shows as a leak or a use after free.
  const SharedText text(std::string(64, 'q'));
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&text] {
      std::vector<SharedText> copies;
      for (int i = 0; i < 10000; ++i) {
        copies.push_back(text);
        if (i % 3 == 0)
          copies.pop_back();
      }
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(text, std::string(64, 'q'));
}

} // namespace
} // namespace quillet
