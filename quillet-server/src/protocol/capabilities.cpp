// The capability set and server information announced to the editor.
#include "protocol/capabilities.h"

#include "model/semantic/legend.h"
#include "quillet_version.h"

namespace quillet::protocol {

using Json = nlohmann::json;

// Built anew on each call: the capabilities and a serverInfo with the server name and kVersion,
// which together form the whole result of initialize.
Json initialize_result() {
  // The editor reads each semantic token's type and modifiers as indices into these two lists, so
  // they must list names in the order the token encoder numbers them.
  const Legend tokens = legend();
  // Sync kind 1 is full sync: every change carries the whole text, which is why decode_did_change
  // keeps only the first content change. The trigger characters open completion as they are typed.
  Json capabilities{
      {"textDocumentSync", 1},
      {"completionProvider",
       Json{{"triggerCharacters", Json::array({"%", "{", ":"})}, {"resolveProvider", false}}},
      {"hoverProvider", true},
      {"definitionProvider", true},
      {"codeActionProvider", true},
      {"executeCommandProvider",
       Json{{"commands", Json::array({std::string(change_profile_command)})}}},
      {"workspace",
       Json{{"workspaceFolders", Json{{"supported", true}, {"changeNotifications", true}}}}},
      {"semanticTokensProvider", Json{{"legend", Json{{"tokenTypes", tokens.token_types},
                                                      {"tokenModifiers", tokens.token_modifiers}}},
                                      {"full", true},
                                      {"range", false}}},
      {"documentFormattingProvider", true},
      {"documentRangeFormattingProvider", true},
      {"experimental", Json{{"formatting", Json{{"tabSize", 4},
                                                {"insertSpaces", true},
                                                {"trimTrailingWhitespace", true},
                                                {"convertTabsToSpaces", true},
                                                {"insertFinalNewline", true}}}}},
  };
  // A default nlohmann object keeps its keys sorted, so the order written here does not affect the
  // dumped text.
  return Json{{"capabilities", std::move(capabilities)},
              {"serverInfo", Json{{"name", "quillet-server"}, {"version", kVersion}}}};
}

} // namespace quillet::protocol
