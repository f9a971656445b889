#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "util/uri.h"

namespace quillet {
namespace {

TEST(UriNormalize, TableOfInputs) {
  struct Case {
    std::string_view in;
    std::optional<std::string_view> out;
  };
  const Case cases[] = {
      // file URLs as editors send them
      {"file:///home/u/a.spec", "file:///home/u/a.spec"},
      {"FILE:///home/u/a.spec", "file:///home/u/a.spec"},
      {"file://localhost/etc/x", "file:///etc/x"},
      {"file://LOCALHOST/etc/x", "file:///etc/x"},
      {"file://Server/share/x", "file://server/share/x"},
      {"file:///a/b/../c/./d", "file:///a/c/d"},
      {"file:///a/%2e%2E/b/%2e", "file:///b/"},
      {"file:///../../x", "file:///x"},
      {"file:///a b/ä.spec", "file:///a%20b/%C3%A4.spec"},
      {"file:///a%20b/c%3a", "file:///a%20b/c%3a"},
      {"file:///x%zz%", "file:///x%zz%"},
      {"file:///a\\b", "file:///a/b"},
      {"file:///a{b}`c\"<>^|", "file:///a%7Bb%7D%60c%22%3C%3E^|"},
      {"file:///a?q r'#f g#h", "file:///a?q%20r%27#f%20g#h"},
      {"file:///\x01\x7f", "file:///%01%7F"},
      {"file:", "file:///"},
      {"file:c:\\x", "file:///c:/x"},
      {"file:///C:/x/../..", "file:///C:/"},
      {"file://C|/x", "file:///C:/x"},
      {"  file:///x \n", "file:///x"},
      {"file:///a\tb\r\nc", "file:///abc"},
      {"file://host:80/", std::nullopt},
      // other special schemes
      {"HTTP://EXAMPLE.com:80/a", "http://example.com/a"},
      {"https://example.com:8443", "https://example.com:8443/"},
      {"https://example.com:0443/", "https://example.com/"},
      {"http://example.com:65536/", std::nullopt},
      {"http://example.com:8x/", std::nullopt},
      {"https://example.com/a'b?c'd", "https://example.com/a'b?c%27d"},
      {"http://example.com/ä?ä#ä", "http://example.com/%C3%A4?%C3%A4#%C3%A4"},
      {"http://ex%41mple.com/", "http://example.com/"},
      {"http://bücher.de/", "http://xn--bcher-kva.de/"},
      {"http:\\\\example.com\\a", "http://example.com/a"},
      {"http:example.com/", "http://example.com/"},
      {"http://user:pa ss@host/", "http://user:pa%20ss@host/"},
      {"http://a@b@c/", "http://a%40b@c/"},
      {"http://@host/", "http://host/"},
      {"http://user@/", std::nullopt},
      {"http://", std::nullopt},
      {"http://exa mple.com/", std::nullopt},
      {"http://ex%25ample/", std::nullopt},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/"},
      {"http://[::FFFF:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
      {"http://[::1/", std::nullopt},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://192.168.257/", "http://192.168.1.1/"},
      {"http://192.168.0.257/", std::nullopt},
      {"http://1.2.3.4.5/", std::nullopt},
      {"http://1.2.3.09/", std::nullopt},
      {"http://example.com./", "http://example.com./"},
      // non-special schemes
      {"untitled:Untitled-1", "untitled:Untitled-1"},
      {"Untitled:Untitled 1", "untitled:Untitled 1"},
      {"mailto:User@Example.COM", "mailto:User@Example.COM"},
      {"git+ssh://Host/x/../y", "git+ssh://Host/y"},
      {"foo:/.//x", "foo:/.//x"},
      {"foo://", "foo://"},
      {"foo://h st/", std::nullopt},
      {"vscode-notebook-cell:/a.spec#W0", "vscode-notebook-cell:/a.spec#W0"},
      // no absolute URL
      {"", std::nullopt},
      {"relative/path", std::nullopt},
      {"/abs/path", std::nullopt},
      {"1abc:x", std::nullopt},
      {"no_scheme", std::nullopt},
      {"a b:c", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.in));
    const auto got = uri::normalize(c.in);
    if (c.out) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.out);
      EXPECT_EQ(uri::normalize(*got), got) << "normalising twice changes nothing";
    } else {
      EXPECT_FALSE(got.has_value()) << *got;
    }
  }
}

TEST(UriFromPath, EncodesWhatTheParserWouldReadDifferently) {
  struct Case {
    std::string_view path, url;
  };
  const Case cases[] = {
      {"/home/u/a.spec", "file:///home/u/a.spec"},
      {"/a b/%41/#?/ä", "file:///a%20b/%2541/%23%3F/%C3%A4"},
      {"/x\\y/..z/{`}", "file:///x%5Cy/..z/%7B%60%7D"},
      {"/\xff\x01", "file:///%FF%01"},
      {"/", "file:///"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path));
    const std::string url = uri::from_path(std::filesystem::path(std::string(c.path)));
    EXPECT_EQ(url, c.url);
    EXPECT_EQ(uri::normalize(url), url);
  }
}

TEST(UriPathOf, PathComponentAsWritten) {
  EXPECT_EQ(uri::path_of("file:///a%20b/c?x#y"), "/a%20b/c");
  EXPECT_EQ(uri::path_of("file://localhost/x/./y"), "/x/y");
  EXPECT_EQ(uri::path_of("untitled:Untitled-1"), "Untitled-1");
  EXPECT_EQ(uri::path_of("not a url"), "");
}

} // namespace
} // namespace quillet
