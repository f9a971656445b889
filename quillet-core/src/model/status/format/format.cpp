// The format driver: runs the formatting checks after a parse and stores their findings and
// fixes after those of the parse.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "model/status/format/head.h"
#include "model/status/format/tabs.h"
#include "model/status/format/tags.h"
#include "model/status/status.h"

namespace quillet {

namespace {

constexpr std::string_view kHeaderPlugin = "velmora-header";

void append(Dynamic &dynamic, CheckResult result) {
  std::move(result.diagnostics.begin(), result.diagnostics.end(),
            std::back_inserter(dynamic.diagnostics));
  std::move(result.actions.begin(), result.actions.end(), std::back_inserter(dynamic.actions));
}

} // namespace

void Status::format() {
  const std::string uri = dynamic.file.uri;
  const std::string_view text = dynamic.file.text;
  CheckResult indentation = formatting::tabs(text, uri);
  CheckResult alignment = formatting::tags(dynamic.spec.tags, uri, text);
  append(dynamic, std::move(alignment));
  append(dynamic, std::move(indentation));
  if (std::find(profile.plugins.begin(), profile.plugins.end(), kHeaderPlugin) !=
      profile.plugins.end()) {
    append(dynamic, formatting::head(dynamic.spec.name, text, uri));
  }
}

} // namespace quillet
