#pragma once

// A file server on 127.0.0.1 at a port the kernel picks, for the download tests. It answers
// ranged requests, can cut a response short, and records every request it saw.

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvaline::testing {

class LoopbackServer final {
public:
    struct Seen {
        std::string path;
        std::string range;
    };

    LoopbackServer() {
        server_.Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            answer(request, response);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Bound before listening: connections wait in the backlog until the loop runs.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would be lost and leave the thread listening forever.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void serve(const std::string& path, std::string body) {
        MutexLock lock(mutex_);
        bodies_[path] = std::move(body);
    }
    // `path` answers with a redirect to `location`.
    void redirect(const std::string& path, std::string location) {
        MutexLock lock(mutex_);
        redirects_[path] = std::move(location);
    }
    // The next response for `path` ends after this many body bytes (the connection is dropped).
    void cutNextResponse(const std::string& path, size_t bytes) {
        MutexLock lock(mutex_);
        cuts_[path] = bytes;
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<Seen> requests() const {
        MutexLock lock(mutex_);
        return seen_;
    }
    size_t requestCount(const std::string& path) const {
        size_t count = 0;
        for (const Seen& seen : requests()) count += seen.path == path ? 1 : 0;
        return count;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        std::string body;
        std::optional<size_t> cut;
        {
            MutexLock lock(mutex_);
            seen_.push_back({request.path, request.get_header_value("Range")});
            if (auto moved = redirects_.find(request.path); moved != redirects_.end()) {
                response.set_redirect(moved->second);
                return;
            }
            auto found = bodies_.find(request.path);
            if (found == bodies_.end()) {
                response.status = 404;
                return;
            }
            body = found->second;
            if (auto armed = cuts_.find(request.path); armed != cuts_.end()) {
                cut = armed->second;
                cuts_.erase(armed);
            }
        }
        // The library answers ranged requests itself (206 with the asked part of the provider).
        auto shared = std::make_shared<std::string>(std::move(body));
        response.set_content_provider(
            shared->size(), "application/octet-stream",
            [shared, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                size_t end = std::min(shared->size(), offset + length);
                if (cut && *cut < end) end = *cut;
                const size_t chunk = offset < end ? std::min<size_t>(end - offset, size_t{64} * 1024) : 0;
                if (chunk > 0 && !sink.write(shared->data() + offset, chunk)) return false;
                // Past a cut the connection is simply dropped.
                return !(cut && offset + chunk >= *cut);
            });
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable Mutex mutex_;
    std::map<std::string, std::string> bodies_ GUARDED_BY(mutex_);
    std::map<std::string, size_t> cuts_ GUARDED_BY(mutex_);
    std::map<std::string, std::string> redirects_ GUARDED_BY(mutex_);
    std::vector<Seen> seen_ GUARDED_BY(mutex_);
};

}  // namespace corvaline::testing
