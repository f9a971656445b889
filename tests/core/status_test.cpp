#include <gtest/gtest.h>

#include "model/status/status.h"

namespace quillet {
namespace {

TEST(Status, UpdateStoresUriAndText) {
  Status status = Status::make_default();
  status.update("file:///a.spec", "Name: foo\n");
  EXPECT_EQ(status.dynamic.file.uri, "file:///a.spec");
  EXPECT_EQ(status.dynamic.file.text, "Name: foo\n");
}

} // namespace
} // namespace quillet
