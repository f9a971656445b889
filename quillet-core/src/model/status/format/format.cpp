// The format driver: runs the formatting checks after a parse and stores their findings and
// fixes after those of the parse.
#include <algorithm>
#include <string>
#include <string_view>

#include "model/status/format/head.h"
#include "model/status/format/tabs.h"
#include "model/status/format/tags.h"
#include "model/status/status.h"

namespace quillet {

namespace {

constexpr std::string_view kHeaderPlugin = "velmora-header";

} // namespace

void Status::format() {
  const std::string_view text = dynamic.file.text;
  CheckResult indentation = formatting::tabs(text);
  dynamic.append(formatting::tags(dynamic.spec.tags, text));
  dynamic.append(std::move(indentation));
  if (std::find(profile.plugins.begin(), profile.plugins.end(), kHeaderPlugin) !=
      profile.plugins.end()) {
    dynamic.append(formatting::head(dynamic.spec.name, text));
  }
}

} // namespace quillet
