#include "Platform/Network/NetworkFileDownload.h"
#include "Platform/Network/NetworkURLPolicy.h"

#include "Tests/Platform/Network/LoopbackServer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using namespace std::string_literals;

std::string readFile(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

std::string patternedBody(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return body;
}

class NetworkDownloadTest : public ::testing::Test {
protected:
    NetworkDownloadTest() {
        std::string pattern = (fs::temp_directory_path() / "corvaline-network-XXXXXX").string();
        directory = mkdtemp(pattern.data());
    }
    ~NetworkDownloadTest() override { fs::remove_all(directory); }

    NetworkFileDownload::Result run(const std::string& url, uint64_t resumeOffset = 0,
                                    std::optional<uint64_t> maximumBytes = std::nullopt,
                                    NetworkFileDownload::ProgressHandler onProgress = nullptr) {
        const NetworkFileDownload::Request request{.url = url,
                                                   .destinationPath = (directory / "file").string(),
                                                   .resumeOffset = resumeOffset,
                                                   .maximumBytes = maximumBytes};
        return NetworkFileDownload::run(request, onProgress);
    }

    fs::path directory;
    LoopbackServer server;
};

TEST(NetworkURLPolicyTest, AllowsHttpsFilesAndLoopbackHttpOnly) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://models.example.com/release.json", true},
        {"file:///usr/share/pocketsphinx/model/en-us/en-us.lm.bin", true},
        {"file://localhost/tmp/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.12.0.1/x", true},
        {"http://localhost:99/x", true},
        {"http://[::1]:5000/x", true},
        {"http://example.com/x", false},
        {"http://10.0.0.1/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"http://user@127.0.0.1/x", false},
        {"file://fileserver/share/x", false},
        {"ftp://127.0.0.1/x", false},
        {"https://", false},
        {"https://host/a b", false},
        {"gopher://127.0.0.1/", false},
        {"not a url", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NetworkURLPolicy::allows(c.url), c.allowed) << c.url;
}

TEST_F(NetworkDownloadTest, FetchesTheWholeBodyWithProgress) {
    const std::string body = patternedBody(300'000);
    server.serve("/model.bin", body);
    uint64_t lastReported = 0;
    bool monotonic = true;
    auto result = run(server.url("/model.bin"), 0, std::nullopt, [&](const NetworkFileDownload::Progress& progress) {
        monotonic = monotonic && progress.fileBytes >= lastReported;
        lastReported = progress.fileBytes;
        return true;
    });
    ASSERT_EQ(result.status, NetworkFileDownload::Status::completed) << result.errorDescription;
    EXPECT_EQ(result.responseCode, 200);
    EXPECT_FALSE(result.resumed);
    EXPECT_EQ(result.fileBytes, body.size());
    EXPECT_TRUE(monotonic);
    EXPECT_TRUE(readFile(directory / "file") == body);
}

TEST_F(NetworkDownloadTest, ResumesFromTheBytesAlreadyThere) {
    const std::string body = patternedBody(100'000);
    server.serve("/model.bin", body);
    std::ofstream(directory / "file", std::ios::binary) << body.substr(0, 40'000);

    auto result = run(server.url("/model.bin"), 40'000);
    ASSERT_EQ(result.status, NetworkFileDownload::Status::completed) << result.errorDescription;
    EXPECT_TRUE(result.resumed);
    EXPECT_EQ(result.responseCode, 206);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].range, "bytes=40000-");
    EXPECT_TRUE(readFile(directory / "file") == body);
}

TEST_F(NetworkDownloadTest, ACutTransferFailsAndKeepsWhatArrived) {
    const std::string body = patternedBody(200'000);
    server.serve("/model.bin", body);
    server.cutNextResponse("/model.bin", 70'000);
    auto result = run(server.url("/model.bin"));
    EXPECT_EQ(result.status, NetworkFileDownload::Status::failed);
    EXPECT_FALSE(result.errorDescription.empty());
    EXPECT_TRUE(readFile(directory / "file") == body.substr(0, result.fileBytes));
    EXPECT_LT(result.fileBytes, body.size());
}

TEST_F(NetworkDownloadTest, RefusesMoreThanTheExpectedSize) {
    server.serve("/model.bin", patternedBody(50'000));
    auto result = run(server.url("/model.bin"), 0, 10'000);
    EXPECT_EQ(result.status, NetworkFileDownload::Status::failed);
    EXPECT_EQ(result.errorDescription, "The server sent more data than expected");
    EXPECT_LE(fs::file_size(directory / "file"), 10'000u);
}

TEST_F(NetworkDownloadTest, AnErrorStatusFails) {
    auto result = run(server.url("/missing"));
    EXPECT_EQ(result.status, NetworkFileDownload::Status::failed);
    EXPECT_EQ(result.responseCode, 404);
    EXPECT_EQ(result.errorDescription, "The server answered with status 404");
}

TEST_F(NetworkDownloadTest, TheProgressHandlerCancels) {
    server.serve("/model.bin", patternedBody(2'000'000));
    auto result = run(server.url("/model.bin"), 0, std::nullopt,
                      [](const NetworkFileDownload::Progress& progress) { return progress.fileBytes == 0; });
    EXPECT_EQ(result.status, NetworkFileDownload::Status::cancelled);
}

TEST_F(NetworkDownloadTest, ARefusedAddressMakesNoConnection) {
    auto result = run("http://192.0.2.1/model.bin");
    EXPECT_EQ(result.status, NetworkFileDownload::Status::failed);
    EXPECT_EQ(result.errorDescription, "The download address is not allowed");
    EXPECT_FALSE(result.responseCode.has_value());
}

TEST_F(NetworkDownloadTest, ARedirectMayOnlyLeadToHttps) {
    server.serve("/model.bin", patternedBody(1'000));
    for (const std::string& target : {server.url("/model.bin"), "file:///etc/hostname"s}) {
        server.redirect("/moved", target);
        auto result = run(server.url("/moved"));
        EXPECT_EQ(result.status, NetworkFileDownload::Status::failed) << target;
    }
    EXPECT_EQ(server.requestCount("/model.bin"), 0u);
}

TEST_F(NetworkDownloadTest, CopiesLocalFiles) {
    const std::string body = patternedBody(5'000);
    std::ofstream(directory / "source", std::ios::binary) << body;
    auto result = run("file://" + (directory / "source").string());
    ASSERT_EQ(result.status, NetworkFileDownload::Status::completed) << result.errorDescription;
    EXPECT_TRUE(readFile(directory / "file") == body);
}

}  // namespace
}  // namespace corvaline
