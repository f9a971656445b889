// JSON-RPC dispatch, life-cycle gating, outgoing request routing and serial queues.
#include "transport/connection.h"

#include <algorithm>
#include <utility>

namespace quillet::transport {

namespace {

Json error_object(int code, std::string_view message) {
  return Json{{"code", code}, {"message", std::string(message)}};
}

/// The id of an incoming request: a string or a number. Nothing for any other JSON type.
std::optional<Json> request_id(simdjson::dom::element id) {
  using simdjson::dom::element_type;
  switch (id.type()) {
  case element_type::STRING:
  case element_type::INT64:
  case element_type::UINT64:
  case element_type::DOUBLE:
    return to_json(id);
  default:
    return std::nullopt;
  }
}

} // namespace

Connection::Connection(FrameReader::Source input, int output_fd, std::size_t workers)
    : reader_(std::move(input), max_body_size, simdjson::SIMDJSON_PADDING), writer_(output_fd),
      pool_(workers) {}

Connection::~Connection() {
  close_outgoing();
  stopping_ = true;
  pool_.stop();
}

void Connection::notify(std::string_view method, Json params) {
  Json message{{"jsonrpc", "2.0"}, {"method", std::string(method)}, {"params", std::move(params)}};
  writer_.write(dump(message));
}

void Connection::notify_encoded(std::string message) { writer_.write(message); }

Reply Connection::request(std::string_view method, Json params) {
  std::future<Reply> answer;
  std::int64_t id = 0;
  {
    std::lock_guard guard(outgoing_mutex_);
    if (closed_)
      return {};
    id = next_id_++;
    answer = outgoing_[id].get_future();
  }
  Json message{{"jsonrpc", "2.0"}, {"id", id}, {"method", std::string(method)}};
  if (!params.is_null())
    message["params"] = std::move(params);
  if (!writer_.write(dump(message))) {
    std::lock_guard guard(outgoing_mutex_);
    auto it = outgoing_.find(id);
    if (it != outgoing_.end()) {
      it->second.set_value(Reply{});
      outgoing_.erase(it);
    }
  }
  return answer.get();
}

void Connection::close_outgoing() {
  std::unordered_map<std::int64_t, std::promise<Reply>> pending;
  {
    std::lock_guard guard(outgoing_mutex_);
    closed_ = true;
    pending.swap(outgoing_);
  }
  for (auto &[id, promise] : pending)
    promise.set_value(Reply{});
}

void Connection::reply_result(const Json &id, Answer result) {
  if (auto *encoded = std::get_if<EncodedJson>(&result)) {
    // The members in the order the JSON library writes them; the result is not copied.
    const std::string head = "{\"id\":" + dump(id) + ",\"jsonrpc\":\"2.0\",\"result\":";
    writer_.write({head, encoded->text, "}"});
    return;
  }
  Json message{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(std::get<Json>(result))}};
  writer_.write(dump(message));
}

void Connection::reply_error(const Json &id, int code, std::string_view text) {
  Json message{{"jsonrpc", "2.0"}, {"id", id}, {"error", error_object(code, text)}};
  writer_.write(dump(message));
}

void Connection::run_request(const Json &id, const Bound &bound) {
  // Exactly one reply per request, also when a handler throws.
  Answer result;
  try {
    result = bound.run();
  } catch (...) {
    reply_error(id, error_code::internal_error, "Internal error");
    return;
  }
  reply_result(id, std::move(result));
}

void Connection::enqueue_serial(std::string key, std::function<void()> task) {
  bool start = false;
  {
    std::lock_guard guard(serial_mutex_);
    auto [it, inserted] = serial_.try_emplace(key);
    it->second.push_back(std::move(task));
    start = inserted;
  }
  if (start)
    pool_.submit([this, key = std::move(key)] { drain(key); });
}

bool Connection::submit_after_serial(const std::string &key, std::function<void()> &job) {
  std::lock_guard guard(serial_mutex_);
  auto it = serial_.find(key);
  if (it == serial_.end())
    return false;
  // The drain only hands the request to the pool, so the request never holds up the document's
  // later notifications and never waits for a worker while holding one.
  it->second.push_back([this, job = std::move(job)]() mutable { pool_.submit(std::move(job)); });
  return true;
}

void Connection::drain(const std::string &key) {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard guard(serial_mutex_);
      auto it = serial_.find(key);
      if (it == serial_.end())
        return;
      if (stopping_ || it->second.empty()) {
        serial_.erase(it);
        return;
      }
      task = std::move(it->second.front());
      it->second.pop_front();
    }
    task();
  }
}

void Connection::handle_response(simdjson::dom::element message) {
  std::int64_t id = 0;
  if (message["id"].get_int64().get(id) != simdjson::SUCCESS)
    return;
  Reply reply;
  simdjson::dom::element value;
  if (message["error"].get(value) == simdjson::SUCCESS) {
    reply.kind = Reply::Kind::Error;
    reply.value = to_json(value);
  } else if (message["result"].get(value) == simdjson::SUCCESS) {
    reply.kind = Reply::Kind::Result;
    reply.value = to_json(value);
  } else {
    return;
  }
  std::promise<Reply> waiter;
  {
    std::lock_guard guard(outgoing_mutex_);
    auto it = outgoing_.find(id);
    if (it == outgoing_.end())
      return; // unknown id: ignored
    waiter = std::move(it->second);
    outgoing_.erase(it);
  }
  waiter.set_value(std::move(reply));
}

bool Connection::handle(std::string &body) {
  simdjson::dom::element message;
  if (parser_.parse(body.data(), body.size(), false).get(message) != simdjson::SUCCESS) {
    reply_error(nullptr, error_code::parse_error, "Parse error");
    return true;
  }
  if (!message.is_object()) {
    reply_error(nullptr, error_code::invalid_request, "Invalid Request");
    return true;
  }
  simdjson::dom::element method_element;
  if (message["method"].get(method_element) != simdjson::SUCCESS) {
    if (message["id"].error() == simdjson::SUCCESS)
      handle_response(message);
    else
      reply_error(nullptr, error_code::invalid_request, "Invalid Request");
    return true;
  }
  std::string_view method;
  simdjson::dom::element id_element;
  const bool is_request = message["id"].get(id_element) == simdjson::SUCCESS;
  std::optional<Json> id;
  if (is_request) {
    id = request_id(id_element);
    if (!id) {
      reply_error(nullptr, error_code::invalid_request, "Invalid Request");
      return true;
    }
  }
  if (method_element.get_string().get(method) != simdjson::SUCCESS) {
    if (is_request)
      reply_error(*id, error_code::invalid_request, "Invalid Request");
    return true;
  }

  if (!is_request && method == "exit")
    return false;

  // Life-cycle gate.
  if (state_ == State::Uninitialized && method != "initialize") {
    if (is_request)
      reply_error(*id, error_code::server_not_initialized, "Server not initialized");
    return true;
  }
  if ((state_ == State::ShutDown || (state_ == State::Initialized && method == "initialize"))) {
    if (is_request)
      reply_error(*id, error_code::invalid_request, "Invalid Request");
    return true;
  }

  const auto entry = std::lower_bound(table_.begin(), table_.end(), method,
                                      [](const Method &m, std::string_view name) {
                                        return m.name < name;
                                      });
  const bool known = entry != table_.end() && entry->name == method &&
                     (entry->kind == Method::Kind::Request) == is_request;
  if (!known) {
    if (is_request)
      reply_error(*id, error_code::method_not_found, "Method not found");
    return true; // other notifications are accepted and ignored
  }

  std::optional<Bound> bound = entry->bind(message["params"]);
  if (!bound) {
    if (is_request) {
      Json error = error_object(error_code::invalid_params, "Invalid params");
      error["data"] = std::string(method);
      writer_.write(dump(Json{{"jsonrpc", "2.0"}, {"id", *id}, {"error", std::move(error)}}));
    }
    return true;
  }

  if (method == "initialize")
    state_ = State::Initialized;
  else if (method == "shutdown")
    state_ = State::ShutDown;

  if (entry->inline_on_reader) {
    if (is_request)
      run_request(*id, *bound);
    else
      bound->run();
    return true;
  }
  if (is_request) {
    const std::string after = std::move(bound->after_key);
    std::function<void()> job = [this, id = std::move(*id), bound = std::move(*bound)] {
      run_request(id, bound);
    };
    if (after.empty() || !submit_after_serial(after, job))
      pool_.submit(std::move(job));
    return true;
  }
  auto task = [run = std::move(bound->run)] {
    try {
      run();
    } catch (...) {
      // A notification has nobody to answer.
    }
  };
  if (bound->serial_key.empty())
    pool_.submit(std::move(task));
  else
    enqueue_serial(std::move(bound->serial_key), std::move(task));
  return true;
}

void Connection::serve(std::span<const Method> table) {
  table_ = table;
  for (;;) {
    ReadResult next = reader_.next();
    if (next.kind == ReadResult::Kind::End || next.kind == ReadResult::Kind::Truncated)
      break;
    if (next.kind == ReadResult::Kind::Error) {
      reply_error(nullptr, error_code::parse_error, "Parse error");
      continue;
    }
    if (!handle(next.body))
      break;
  }
  close_outgoing();
  stopping_ = true;
  pool_.stop();
}

} // namespace quillet::transport
