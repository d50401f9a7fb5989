#pragma once

// An HTTP server on 127.0.0.1 at a port the kernel picks that records every request (method,
// target, header fields in order, body) and answers through a function the test sets. An
// answer may be held until the test releases it.

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvaline::testing {

class RecordingServer final {
public:
    struct Seen {
        std::string method;
        std::string path;
        // The path with "?" and the query, as the client wrote it.
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        std::optional<std::string> header(const std::string& name) const {
            for (const auto& [key, value] : headers) {
                if (equalsIgnoringCase(key, name)) return value;
            }
            return std::nullopt;
        }
        bool hasHeader(const std::string& name) const { return header(name).has_value(); }
    };
    struct Answer {
        int status = 200;
        std::string body{};
        std::string contentType = "application/json";
        // The answer waits until release() (bounded).
        bool held = false;
    };
    using Responder = std::function<Answer(const Seen&)>;

    RecordingServer() {
        auto handler = [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); };
        server_.Get(R"(/(.*))", handler);
        server_.Post(R"(/(.*))", handler);
        server_.Put(R"(/(.*))", handler);
        server_.Patch(R"(/(.*))", handler);
        server_.Delete(R"(/(.*))", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    }
    ~RecordingServer() {
        release();
        server_.stop();
        thread_.join();
    }
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

    void respond(Responder responder) {
        MutexLock lock(mutex_);
        responder_ = std::move(responder);
    }
    void release() {
        MutexLock lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Waits (in real time, bounded) until `count` requests arrived.
    bool waitForRequests(size_t count) {
        UniqueMutexLock lock(mutex_);
        return lock.waitFor(changed_, std::chrono::seconds(10), [&]() REQUIRES(mutex_) { return seen_.size() >= count; });
    }
    std::vector<Seen> requests() const {
        MutexLock lock(mutex_);
        return seen_;
    }

    static bool equalsIgnoringCase(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
        }
        return true;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        Seen seen{.method = request.method, .path = request.path, .target = request.target, .headers = {}, .body = request.body};
        for (const auto& [key, value] : request.headers) {
            // The library adds its own notes on the connection.
            if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
            seen.headers.emplace_back(key, value);
        }
        Answer answer{.status = 404};
        UniqueMutexLock lock(mutex_);
        seen_.push_back(seen);
        changed_.notify_all();
        if (responder_) answer = responder_(seen);
        if (answer.held) {
            lock.waitFor(changed_, std::chrono::seconds(10), [&]() REQUIRES(mutex_) { return released_; });
        }
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType.c_str());
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable Mutex mutex_;
    std::condition_variable changed_;
    Responder responder_ GUARDED_BY(mutex_);
    bool released_ GUARDED_BY(mutex_) = false;
    std::vector<Seen> seen_ GUARDED_BY(mutex_);
};

}  // namespace corvaline::testing
