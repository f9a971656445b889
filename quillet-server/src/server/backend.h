// The one server object: the editor's handle and the store of open documents, with every
// protocol handler as an operation.
//
// Threading: handlers run on the connection's workers, up to four at a time. An open and the
// profile command wait for the profile question (and an open for the refresh request) in
// continuations, holding no worker and no lock meanwhile. The document store is guarded by one
// fair reader-writer lock: requests take the read side for their lookup and answer; a change
// holds the write side for its whole update; an open takes it only to insert; the profile
// command takes the read side to look the document up before its question, and the write side
// after the answer to re-analyse the document's current text. No operation takes the lock twice;
// helpers named ..._locked expect the caller to hold it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/config.h"
#include "model/macros/macros.h"
#include "model/status/status.h"
#include "protocol/params.h"
#include "server/client.h"
#include "support/threading.h"
#include "support/trim.h"
#include "transport/connection.h"

namespace quillet::server {

using Json = nlohmann::json;

class Backend {
public:
  explicit Backend(transport::Client &client) : editor_(client) {}

  // Life cycle.
  Json on_initialize();
  void on_initialized();
  Json on_shutdown();

  /// How long an open waits for the answer to workspace/semanticTokens/refresh before it
  /// publishes as if the answer had come.
  static constexpr std::chrono::milliseconds refresh_limit{3000};

  // Document notifications.
  /// Opens a document; finishes in continuations (the profile question and the refresh request
  /// hold no worker while they wait) and calls `done` once it has published.
  void on_open(std::shared_ptr<const protocol::DidOpenParams> params, std::function<void()> done);
  /// on_open with nothing to call at the end.
  void on_open(const protocol::DidOpenParams &params);
  void on_change(protocol::DidChangeParams params);
  void on_close(const protocol::DocumentParams &params);
  /// Sends the document's diagnostics (no version); nothing when it is not open. Read side.
  void publish(const std::string &uri);

  // Requests: each answers null for a document that is not open.
  // Code actions and completion lists can be large: they answer JSON text made by the
  // protocol encoder (null as a JSON value).
  transport::Answer on_code_action(const protocol::DocumentParams &params);
  Json on_hover(const protocol::PositionParams &params);
  transport::Answer on_completion(const protocol::PositionParams &params);
  Json on_goto(const protocol::PositionParams &params);
  Json on_semantic(const protocol::DocumentParams &params);
  /// Runs the command; finishes in a continuation when it asks the user, and calls `done`
  /// once it has finished (its answer is always null).
  void on_execute(const protocol::ExecuteCommandParams &params, std::function<void()> done);

  // Profiles. Neither takes the store's lock.
  /// Asks the user which profile to use for `uri` without waiting: `done` gets the name, always
  /// one (on the thread that delivers the answer; it must not block).
  void select_profile(const std::string &uri, std::function<void(std::string)> done);
  /// The named profile and a macro table loaded from its macro files; problems go to stderr.
  std::pair<Profile, Macroses> load_profile(std::string_view name);
  /// Switches an open document to a newly selected profile: asks without holding the lock, then
  /// re-analyses the document's text of that moment under the write side. Calls `done` at the end.
  void change_profile(const std::string &uri, std::function<void()> done);

private:
  void publish_locked(const std::string &uri, const Status &status);
  /// The part of on_open after the profile question: load, analyse, insert, refresh, publish.
  void finish_open(std::shared_ptr<const protocol::DidOpenParams> params, const std::string &name,
                   std::function<void()> done);
  /// The part of change_profile after the question: load, then update and publish under the
  /// write side, then confirm.
  void apply_profile(const std::string &uri, const std::string &name);

  Editor editor_; // thread-safe (the connection's client handle)
  support::FairSharedMutex lock_;
  std::unordered_map<std::string, Status> documents_; // GUARDED_BY(lock_)
  /// Gives the memory of closed documents back to the system. Thread-safe (its own lock).
  support::Trimmer trimmer_;
};

} // namespace quillet::server
