#include "Platform/Network/NetworkFileDownload.h"

#include "Platform/Network/NetworkURLPolicy.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

namespace corvaline {

namespace {

void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TransferState {
    const NetworkFileDownload::Request* request = nullptr;
    const NetworkFileDownload::ProgressHandler* onProgress = nullptr;
    CURL* handle = nullptr;
    FILE* file = nullptr;
    uint64_t fileBytes = 0;
    bool checkedResponse = false;
    bool resumed = false;
    bool cancelled = false;
    bool exceededMaximum = false;
    bool writeFailed = false;
    // Why the file could not be written (a full disk, a file-size limit), when the system said.
    int writeError = 0;
    std::optional<uint64_t> expected;
};

// Right after the call that failed, while errno still says why.
void failWrite(TransferState& state) {
    state.writeFailed = true;
    state.writeError = errno;
}

// The first body bytes tell whether the server honoured the range: a resumed transfer that
// gets the whole file again starts over at the file's beginning.
bool settleResumption(TransferState& state) {
    if (state.checkedResponse) return true;
    state.checkedResponse = true;
    long code = 0;
    curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &code);
    const uint64_t offset = state.request->resumeOffset;
    const bool isHTTP = code != 0;
    state.resumed = offset > 0 && (!isHTTP || code == 206);
    if (!state.resumed) {
        if (std::fflush(state.file) != 0 || ftruncate(fileno(state.file), 0) != 0) return false;
        std::rewind(state.file);
        state.fileBytes = 0;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(state.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) state.expected = state.fileBytes + static_cast<uint64_t>(length);
    return true;
}

size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto& state = *static_cast<TransferState*>(context);
    const size_t bytes = size * count;
    if (!settleResumption(state)) {
        failWrite(state);
        return 0;
    }
    if (state.request->maximumBytes && state.fileBytes + bytes > *state.request->maximumBytes) {
        state.exceededMaximum = true;
        return 0;
    }
    if (std::fwrite(data, 1, bytes, state.file) != bytes) {
        failWrite(state);
        return 0;
    }
    state.fileBytes += bytes;
    return bytes;
}

int reportProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& state = *static_cast<TransferState*>(context);
    if (!*state.onProgress) return 0;
    const NetworkFileDownload::Progress progress{.fileBytes = state.fileBytes, .expectedFileBytes = state.expected};
    if (!(*state.onProgress)(progress)) {
        state.cancelled = true;
        return 1;
    }
    return 0;
}

NetworkFileDownload::Result failure(std::string description) {
    return NetworkFileDownload::Result{.status = NetworkFileDownload::Status::failed,
                                       .errorDescription = std::move(description)};
}

}  // namespace

NetworkFileDownload::Result NetworkFileDownload::run(const Request& request, const ProgressHandler& onProgress) {
    if (!NetworkURLPolicy::allows(request.url)) return failure("The download address is not allowed");
    initializeCurlOnce();

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) return failure("The transfer could not be set up");
    // "a+" would force every write to the end; "r+" keeps a resumed file and lets a restart truncate it.
    FILE* file = std::fopen(request.destinationPath.c_str(), request.resumeOffset > 0 ? "r+b" : "wb");
    if (file == nullptr) {
        return failure("The download file " + request.destinationPath + " could not be opened: " + std::generic_category().message(errno));
    }
    std::unique_ptr<FILE, decltype(&std::fclose)> fileOwner(file, &std::fclose);
    if (request.resumeOffset > 0 && fseeko(file, static_cast<off_t>(request.resumeOffset), SEEK_SET) != 0) {
        return failure("The download file " + request.destinationPath + " could not be resumed: " + std::generic_category().message(errno));
    }

    TransferState state;
    state.request = &request;
    state.onProgress = &onProgress;
    state.handle = handle.get();
    state.file = file;
    state.fileBytes = request.resumeOffset;

    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http,file");
    // Release hosts hand files on to their mirrors; a redirect may only lead to https, never
    // to plain http (not even on this machine) or to a local file.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeouts.connect.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.timeouts.stall.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &reportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> fields(nullptr, &curl_slist_free_all);
    for (const auto& [name, value] : request.headers.fields()) {
        fields.reset(curl_slist_append(fields.release(), (name + ": " + value).c_str()));
    }
    // An Authorization field stays with the host first addressed: without CURLOPT_UNRESTRICTED_AUTH
    // the library leaves it off a redirect to another host (a hub's storage, a mirror).
    if (fields) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields.get());
    if (request.resumeOffset > 0) {
        curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(request.resumeOffset));
    }

    const CURLcode code = curl_easy_perform(curl);
    long responseCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
    // An empty body never reached the write function: settle the file the same way.
    if (code == CURLE_OK && !settleResumption(state)) failWrite(state);
    const bool flushed = std::fflush(file) == 0;
    if (!flushed && state.writeError == 0) state.writeError = errno;

    Result result;
    if (responseCode != 0) result.responseCode = responseCode;
    result.resumed = state.resumed;
    result.fileBytes = state.fileBytes;
    if (state.cancelled) {
        result.status = Status::cancelled;
        result.errorDescription = "The transfer was cancelled";
    } else if (state.exceededMaximum) {
        result.status = Status::failed;
        result.errorDescription = "The server sent more data than expected";
    } else if (state.writeFailed || !flushed) {
        result.status = Status::failed;
        result.errorDescription = "The download file could not be written";
        if (state.writeError != 0) result.errorDescription += ": " + std::generic_category().message(state.writeError);
    } else if (code != CURLE_OK) {
        result.status = Status::failed;
        result.errorDescription = code == CURLE_HTTP_RETURNED_ERROR
                                      ? "The server answered with status " + std::to_string(responseCode)
                                      : std::string(curl_easy_strerror(code));
    } else {
        result.status = Status::completed;
    }
    return result;
}

std::string_view name(NetworkFileDownload::Status status) {
    switch (status) {
        case NetworkFileDownload::Status::completed: return "completed";
        case NetworkFileDownload::Status::cancelled: return "cancelled";
        case NetworkFileDownload::Status::failed: return "failed";
    }
    return "failed";
}

}  // namespace corvaline
