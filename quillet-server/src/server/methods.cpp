// The one method table. Document notifications carry their URI as serial key, so those of one
// document take effect in arrival order; a request about a document waits for that document's
// earlier notifications, then runs as workers become free.
#include "server/methods.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "server/lifecycle.h"

namespace quillet::server {

namespace {

using transport::Bound;
using transport::Method;
using Params = protocol::Params;

/// A request or notification whose params decode with `decode` and run `handler`.
template <class Decode, class Handler>
Method entry(std::string_view name, Method::Kind kind, Decode decode, Handler handler,
             bool serial = false) {
  return Method{name, kind, [kind, decode, handler, serial](Params params) -> std::optional<Bound> {
                  auto decoded = decode(params);
                  if (!decoded)
                    return std::nullopt;
                  std::string key;
                  std::string after;
                  if constexpr (requires { decoded->uri; }) {
                    if (serial)
                      key = decoded->uri;
                    else if (kind == Method::Kind::Request)
                      after = decoded->uri;
                  }
                  // A notification runs once: its handler may take the params' contents.
                  return Bound{
                      [handler, value = std::move(*decoded)]() mutable -> transport::Answer {
                        return handler(value);
                      },
                      std::move(key), std::move(after), nullptr, nullptr};
                }};
}

/// A document notification whose handler finishes in a continuation: it gets the decoded
/// params (shared with its continuations) and the callback to call when it has finished.
template <class Decode, class Handler>
Method async_entry(std::string_view name, Decode decode, Handler handler) {
  return Method{name, Method::Kind::Notification,
                [decode, handler](Params params) -> std::optional<Bound> {
                  auto decoded = decode(params);
                  if (!decoded)
                    return std::nullopt;
                  using Value = typename decltype(decoded)::value_type;
                  std::string key = decoded->uri;
                  auto value = std::make_shared<const Value>(std::move(*decoded));
                  Bound bound;
                  bound.start = [handler, value](std::function<void()> done) {
                    handler(value, std::move(done));
                  };
                  bound.serial_key = std::move(key);
                  return bound;
                }};
}

/// A request whose handler answers in a continuation: it gets the decoded params and the
/// callback to call once it has finished; its answer is null.
template <class Decode, class Handler>
Method async_request(std::string_view name, Decode decode, Handler handler) {
  return Method{name, Method::Kind::Request,
                [decode, handler](Params params) -> std::optional<Bound> {
                  auto decoded = decode(params);
                  if (!decoded)
                    return std::nullopt;
                  Bound bound;
                  bound.respond = [handler, value = std::move(*decoded)](
                                      std::function<void(transport::Answer)> reply) {
                    handler(value, [reply = std::move(reply)] { reply(Json(nullptr)); });
                  };
                  return bound;
                }};
}

/// Params are not read.
std::optional<bool> ignore_params(Params) { return true; }

} // namespace

std::vector<Method> method_table(Backend &b) {
  using K = Method::Kind;
  namespace p = protocol;
  std::vector<Method> table{
      entry("initialize", K::Request, ignore_params, [&b](bool) { return b.on_initialize(); }),
      entry("initialized", K::Notification, ignore_params,
            [&b](bool) -> Json {
              b.on_initialized();
              return nullptr;
            }),
      entry("shutdown", K::Request, ignore_params, [&b](bool) { return b.on_shutdown(); }),
      entry("textDocument/codeAction", K::Request, p::decode_document,
            [&b](const p::DocumentParams &v) { return b.on_code_action(v); }),
      entry("textDocument/completion", K::Request, p::decode_position,
            [&b](const p::PositionParams &v) { return b.on_completion(v); }),
      entry("textDocument/definition", K::Request, p::decode_position,
            [&b](const p::PositionParams &v) { return b.on_goto(v); }),
      entry(
          "textDocument/didChange", K::Notification, p::decode_did_change,
          [&b](p::DidChangeParams &v) -> Json {
            b.on_change(std::move(v));
            return nullptr;
          },
          true),
      entry(
          "textDocument/didClose", K::Notification, p::decode_document,
          [&b](const p::DocumentParams &v) -> Json {
            b.on_close(v);
            return nullptr;
          },
          true),
      async_entry("textDocument/didOpen", p::decode_did_open,
                  [&b](std::shared_ptr<const p::DidOpenParams> v, std::function<void()> done) {
                    b.on_open(std::move(v), std::move(done));
                  }),
      entry("textDocument/hover", K::Request, p::decode_position,
            [&b](const p::PositionParams &v) { return b.on_hover(v); }),
      entry("textDocument/semanticTokens/full", K::Request, p::decode_document,
            [&b](const p::DocumentParams &v) { return b.on_semantic(v); }),
      async_request("workspace/executeCommand", p::decode_execute_command,
                    [&b](const p::ExecuteCommandParams &v, std::function<void()> done) {
                      b.on_execute(v, std::move(done));
                    }),
  };
  // The life-cycle requests change the connection's state and run in order with the reader.
  for (auto &method : table)
    method.inline_on_reader = method.name == "initialize" || method.name == "shutdown";
  return table;
}

void serve(transport::Connection &connection, Backend &backend) {
  const std::vector<Method> table = method_table(backend);
  Lifecycle lifecycle;
  connection.serve(table, &lifecycle);
}

} // namespace quillet::server
