// Stress through the binary: a thousand documents open at once, ten thousand changes in one
// burst, heavy completions while changes stream in. Every test checks that nothing was lost or
// reordered, and the server's memory must come back once the documents are closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "lsp_client.h"
#include "reliability.h"

namespace quillet::test {
namespace {

/// A document of a few kilobytes whose only undefined macro is `undefined_<n>`.
std::string marked_spec(int n) {
  std::string text = "# SPDX-License-Identifier: MIT\n%global pkg demo\nName: %{pkg}\n"
                     "Version: 1.0\nRelease: 1%{?dist}\nSummary: %{undefined_" +
                     std::to_string(n) + "}\n";
  for (int i = 0; i < 40; ++i)
    text += "%global value_" + std::to_string(i) + " %{pkg}-" + std::to_string(i) +
            "\nRequires: %{value_" + std::to_string(i) + "}\n";
  text += "%description\nText.\n%build\n%if 0%{?with_x}\n  make %{?_smp_mflags}\n%endif\n";
  return text;
}

/// The n of the undefined_<n> that a publication reports, or -1.
int marker_of(const Json &publish) {
  for (const std::string &name : undefined_names(publish))
    if (name.rfind("undefined_", 0) == 0)
      return std::stoi(name.substr(10));
  return -1;
}

bool is_publish(const Json &m) {
  return m.value("method", "") == "textDocument/publishDiagnostics";
}

/// Opens or re-opens `uris` in one burst (marker = base + index) and waits until each has been
/// published with its own marker; false if the server stopped making progress first.
bool open_all(LspClient &client, const std::vector<std::string> &uris, int base) {
  const std::size_t from = client.message_count();
  for (std::size_t i = 0; i < uris.size(); ++i)
    client.open(uris[i], marked_spec(base + static_cast<int>(i)));
  std::map<std::string, int> expected;
  for (std::size_t i = 0; i < uris.size(); ++i)
    expected[uris[i]] = base + static_cast<int>(i);
  std::size_t wrong = 0;
  const bool done = feed_until(
      client,
      [&](const Json &m) {
        if (!is_publish(m))
          return false;
        auto it = expected.find(m["params"]["uri"].get<std::string>());
        if (it == expected.end() || marker_of(m) != it->second) {
          ++wrong;
          return false;
        }
        expected.erase(it);
        return expected.empty();
      },
      from);
  EXPECT_EQ(wrong, 0u);
  return done;
}

/// Closes `uris` and waits until requests for every one of them are answered with null.
void close_all(LspClient &client, const std::vector<std::string> &uris) {
  for (const std::string &uri : uris)
    client.close(uri);
  for (const std::string &uri : uris) {
    SCOPED_TRACE(uri);
    // A request may overtake the close of its document; ask until the close has happened.
    Json answer;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      answer = client.call(
          "textDocument/codeAction",
          {{"textDocument", {{"uri", uri}}},
           {"range",
            {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
           {"context", {{"diagnostics", Json::array()}}}});
      if (answer.contains("result") && answer["result"].is_null())
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(answer.contains("result") && answer["result"].is_null()) << answer.dump();
  }
}

std::vector<std::string> thousand_uris() {
  std::vector<std::string> uris;
  uris.reserve(1000);
  for (int n = 0; n < 1000; ++n)
    uris.push_back(doc_uri("many/" + std::to_string(n) + ".spec"));
  return uris;
}

TEST(Stress, ThousandDocumentsOpenAtOnce) {
  LspClient client;
  client.initialize();
  const std::vector<std::string> uris = thousand_uris();
  // Each document is published once with its own text, then closed; a second round over the
  // same URIs sees none of the first.
  ASSERT_TRUE(open_all(client, uris, 0));
  close_all(client, uris);
  ASSERT_TRUE(open_all(client, uris, 5000));
  close_all(client, uris);
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 0);
}

// Sanitizer allocators keep freed memory in quarantine, so resident memory says nothing there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool resident_memory_is_meaningful = false;
#else
constexpr bool resident_memory_is_meaningful = true;
#endif

TEST(Stress, MemoryComesBackAfterTheDocumentsAreClosed) {
  if (!resident_memory_is_meaningful)
    GTEST_SKIP() << "resident memory is not meaningful under a sanitizer";
  LspClient client;
  client.initialize();
  const std::vector<std::string> uris = thousand_uris();
  // Warm up (configuration, threads, allocator pools), then take the baseline.
  ASSERT_TRUE(open_all(client, {uris[0]}, 0));
  close_all(client, {uris[0]});
  const auto baseline = resident_kib(client.pid());
  ASSERT_TRUE(open_all(client, uris, 0));
  const auto loaded = resident_kib(client.pid());
  close_all(client, uris);
  const auto closed = resident_kib(client.pid());
  // A second round of the same size must not need more memory than the first left behind.
  ASSERT_TRUE(open_all(client, uris, 5000));
  close_all(client, uris);
  const auto closed_again = resident_kib(client.pid());
  ASSERT_TRUE(baseline && loaded && closed && closed_again);
  std::cout << "resident KiB: baseline " << *baseline << ", 1000 open " << *loaded << ", closed "
            << *closed << ", after a second round " << *closed_again << "\n";
  const long grown = *loaded - *baseline;
  ASSERT_GT(grown, 0);
  // Back near the baseline: at most a quarter of what the open documents took is still held ...
  EXPECT_LE(*closed - *baseline, grown / 4 + 4L * 1024);
  // ... and a second round does not add to it.
  EXPECT_LE(*closed_again - *closed, grown / 10 + 4L * 1024);
}

TEST(Stress, TenThousandChangesInOneBurstAcrossTwentyDocuments) {
  LspClient client;
  client.initialize();
  constexpr int documents = 20;
  constexpr int changes = 10000;
  std::vector<std::string> uris;
  uris.reserve(documents);
  for (int d = 0; d < documents; ++d)
    uris.push_back(doc_uri("burst/" + std::to_string(d) + ".spec"));
  ASSERT_TRUE(open_all(client, uris, 100000));
  const std::size_t from = client.message_count();

  for (int n = 0; n < changes; ++n) {
    const std::string &uri = uris[static_cast<std::size_t>(n % documents)];
    client.change(uri, "%global n " + std::to_string(n) + "\n%{n} %{undefined_" +
                           std::to_string(n) + "}\n");
  }

  std::map<std::string, std::vector<int>> seen;
  int finished = 0;
  ASSERT_TRUE(feed_until(
      client,
      [&](const Json &m) {
        if (!is_publish(m))
          return false;
        const std::string uri = m["params"]["uri"];
        const int marker = marker_of(m);
        seen[uri].push_back(marker);
        const int last_for_uri =
            changes - documents +
            static_cast<int>(std::find(uris.begin(), uris.end(), uri) - uris.begin());
        if (marker == last_for_uri)
          ++finished;
        return finished == documents;
      },
      from));
  // Nothing lost, nothing reordered: each document was published once per change, in order,
  // and its last publication belongs to its last text.
  for (int d = 0; d < documents; ++d) {
    const std::string &uri = uris[static_cast<std::size_t>(d)];
    SCOPED_TRACE(uri);
    std::vector<int> expected;
    for (int n = d; n < changes; n += documents)
      expected.push_back(n);
    EXPECT_EQ(seen[uri], expected);
  }
  // The stored state agrees with the last publication.
  for (int d = 0; d < documents; ++d) {
    const int last = changes - documents + d;
    const Json hover = client.call("textDocument/hover",
                                   {{"textDocument", {{"uri", uris[static_cast<std::size_t>(d)]}}},
                                    {"position", {{"line", 1}, {"character", 2}}}});
    ASSERT_TRUE(hover["result"].is_object()) << hover.dump();
    std::string value = "`";
    value += std::to_string(last);
    const std::string shown = hover["result"]["contents"]["value"];
    EXPECT_NE(shown.find(value), std::string::npos) << shown;
  }
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 0);
}

TEST(Stress, HeavyCompletionsWhileChangesStreamIn) {
  namespace fs = std::filesystem;
  std::string paths;
  for (const char *p : {"/usr/lib/rpm/macros", "/usr/lib/rpm/macros.d",
                        "/usr/lib/rpm/platform/x86_64-linux/macros"})
    if (fs::exists(p))
      paths += std::string(paths.empty() ? "" : ", ") + "\"" + p + "\"";
  if (!fs::exists("/usr/lib/rpm/macros"))
    GTEST_SKIP() << "Debian's rpm macro files are not installed";
  LspClient client(LspClient::Options{"[profile.default.macros]\npath = [" + paths + "]\n"});
  client.initialize();
  const std::string heavy = doc_uri("heavy.spec");
  const std::string other = doc_uri("other.spec");
  ASSERT_TRUE(open_all(client, {heavy, other}, 0));
  const std::size_t from = client.message_count();

  constexpr int streamed = 400;
  std::vector<int> ids;
  const Json position{{"textDocument", {{"uri", heavy}}},
                      {"position", {{"line", 0}, {"character", 0}}}};
  for (int n = 1; n <= streamed; ++n) {
    client.change(n % 2 ? heavy : other, marked_spec(n));
    if (n % 100 == 1)
      ids.push_back(client.request("textDocument/completion", position));
  }
  ASSERT_EQ(ids.size(), 4u);
  std::vector<std::size_t> sizes;
  for (int id : ids) {
    SCOPED_TRACE(id);
    std::optional<Json> answer;
    // The answer may queue behind many changes: wait while the server makes progress.
    ASSERT_TRUE(feed_until(
        client,
        [&](const Json &m) {
          if (m.contains("method") || !m.contains("id") || m["id"] != id)
            return false;
          answer = m;
          return true;
        },
        from));
    ASSERT_TRUE(answer->contains("result")) << answer->dump().substr(0, 200);
    const Json &items = (*answer)["result"];
    ASSERT_TRUE(items.is_array());
    bool bindir = false;
    bool name_tag = false;
    for (const Json &item : items) {
      bindir |= item["label"] == "%{_bindir}";
      name_tag |= item["label"] == "Name";
    }
    EXPECT_TRUE(bindir);
    EXPECT_TRUE(name_tag);
    // Every version of the document defines the same number of macros.
    sizes.push_back(items.size());
  }
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), sizes.front()), 4);
  // Both documents end with their last text published.
  int heavy_last = -1;
  int other_last = -1;
  ASSERT_TRUE(feed_until(
      client,
      [&](const Json &m) {
        if (is_publish(m))
          (m["params"]["uri"] == heavy ? heavy_last : other_last) = marker_of(m);
        return heavy_last == streamed - 1 && other_last == streamed;
      },
      from));
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 0);
}

} // namespace
} // namespace quillet::test
