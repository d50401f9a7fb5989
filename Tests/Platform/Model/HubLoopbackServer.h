#pragma once

// A model hub on 127.0.0.1 at a port the kernel picks: the revision API and the files of its
// repositories at `resolve/<revision>/<file>`, with the header fields the hub sends (an ETag
// that is the SHA-256 of a large-file-store file, or the git blob id of a small one). It can
// refuse a repository, cut a response short, lie about a digest, and records every request.

#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Model/Internal/FileDigest.h"

#include <httplib.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvaline::testing {

class HubLoopbackServer final {
public:
    struct File {
        std::string bytes;
        // Served with its SHA-256 as the ETag; else with its git blob id.
        bool largeFileStore = false;
    };
    struct Refusal {
        int status = 403;
        std::string body{};
        std::string errorCode{};
    };
    struct Seen {
        std::string method;
        std::string path;
        std::string range;
        std::string authorization;
    };

    HubLoopbackServer() {
        auto handler = [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); };
        server_.Get(R"(/(.*))", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    }
    ~HubLoopbackServer() {
        server_.stop();
        thread_.join();
    }
    HubLoopbackServer(const HubLoopbackServer&) = delete;
    HubLoopbackServer& operator=(const HubLoopbackServer&) = delete;

    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // `repository` at `commit`, which the branch "main" names too.
    void publish(const std::string& repository, const std::string& commit, std::map<std::string, File> files) {
        MutexLock lock(mutex_);
        cuts_.clear();
        repositories_[repository] = Repository{.commit = commit, .files = std::move(files)};
    }
    // A status of 0 takes the refusal back.
    void refuse(const std::string& repository, Refusal refusal) {
        MutexLock lock(mutex_);
        if (refusal.status == 0) {
            refusals_.erase(repository);
        } else {
            refusals_[repository] = std::move(refusal);
        }
    }
    // The ETag sent for `file` from now on.
    void advertiseDigest(const std::string& repository, const std::string& file, std::string etag) {
        MutexLock lock(mutex_);
        repositories_[repository].etags[file] = std::move(etag);
    }
    // The next GET of a file with this name ends after this many body bytes.
    void cutNextResponse(const std::string& file, size_t bytes) {
        MutexLock lock(mutex_);
        cuts_[file] = bytes;
    }
    std::vector<Seen> requests() const {
        MutexLock lock(mutex_);
        return seen_;
    }
    size_t count(const std::string& method, const std::string& pathEnd) const {
        size_t count = 0;
        for (const Seen& seen : requests()) count += seen.method == method && seen.path.ends_with(pathEnd) ? 1 : 0;
        return count;
    }

private:
    struct Repository {
        std::string commit;
        std::map<std::string, File> files;
        std::map<std::string, std::string> etags{};
    };

    static void missing(httplib::Response& response, const char* code) {
        response.status = 404;
        response.set_header("X-Error-Code", code);
        response.set_content("Not found", "text/plain");
    }

    void answer(const httplib::Request& request, httplib::Response& response) {
        MutexLock lock(mutex_);
        seen_.push_back({request.method, request.path, request.get_header_value("Range"), request.get_header_value("Authorization")});
        std::string path = request.path;
        const bool api = path.starts_with("/api/models/");
        path = path.substr(api ? std::string("/api/models/").size() : 1);
        // owner/name, then "revision/<rev>" (API) or "resolve/<rev>/<file>".
        const size_t first = path.find('/');
        const size_t second = first == std::string::npos ? std::string::npos : path.find('/', first + 1);
        const std::string repository = path.substr(0, second);
        const std::string rest = second == std::string::npos ? "" : path.substr(second + 1);
        if (auto refused = refusals_.find(repository); refused != refusals_.end()) {
            response.status = refused->second.status;
            if (!refused->second.errorCode.empty()) response.set_header("X-Error-Code", refused->second.errorCode);
            response.set_content(refused->second.body, "text/plain");
            return;
        }
        auto found = repositories_.find(repository);
        if (found == repositories_.end()) return missing(response, "RepositoryNotFound");
        Repository& repo = found->second;
        const std::string verb = api ? "revision/" : "resolve/";
        if (!rest.starts_with(verb)) return missing(response, "EntryNotFound");
        const std::string tail = rest.substr(verb.size());
        const std::string revision = api ? tail : tail.substr(0, tail.find('/'));
        if (revision != "main" && revision != repo.commit) return missing(response, "RevisionNotFound");
        if (api) {
            std::string siblings;
            for (const auto& [name, file] : repo.files) siblings += (siblings.empty() ? "" : ",") + ("{\"rfilename\":\"" + name + "\"}");
            response.set_content("{\"id\":\"" + repository + "\",\"sha\":\"" + repo.commit + "\",\"siblings\":[" + siblings + "]}",
                                 "application/json");
            return;
        }
        const std::string name = tail.find('/') == std::string::npos ? "" : tail.substr(tail.find('/') + 1);
        auto file = repo.files.find(name);
        if (file == repo.files.end()) return missing(response, "EntryNotFound");
        std::string etag = file->second.largeFileStore ? *model::sha256OfBytes(file->second.bytes)
                                                       : *model::gitBlobIdOfBytes(file->second.bytes);
        if (auto advertised = repo.etags.find(name); advertised != repo.etags.end()) etag = advertised->second;
        response.set_header("ETag", "\"" + etag + "\"");
        response.set_header("X-Repo-Commit", repo.commit);
        std::optional<size_t> cut;
        if (request.method == "GET") {
            if (auto armed = cuts_.find(name); armed != cuts_.end()) {
                cut = armed->second;
                cuts_.erase(armed);
            }
        }
        auto shared = std::make_shared<std::string>(file->second.bytes);
        response.set_content_provider(shared->size(), "application/octet-stream",
                                      [shared, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                          size_t end = std::min(shared->size(), offset + length);
                                          if (cut && *cut < end) end = *cut;
                                          const size_t chunk = offset < end ? std::min<size_t>(end - offset, size_t{64} * 1024) : 0;
                                          if (chunk > 0 && !sink.write(shared->data() + offset, chunk)) return false;
                                          return !(cut && offset + chunk >= *cut);
                                      });
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable Mutex mutex_;
    std::map<std::string, Repository> repositories_ GUARDED_BY(mutex_);
    std::map<std::string, Refusal> refusals_ GUARDED_BY(mutex_);
    std::map<std::string, size_t> cuts_ GUARDED_BY(mutex_);
    std::vector<Seen> seen_ GUARDED_BY(mutex_);
};

}  // namespace corvaline::testing
