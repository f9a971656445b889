// The host of a URL, parsed and serialised as the WHATWG URL standard does. Pure function.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::uri {

/// The serialised host of the host text `input` as written in a URL (percent-encoding kept):
/// an IPv6 address in brackets, else for an opaque host (`opaque`, non-special schemes) the text
/// with controls and bytes outside ASCII percent-encoded, else a domain or an IPv4 address.
/// Absent when the text is no valid host.
std::optional<std::string> parse_host(std::string_view input, bool opaque);

} // namespace quillet::uri
