#pragma once

// An HTTP exchange as a value: the request a caller builds, and what came back.
//
//     NetworkRequest request{.url = url, .method = "POST", .body = json, .timeout = 8s};
//     request.headers.setValue("Content-Type", "application/json");
//     NetworkResponse response = co_await transport->send(request);
//     if (response.http && response.http->statusCode == 200) ...

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline {

// Header fields in the order they were set. Names compare without regard to ASCII case.
class NetworkHTTPHeaders final {
public:
    using Field = std::pair<std::string, std::string>;

    std::optional<std::string> value(std::string_view name) const;
    // Replaces the field of that name where it stands, or appends it.
    void setValue(std::string name, std::string value);
    // Appends a field even when one of that name exists (responses may repeat a field).
    void add(std::string name, std::string value);
    void remove(std::string_view name);

    const std::vector<Field>& fields() const { return fields_; }
    bool operator==(const NetworkHTTPHeaders&) const = default;

private:
    std::vector<Field> fields_;
};

struct NetworkRequest {
    std::string url{};
    // "GET" when absent.
    std::optional<std::string> method{};
    NetworkHTTPHeaders headers{};
    std::optional<std::string> body{};
    std::chrono::milliseconds timeout{60'000};

    bool operator==(const NetworkRequest&) const = default;
};

struct NetworkHTTPResponse {
    long statusCode = 0;
    NetworkHTTPHeaders headers{};

    bool operator==(const NetworkHTTPResponse&) const = default;
};

// The body, and the HTTP part of the answer; a transport that answers with something other
// than an HTTP response leaves `http` absent.
struct NetworkResponse {
    std::string body{};
    std::optional<NetworkHTTPResponse> http{};

    bool operator==(const NetworkResponse&) const = default;
};

}  // namespace corvaline
