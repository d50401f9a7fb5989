#include "Platform/Model/Internal/FileDigest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace corvaline::model {

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext startDigest(const EVP_MD* algorithm = EVP_sha256()) {
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (context && EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1) context.reset();
    return context;
}

std::optional<std::string> finishDigest(EVP_MD_CTX* context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1) return std::nullopt;
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(static_cast<size_t>(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0xf]);
    }
    return text;
}

}  // namespace

std::optional<std::string> sha256OfFile(const std::string& path) {
    // Only a regular file, opened without waiting: a FIFO in a model's place is no model.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    std::unique_ptr<FILE, decltype(&std::fclose)> file(::fdopen(descriptor, "rb"), &std::fclose);
    if (!file) {
        ::close(descriptor);
        return std::nullopt;
    }
    DigestContext context = startDigest();
    if (!context) return std::nullopt;
    std::vector<unsigned char> buffer(1 << 16);
    size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        if (EVP_DigestUpdate(context.get(), buffer.data(), read) != 1) return std::nullopt;
    }
    if (std::ferror(file.get())) return std::nullopt;
    return finishDigest(context.get());
}

std::optional<std::string> sha256OfBytes(std::string_view bytes) {
    DigestContext context = startDigest();
    if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return std::nullopt;
    return finishDigest(context.get());
}

std::optional<std::string> gitBlobIdOfBytes(std::string_view bytes) {
    const std::string header = "blob " + std::to_string(bytes.size()) + std::string(1, '\0');
    DigestContext context = startDigest(EVP_sha1());
    if (!context || EVP_DigestUpdate(context.get(), header.data(), header.size()) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) {
        return std::nullopt;
    }
    return finishDigest(context.get());
}

}  // namespace corvaline::model
