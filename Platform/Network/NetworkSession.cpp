#include "Platform/Network/NetworkSession.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Core/Concurrency/CancellationError.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Network/NetworkURL.h"
#include "Platform/Network/NetworkURLPolicy.h"

namespace corvaline {

namespace {

void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One transfer in flight: the waiting task's continuation, resumed once, by the worker
// with the answer or by a cancellation with CancellationError.
class Transfer final {
public:
    void install(Continuation<NetworkResponse> continuation) {
        UniqueMutexLock lock(mutex_);
        if (cancelled_) {
            lock.unlock();
            continuation.tryResumeThrowing(std::make_exception_ptr(CancellationError()));
            return;
        }
        continuation_.emplace(std::move(continuation));
    }
    void cancel() {
        cancelled_ = true;
        if (auto continuation = take()) continuation->tryResumeThrowing(std::make_exception_ptr(CancellationError()));
    }
    void finish(NetworkResponse response) {
        if (auto continuation = take()) continuation->tryResume(std::move(response));
    }
    void fail(std::exception_ptr error) {
        if (auto continuation = take()) continuation->tryResumeThrowing(std::move(error));
    }
    bool isCancelled() const { return cancelled_; }

private:
    std::optional<Continuation<NetworkResponse>> take() {
        MutexLock lock(mutex_);
        return std::exchange(continuation_, std::nullopt);
    }

    Mutex mutex_;
    std::atomic<bool> cancelled_{false};
    std::optional<Continuation<NetworkResponse>> continuation_ GUARDED_BY(mutex_);
};

struct TransferState {
    const Transfer* transfer = nullptr;
    NetworkResponse response;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto& state = *static_cast<TransferState*>(context);
    const size_t bytes = size * count;
    if (state.response.body.size() + bytes > NetworkSession::maximumResponseBytes) {
        state.tooLarge = true;
        return 0;
    }
    state.response.body.append(data, bytes);
    return bytes;
}

size_t writeHeader(char* data, size_t size, size_t count, void* context) {
    auto& state = *static_cast<TransferState*>(context);
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after an interim answer): only the final answer's fields count.
        state.response.http = NetworkHTTPResponse{};
        return bytes;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || !state.response.http) return bytes;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    state.response.http->headers.add(std::string(line.substr(0, colon)), std::string(value));
    return bytes;
}

int checkCancellation(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<TransferState*>(context)->transfer->isCancelled() ? 1 : 0;
}

std::string uppercased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Blocks until the transfer ends. Throws NetworkTransportError.
NetworkResponse perform(const NetworkRequest& request, const Transfer& transfer) {
    initializeCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) throw NetworkTransportError(NetworkTransportError::Kind::failed, "The transfer could not be set up.");
    CURL* curl = handle.get();
    TransferState state;
    state.transfer = &transfer;

    const std::string method = request.method && !request.method->empty() ? uppercased(*request.method) : "GET";
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &writeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &checkCancellation);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    // A method that carries content sends an empty body (a zero length) when it has none.
    static const std::string noBody;
    const bool sendsBody = request.body || method == "POST" || method == "PUT" || method == "PATCH";
    if (sendsBody) {
        const std::string& body = request.body ? *request.body : noBody;
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (!(method == "GET" && !sendsBody) && !(method == "POST" && sendsBody)) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Exactly the caller's fields: the library adds none of its own content or accept fields.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> fields(nullptr, &curl_slist_free_all);
    auto append = [&](const std::string& line) { fields.reset(curl_slist_append(fields.release(), line.c_str())); };
    for (const auto& [name, value] : request.headers.fields()) {
        // A field with an empty value is written "Name;" for the library to send it as such.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!request.headers.value("Accept")) append("Accept:");
    if (!request.headers.value("Content-Type")) append("Content-Type:");
    append("Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields.get());

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_ABORTED_BY_CALLBACK) throw CancellationError();
    if (state.tooLarge) throw NetworkTransportError(NetworkTransportError::Kind::failed, "The answer was too large.");
    switch (code) {
        case CURLE_OK: break;
        case CURLE_OPERATION_TIMEDOUT:
            throw NetworkTransportError(NetworkTransportError::Kind::timedOut, "The request timed out.");
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            throw NetworkTransportError(NetworkTransportError::Kind::cannotConnect, "Could not connect to the server.");
        default:
            throw NetworkTransportError(NetworkTransportError::Kind::failed, curl_easy_strerror(code));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!state.response.http) state.response.http = NetworkHTTPResponse{};
    state.response.http->statusCode = status;
    return std::move(state.response);
}

}  // namespace

NetworkSession::NetworkSession(std::shared_ptr<WorkerPool> workers) : workers_(std::move(workers)) {}

std::shared_ptr<NetworkSession> NetworkSession::shared() {
    static const std::shared_ptr<NetworkSession> session =
        std::make_shared<NetworkSession>(std::make_shared<WorkerPool>("com.corvaline.network", 4));
    return session;
}

Async<NetworkResponse> NetworkSession::send(NetworkRequest request) {
    const auto url = NetworkURL::parse(request.url);
    if (!NetworkURLPolicy::allows(request.url) || !url || (url->scheme() != "http" && url->scheme() != "https")) {
        throw NetworkTransportError(NetworkTransportError::Kind::notAllowed, "The address is not allowed.");
    }
    if (isCurrentTaskCancelled()) throw CancellationError();
    auto transfer = std::make_shared<Transfer>();
    auto workers = workers_;
    auto begin = [&](Continuation<NetworkResponse> continuation) {
        transfer->install(std::move(continuation));
        if (transfer->isCancelled()) return;
        workers->submit([transfer, request] {
            // The failure is handed on once its handler has ended: the awaiting task may free it.
            std::exception_ptr error;
            try {
                transfer->finish(perform(request, *transfer));
                return;
            } catch (...) {
                error = std::current_exception();
            }
            transfer->fail(std::move(error));
        });
    };
    auto wait = [&]() -> Async<NetworkResponse> { co_return co_await withContinuation<NetworkResponse>(begin); };
    auto onCancel = [transfer] { transfer->cancel(); };
    co_return co_await withTaskCancellationHandler(wait, onCancel);
}

}  // namespace corvaline
