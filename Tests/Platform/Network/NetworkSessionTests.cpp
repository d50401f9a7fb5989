#include "Platform/Network/NetworkSession.h"
#include "Platform/Network/NetworkURL.h"

#include "Tests/Platform/Network/RecordingServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/Core/Concurrency/CancellationError.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::RecordingServer;
using namespace std::chrono_literals;

class NetworkSessionTest : public ::testing::Test {
protected:
    ~NetworkSessionTest() override {
        server.release();
        EXPECT_TRUE(workers->waitUntilIdle(10s));
        executor.runUntilIdle();
    }

    Task<NetworkResponse> send(NetworkRequest request) {
        return Task<NetworkResponse>::start([session = session, request]() -> Async<NetworkResponse> {
            co_return co_await session->send(request);
        });
    }
    template <class T>
    void finish(const Task<T>& task) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!task.isFinished() && std::chrono::steady_clock::now() < deadline) {
            executor.runUntilIdle();
            std::this_thread::yield();
        }
        ASSERT_TRUE(task.isFinished());
    }

    TestExecutor executor;
    RecordingServer server;
    std::shared_ptr<WorkerPool> workers = std::make_shared<WorkerPool>("com.corvaline.network-tests", 2);
    std::shared_ptr<NetworkSession> session = std::make_shared<NetworkSession>(workers);
};

TEST_F(NetworkSessionTest, SendsMethodFieldsAndBodyAndReturnsTheWholeAnswer) {
    server.respond([](const RecordingServer::Seen&) {
        return RecordingServer::Answer{.status = 201, .body = R"({"ok":true})", .contentType = "application/json"};
    });
    NetworkRequest request{.url = server.url("/api/items?day=1"), .method = "POST", .body = "{\"a\":1}"};
    request.headers.setValue("Content-Type", "application/json");
    request.headers.setValue("X-Corvaline-Nonce", "abc");
    auto task = send(request);
    finish(task);

    const NetworkResponse response = task.result();
    ASSERT_TRUE(response.http);
    EXPECT_EQ(response.http->statusCode, 201);
    EXPECT_EQ(response.body, R"({"ok":true})");
    EXPECT_EQ(response.http->headers.value("content-type"), "application/json");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/items?day=1");
    EXPECT_EQ(seen[0].body, "{\"a\":1}");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("X-Corvaline-Nonce"), "abc");
    // Nothing the caller did not set: no accept field, no expectation of a continue.
    EXPECT_FALSE(seen[0].hasHeader("Accept"));
    EXPECT_FALSE(seen[0].hasHeader("Expect"));
}

TEST_F(NetworkSessionTest, MethodsAreSentAsGivenInUpperCaseAndGetByDefault) {
    server.respond([](const RecordingServer::Seen&) { return RecordingServer::Answer{.status = 500, .body = "no"}; });
    struct Case {
        std::optional<std::string> method;
        std::optional<std::string> body;
        std::string expected;
    };
    const std::vector<Case> cases = {{std::nullopt, std::nullopt, "GET"},
                                     {"put", "x", "PUT"},
                                     {"DELETE", std::nullopt, "DELETE"},
                                     {"PATCH", "y", "PATCH"},
                                     {"post", std::nullopt, "POST"}};
    for (const Case& c : cases) {
        auto task = send(NetworkRequest{.url = server.url("/m"), .method = c.method, .body = c.body});
        finish(task);
        // An error status is an answer, not a transport failure.
        EXPECT_EQ(task.result().http->statusCode, 500);
        EXPECT_EQ(server.requests().back().method, c.expected);
        EXPECT_EQ(server.requests().back().body, c.body.value_or(""));
    }
}

TEST_F(NetworkSessionTest, RefusedAddressesFailBeforeAnyConnection) {
    for (const std::string url : {"http://192.0.2.10/api", "ftp://127.0.0.1/x", "file:///etc/passwd", "not a url"}) {
        auto task = send(NetworkRequest{.url = url});
        finish(task);
        try {
            (void)task.result();
            ADD_FAILURE() << url;
        } catch (const NetworkTransportError& error) {
            EXPECT_EQ(error.kind(), NetworkTransportError::Kind::notAllowed) << url;
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NetworkSessionTest, CancellingTheAwaitingTaskEndsTheTransfer) {
    server.respond([](const RecordingServer::Seen&) { return RecordingServer::Answer{.body = "late", .held = true}; });
    auto task = send(NetworkRequest{.url = server.url("/slow")});
    executor.runUntilIdle();
    ASSERT_TRUE(server.waitForRequests(1));
    task.cancel();
    finish(task);
    EXPECT_THROW((void)task.result(), CancellationError);
    // The worker gives the transfer up without the server answering.
    EXPECT_TRUE(workers->waitUntilIdle(10s));
}

TEST_F(NetworkSessionTest, ATransferThatOutlastsItsTimeoutFails) {
    server.respond([](const RecordingServer::Seen&) { return RecordingServer::Answer{.body = "late", .held = true}; });
    auto task = send(NetworkRequest{.url = server.url("/slow"), .timeout = 300ms});
    finish(task);
    try {
        (void)task.result();
        ADD_FAILURE();
    } catch (const NetworkTransportError& error) {
        EXPECT_EQ(error.kind(), NetworkTransportError::Kind::timedOut);
    }
}

TEST(NetworkURLTests, PartsAndAppendedComponents) {
    const auto url = NetworkURL::parse("http://127.0.0.1:8080/api?x=1");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), "127.0.0.1");
    EXPECT_EQ(url->path(), "/api");
    EXPECT_EQ(url->query(), "x=1");
    EXPECT_EQ(url->appendingPathComponent("free-quota").appendingPathComponent("install").path(),
              "/api/free-quota/install");
    EXPECT_EQ(NetworkURL::parse("https://h.example/api/")->appendingPathComponent("a b/c").path(), "/api/a%20b%2fc");
    EXPECT_EQ(NetworkURL::parse("https://h.example")->path(), "/");
    EXPECT_EQ(NetworkURL::parse("https://h.example/p")->query(), std::nullopt);
    EXPECT_FALSE(NetworkURL::parse("no scheme here"));
}

// A parsed URL's text parses again to the same URL, also where the parser decodes a host's
// escapes; a host that decodes to a control character is no URL.
TEST(NetworkURLTests, AParsedTextParsesToItself) {
    for (const char* text : {"https://h%41x.example/p", "https://h%FFx.example/p?q", "https://h.example/a%7Fb"}) {
        const auto url = NetworkURL::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(NetworkURL::parse(url->text()), url) << text;
    }
    EXPECT_FALSE(NetworkURL::parse("https://h%7Fx.example/p"));
    EXPECT_FALSE(NetworkURL::parse(
        "https://docs.goD%7F-F\xff\xff\xff"
        "Dogle.com/document/d/1om/t?tab=t"));
}

TEST(NetworkURLTests, TheTextKeepsAnEmptyQueryThePartsReport) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"https://h.example/p?", "https://h.example/p?"},
        {"https://h.example/p?#top", "https://h.example/p?#top"},
        {"https:/h.example/a/..?", "https://h.example/?"},
        {"https://h.example/p#?", "https://h.example/p#?"},
    };
    for (const Case& c : cases) {
        const auto url = NetworkURL::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->text(), c.expected);
        EXPECT_EQ(NetworkURL::parse(url->text()), url) << c.text;
        EXPECT_EQ(url->appendingPathComponent("install").query(), url->query()) << c.text;
    }
    EXPECT_EQ(NetworkURL::parse("https://h.example/api?")->appendingPathComponent("install").text(),
              "https://h.example/api/install?");
}

TEST(NetworkHTTPHeadersTests, NamesIgnoreCaseAndReplacementKeepsThePlace) {
    NetworkHTTPHeaders headers;
    headers.setValue("Accept", "a");
    headers.setValue("Range", "bytes=0-1");
    headers.setValue("accept", "b");
    EXPECT_EQ(headers.value("ACCEPT"), "b");
    ASSERT_EQ(headers.fields().size(), 2u);
    EXPECT_EQ(headers.fields()[0], (NetworkHTTPHeaders::Field{"Accept", "b"}));
    headers.remove("range");
    EXPECT_EQ(headers.value("Range"), std::nullopt);
}

}  // namespace
}  // namespace corvaline
