// JSON-RPC dispatch, outgoing request routing and time limits, serial queues and the backlog of
// held work.
#include "transport/connection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>
#include <iostream>
#include <memory>
#include <new>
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

/// The integer id that an answer names. Editors may echo the server's integer id as a string
/// ("3") or a float (3.0); both name the integer.
std::optional<std::int64_t> answer_id(simdjson::dom::element id) {
  using simdjson::dom::element_type;
  switch (id.type()) {
  case element_type::INT64:
    return id.get_int64().value_unsafe();
  case element_type::UINT64: {
    const std::uint64_t value = id.get_uint64().value_unsafe();
    if (value > static_cast<std::uint64_t>(INT64_MAX))
      return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  case element_type::DOUBLE: {
    const double value = id.get_double().value_unsafe();
    // Doubles hold every integer exactly up to 2^53.
    if (!std::isfinite(value) || value != std::trunc(value) ||
        std::fabs(value) > 9007199254740992.0)
      return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  case element_type::STRING: {
    const std::string_view text = id.get_string().value_unsafe();
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
      return std::nullopt;
    return value;
  }
  default:
    return std::nullopt;
  }
}

/// The one line on standard error for a message that memory ran out for.
void report_out_of_memory(std::string_view method) {
  try {
    std::cerr << "Не хватило памяти, сообщение отброшено: " << method << '\n';
  } catch (...) {
    // Nothing more can be done.
  }
}

} // namespace

// The defaults below take their arguments as the interface declares them, by value for the
// overrides that keep them.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void Client::notify_encoded(std::string message) {
  Json decoded = Json::parse(message);
  notify(decoded["method"].get<std::string>(), std::move(decoded["params"]));
}

void Client::notify_made(const BodyMaker &make) {
  std::string message;
  make(message, [](std::string &) {});
  notify_encoded(std::move(message));
}

// NOLINTNEXTLINE(performance-unnecessary-value-param)
void Client::request_async(std::string_view method, Json params, ReplyHandler done,
                           std::optional<std::chrono::milliseconds>) {
  done(request(method, std::move(params)));
}

// NOLINTNEXTLINE(performance-unnecessary-value-param)
void Client::resume(std::function<void()> task) { task(); }

Connection::Connection(FrameReader::Source input, int output_fd, std::size_t workers,
                       std::size_t budget)
    : backlog_(budget), reader_(std::move(input), max_body_size, simdjson::SIMDJSON_PADDING),
      writer_(output_fd, &backlog_), pool_(workers), timer_([this] { run_timer(); }) {}

Connection::~Connection() {
  close_outgoing();
  stopping_ = true;
  pool_.stop();
  timer_.join();
  backlog_.stop();
}

void Connection::notify(std::string_view method, Json params) {
  Json message{{"jsonrpc", "2.0"}, {"method", std::string(method)}, {"params", std::move(params)}};
  writer_.write(dump(message));
}

void Connection::notify_encoded(std::string message) { writer_.write(message); }

void Connection::notify_made(const BodyMaker &make) { writer_.write_made(make); }

Reply Connection::request(std::string_view method, Json params) {
  // Shared, so that the promise outlives a set_value that is still returning.
  auto answer = std::make_shared<std::promise<Reply>>();
  std::future<Reply> future = answer->get_future();
  request_async(method, std::move(params),
                [answer](Reply reply) { answer->set_value(std::move(reply)); });
  return future.get();
}

void Connection::request_async(std::string_view method, Json params, ReplyHandler done,
                               std::optional<std::chrono::milliseconds> limit) {
  std::int64_t id = 0;
  ReplyHandler unsent; // `done` when the connection is already closed
  {
    std::lock_guard guard(outgoing_mutex_);
    if (closed_) {
      unsent = std::move(done);
    } else {
      id = next_id_++;
      Outgoing entry{std::move(done), std::nullopt};
      if (limit)
        entry.deadline = Clock::now() + *limit;
      outgoing_.emplace(id, std::move(entry));
    }
  }
  if (id == 0) {
    unsent(Reply{});
    return;
  }
  if (limit)
    timer_wake_.notify_all();
  backlog_.wake(); // the reader must read on to find the answer
  bool sent = false;
  try {
    Json message{{"jsonrpc", "2.0"}, {"id", id}, {"method", std::string(method)}};
    if (!params.is_null())
      message["params"] = std::move(params);
    sent = writer_.write(dump(message));
  } catch (...) {
    // Not sent: fails below like a broken output.
  }
  if (sent)
    return;
  ReplyHandler failed;
  {
    std::lock_guard guard(outgoing_mutex_);
    auto it = outgoing_.find(id);
    if (it == outgoing_.end())
      return;
    failed = std::move(it->second.done);
    outgoing_.erase(it);
  }
  failed(Reply{});
}

void Connection::resume(std::function<void()> task) { pool_.submit(std::move(task), true); }

void Connection::close_outgoing() {
  std::unordered_map<std::int64_t, Outgoing> pending;
  {
    std::lock_guard guard(outgoing_mutex_);
    closed_ = true;
    pending.swap(outgoing_);
  }
  timer_wake_.notify_all();
  for (auto &[id, entry] : pending) {
    try {
      entry.done(Reply{});
    } catch (...) {
      // A continuation that cannot be started is dropped with the connection.
    }
  }
}

void Connection::run_timer() {
  std::unique_lock guard(outgoing_mutex_);
  while (!closed_) {
    std::optional<Clock::time_point> next;
    for (const auto &[id, entry] : outgoing_)
      if (entry.deadline && (!next || *entry.deadline < *next))
        next = entry.deadline;
    if (!next) {
      timer_wake_.wait(guard);
      continue;
    }
    if (Clock::now() < *next) {
      timer_wake_.wait_until(guard, *next);
      continue;
    }
    const Clock::time_point now = Clock::now();
    std::vector<ReplyHandler> expired;
    for (auto it = outgoing_.begin(); it != outgoing_.end();) {
      if (it->second.deadline && *it->second.deadline <= now) {
        expired.push_back(std::move(it->second.done));
        it = outgoing_.erase(it);
      } else {
        ++it;
      }
    }
    guard.unlock();
    for (auto &done : expired) {
      try {
        Reply reply;
        reply.kind = Reply::Kind::TimedOut;
        done(std::move(reply));
      } catch (...) {
        // As in close_outgoing.
      }
    }
    guard.lock();
  }
}

void Connection::reply_result(const Json &id, Answer result) {
  if (auto *encoded = std::get_if<EncodedJson>(&result)) {
    // The members in the order the JSON library writes them; the result is not copied.
    const std::string head = "{\"id\":" + dump(id) + ",\"jsonrpc\":\"2.0\",\"result\":";
    writer_.write({head, encoded->text, "}"});
    return;
  }
  if (auto *made = std::get_if<MadeJson>(&result)) {
    const std::string head = "{\"id\":" + dump(id) + ",\"jsonrpc\":\"2.0\",\"result\":";
    writer_.write_made([&](std::string &text, const Spill &spill) {
      text.append(head);
      made->make(text, spill);
      text.push_back('}');
    });
    return;
  }
  Json message{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(std::get<Json>(result))}};
  writer_.write(dump(message));
}

void Connection::reply_error(const Json &id, int code, std::string_view text) {
  Json message{{"jsonrpc", "2.0"}, {"id", id}, {"error", error_object(code, text)}};
  writer_.write(dump(message));
}

void Connection::finish_request(const Json &id, std::optional<Answer> result, std::size_t size) {
  // Exactly one reply per request, also when its handler failed; when memory ran out, an error
  // reply if one can still be made.
  if (result) {
    try {
      reply_result(id, std::move(*result));
      backlog_.remove(size);
      return;
    } catch (const std::bad_alloc &) {
      report_out_of_memory(id.is_string() ? id.get<std::string>() : id.dump());
    } catch (...) {
    }
  }
  try {
    reply_error(id, error_code::internal_error, "Internal error");
  } catch (...) {
    report_out_of_memory("Internal error");
  }
  backlog_.remove(size);
}

void Connection::run_request(const Json &id, const Bound &bound, std::size_t size) {
  if (bound.respond) {
    // The handler answers later, from any thread; whichever comes first, its answer or its
    // failure here, makes the one reply.
    auto replied = std::make_shared<std::atomic<bool>>(false);
    auto reply = [this, id, size, replied](std::optional<Answer> result) {
      if (!replied->exchange(true))
        finish_request(id, std::move(result), size);
    };
    try {
      bound.respond([reply](Answer result) { reply(std::move(result)); });
      return;
    } catch (const std::bad_alloc &) {
      report_out_of_memory(id.is_string() ? id.get<std::string>() : id.dump());
    } catch (...) {
    }
    reply(std::nullopt);
    return;
  }
  std::optional<Answer> result;
  try {
    result = bound.run();
  } catch (const std::bad_alloc &) {
    report_out_of_memory(id.is_string() ? id.get<std::string>() : id.dump());
  } catch (...) {
  }
  finish_request(id, std::move(result), size);
}

void Connection::enqueue_serial(std::string key, SerialTask task) {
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
  it->second.push_back([this, job = std::move(job)](const std::function<void()> &finished) mutable {
    pool_.submit(std::move(job));
    finished();
  });
  return true;
}

void Connection::drain(const std::string &key) {
  // The entry of `key` stays in serial_ while a task of it runs or waits for its continuation,
  // so later messages of the key queue behind it.
  for (;;) {
    SerialTask task;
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
    // Whichever comes second, the task's return or its finish, goes on with the queue.
    auto pending = std::make_shared<std::atomic<int>>(2);
    task([this, key, pending] {
      if (pending->fetch_sub(1) == 1)
        pool_.submit([this, key] { drain(key); }, true);
    });
    if (pending->fetch_sub(1) != 1)
      return;
  }
}

void Connection::handle_response(simdjson::dom::element message) {
  simdjson::dom::element id_element;
  if (message["id"].get(id_element) != simdjson::SUCCESS)
    return;
  const std::optional<std::int64_t> id = answer_id(id_element);
  if (!id)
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
  ReplyHandler done;
  {
    std::lock_guard guard(outgoing_mutex_);
    auto it = outgoing_.find(*id);
    if (it == outgoing_.end())
      return; // unknown id, or answered already, or given up on: ignored
    done = std::move(it->second.done);
    outgoing_.erase(it);
  }
  done(std::move(reply));
}

bool Connection::handle(std::string &body) {
  simdjson::dom::element message;
  if (parser_.parse(body.data(), body.size(), false).get(message) != simdjson::SUCCESS) {
    reply_error(nullptr, error_code::parse_error, "Parse error");
    return true;
  }
  try {
    return dispatch(message, body.size());
  } catch (const std::bad_alloc &) {
    // The message fails alone: an error reply for a request, a line on stderr for anything.
    std::string_view method = "?";
    if (message["method"].get(method) != simdjson::SUCCESS)
      method = "?";
    report_out_of_memory(method);
    simdjson::dom::element id_element;
    if (message["method"].error() == simdjson::SUCCESS &&
        message["id"].get(id_element) == simdjson::SUCCESS) {
      try {
        if (const auto id = request_id(id_element))
          reply_error(*id, error_code::internal_error, "Internal error");
      } catch (...) {
      }
    }
    return true;
  }
}

bool Connection::dispatch(simdjson::dom::element message, std::size_t size) {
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

  if (gate_) {
    const Gate::Verdict verdict = gate_->admit(method, is_request);
    if (verdict.kind == Gate::Verdict::Kind::End)
      return false;
    if (verdict.kind == Gate::Verdict::Kind::Refuse) {
      if (is_request)
        reply_error(*id, verdict.code, verdict.message);
      return true;
    }
  }

  const auto entry =
      std::lower_bound(table_.begin(), table_.end(), method,
                       [](const Method &m, std::string_view name) { return m.name < name; });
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

  if (gate_)
    gate_->accepted(method);

  if (entry->inline_on_reader) {
    if (is_request) {
      backlog_.add(size); // leaves it with the reply
      run_request(*id, *bound, size);
    } else if (bound->run)
      bound->run();
    return true;
  }

  // The message's bytes stay in the backlog until its handler has finished.
  backlog_.add(size);
  if (is_request) {
    const std::string after = std::move(bound->after_key);
    std::function<void()> job = [this, size, id = std::move(*id), bound = std::move(*bound)] {
      run_request(id, bound, size);
    };
    if (after.empty() || !submit_after_serial(after, job))
      pool_.submit(std::move(job));
    return true;
  }
  SerialTask task = [this, size, name = std::string(method), run = std::move(bound->run),
                     start = std::move(bound->start)](std::function<void()> finished) {
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto complete = [this, size, once, finished = std::move(finished)] {
      if (once->exchange(true))
        return;
      backlog_.remove(size);
      finished();
    };
    try {
      if (start) {
        start(complete);
        return;
      }
      run();
    } catch (const std::bad_alloc &) {
      report_out_of_memory(name); // a notification has nobody to answer
    } catch (...) {
    }
    complete();
  };
  if (bound->serial_key.empty())
    pool_.submit([task = std::move(task)] { task([] {}); });
  else
    enqueue_serial(std::move(bound->serial_key), std::move(task));
  return true;
}

void Connection::serve(std::span<const Method> table, Gate *gate) {
  table_ = table;
  gate_ = gate;
  for (;;) {
    // Backpressure: read on only while the held work is within its budget, or while an answer
    // from the editor is awaited (it may be the very thing that lets the held work finish).
    backlog_.wait_within([this] {
      std::lock_guard guard(outgoing_mutex_);
      return !outgoing_.empty();
    });
    ReadResult next;
    try {
      next = reader_.next();
    } catch (const std::bad_alloc &) {
      report_out_of_memory("?");
      continue;
    }
    if (next.kind == ReadResult::Kind::End || next.kind == ReadResult::Kind::Truncated)
      break;
    if (next.kind == ReadResult::Kind::Error) {
      if (next.error == FrameError::OutOfMemory)
        report_out_of_memory("?");
      try {
        reply_error(nullptr, error_code::parse_error, "Parse error");
      } catch (...) {
      }
      continue;
    }
    bool go_on = true;
    try {
      go_on = handle(next.body);
    } catch (const std::bad_alloc &) {
      report_out_of_memory("?");
    }
    if (!go_on)
      break;
  }
  close_outgoing();
  stopping_ = true;
  pool_.stop();
}

} // namespace quillet::transport
