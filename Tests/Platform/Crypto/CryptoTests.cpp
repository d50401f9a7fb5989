#include <gtest/gtest.h>

#include <vector>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <unistd.h>

#include "Platform/Crypto/Base64.h"
#include "Platform/Crypto/P256.h"
#include "Platform/Crypto/PlatformUUID.h"
#include "Platform/Crypto/RandomBytes.h"
#include "Platform/Crypto/SHA256.h"
#include "Platform/Crypto/UUID.h"

namespace corvaline::crypto {
namespace CORVALINE_FILE_LOCAL {

Bytes fromHex(std::string_view hex) {
    Bytes result;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        result.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(index, 2)), nullptr, 16)));
    }
    return result;
}

// The generator of P-256, the public key of the scalar 1.
constexpr std::string_view generatorX963 =
    "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
    "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
constexpr std::string_view groupOrder = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
constexpr std::string_view fieldPrime = "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";

TEST(SHA256Tests, KnownAnswers) {
    EXPECT_EQ(hexString(SHA256::hash("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexString(SHA256::hash("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Base64Tests, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encoded(bytes(plain)), encoded);
        EXPECT_EQ(base64Decoded(encoded), bytes(plain)) << encoded;
    }
    EXPECT_EQ(base64Encoded(Bytes{0xfb, 0xff}), "+/8=");
}

TEST(Base64Tests, DecodingIsStrict) {
    for (std::string_view text : {"Zg", "Zg=", "Zm9vY", "Zg=a", "Z===", "====", "=Zg=", "Zm9v!A==", "Zm-v", "Zm_v", "Zm9v Zg==",
                                  "Zg==Zg=="}) {
        EXPECT_FALSE(base64Decoded(text).has_value()) << text;
    }
}

TEST(UUIDTests, ParsesTheStandardFormInEitherCase) {
    auto lower = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), lower);
    for (std::string_view text : {"", "e621e1f8c36c495a93fc0c247a3e6e5f", "e621e1f8-c36c-495a-93fc-0c247a3e6e5", "e621e1f8-c36c-495a-93fc-0c247a3e6e5fa",
                                  "e621e1f8_c36c-495a-93fc-0c247a3e6e5f", "g621e1f8-c36c-495a-93fc-0c247a3e6e5f",
                                  " e621e1f8-c36c-495a-93fc-0c247a3e6e5"}) {
        EXPECT_FALSE(UUID::parse(text)) << text;
    }
}

TEST(UUIDTests, RandomUUIDsAreVersionFourAndDistinct) {
    std::set<UUID> seen;
    for (int index = 0; index < 64; ++index) {
        UUID id = UUID::random();
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        EXPECT_EQ(id.bytes()[8] & 0xC0, 0x80);
        EXPECT_EQ(UUID::parse(id.uuidString()), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(randomBytes(32).size(), 32u);
    EXPECT_NE(randomBytes(32), randomBytes(32));
}

TEST(PlatformUUIDTests, ReadsTheMachineIdentityFile) {
    const auto directory = std::filesystem::temp_directory_path() / ("corvaline-machine-id-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const auto write = [&](const std::string& name, const std::string& contents) {
        std::ofstream(directory / name) << contents;
        return (directory / name).string();
    };
    EXPECT_EQ(platformUUID(write("good", "0123456789abcdef0123456789ABCDEF\n")), "01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(platformUUID(write("short", "0123456789abcdef\n")), std::nullopt);
    EXPECT_EQ(platformUUID(write("nothex", "0123456789abcdef0123456789abcdeg\n")), std::nullopt);
    EXPECT_EQ(platformUUID(write("empty", "")), std::nullopt);
    EXPECT_EQ(platformUUID((directory / "missing").string()), std::nullopt);

    // The first file that holds an identity answers: a system without the first one (a fresh
    // container root) falls back to the next.
    const std::string good = (directory / "good").string(), missing = (directory / "missing").string(),
                      empty = (directory / "empty").string();
    EXPECT_EQ(platformUUID(std::vector<std::string>{missing, good}), "01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(platformUUID(std::vector<std::string>{empty, good}), "01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(platformUUID(std::vector<std::string>{missing, empty}), std::nullopt);
    EXPECT_EQ(platformUUID(std::vector<std::string>{}), std::nullopt);
    std::filesystem::remove_all(directory);
}

// --- P-256, checked against OpenSSL used directly ---

struct OpenSSLKey {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free};

    Bytes publicX963() const {
        Bytes point(65);
        std::size_t length = 0;
        EXPECT_EQ(EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length), 1);
        EXPECT_EQ(length, 65u);
        return point;
    }

    Bytes rawSignature(const Bytes& data) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::size_t length = 0;
        EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()), 1);
        EXPECT_EQ(EVP_DigestSign(context.get(), nullptr, &length, data.data(), data.size()), 1);
        Bytes der(length);
        EXPECT_EQ(EVP_DigestSign(context.get(), der.data(), &length, data.data(), data.size()), 1);
        const unsigned char* cursor = der.data();
        ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length));
        Bytes raw(64);
        BN_bn2binpad(ECDSA_SIG_get0_r(signature), raw.data(), 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(signature), raw.data() + 32, 32);
        ECDSA_SIG_free(signature);
        return raw;
    }
};

bool openSSLVerifies(const Bytes& x963, const Bytes& rawSignature, const Bytes& data) {
    std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), EC_GROUP_free);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>("prime256v1"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(x963.data()), x963.size()),
        OSSL_PARAM_construct_end(),
    };
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                        EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(context.get());
    EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owner(key, EVP_PKEY_free);
    ECDSA_SIG* signature = ECDSA_SIG_new();
    ECDSA_SIG_set0(signature, BN_bin2bn(rawSignature.data(), 32, nullptr), BN_bin2bn(rawSignature.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(signature, &der);
    ECDSA_SIG_free(signature);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> verify(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestVerifyInit(verify.get(), nullptr, EVP_sha256(), nullptr, key);
    const bool valid = EVP_DigestVerify(verify.get(), der, static_cast<std::size_t>(derLength), data.data(), data.size()) == 1;
    OPENSSL_free(der);
    return valid;
}

TEST(P256Tests, TheScalarOneHasTheGeneratorAsItsPublicKey) {
    Bytes one(32, 0);
    one.back() = 1;
    const auto key = P256SigningKey::fromRawRepresentation(one);
    EXPECT_EQ(hexString(key.publicKey().x963Representation()), generatorX963);
    EXPECT_EQ(key.rawRepresentation(), one);
    EXPECT_EQ(hexString(key.publicKey().rawRepresentation()), generatorX963.substr(2));
}

TEST(P256Tests, RawPrivateKeysOutsideTheScalarRangeAreRefused) {
    Bytes orderMinusOne = fromHex(groupOrder);
    orderMinusOne.back() -= 1;
    EXPECT_NO_THROW(P256SigningKey::fromRawRepresentation(orderMinusOne));

    const std::pair<Bytes, CryptoError::Kind> refused[] = {
        {Bytes(32, 0), CryptoError::Kind::invalidKey},
        {fromHex(groupOrder), CryptoError::Kind::invalidKey},
        {Bytes(32, 0xff), CryptoError::Kind::invalidKey},
        {Bytes(31, 1), CryptoError::Kind::incorrectKeySize},
        {Bytes(33, 1), CryptoError::Kind::incorrectKeySize},
    };
    for (const auto& [raw, kind] : refused) {
        try {
            (void)P256SigningKey::fromRawRepresentation(raw);
            ADD_FAILURE() << "accepted " << hexString(raw);
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.kind(), kind);
        }
    }
}

TEST(P256Tests, GeneratedKeysAreCompactRepresentable) {
    std::unique_ptr<BIGNUM, decltype(&BN_free)> prime(nullptr, BN_free);
    BIGNUM* parsed = nullptr;
    BN_hex2bn(&parsed, std::string(fieldPrime).c_str());
    prime.reset(parsed);
    for (int index = 0; index < 32; ++index) {
        const auto key = P256SigningKey::generateCompactRepresentable();
        const Bytes point = key.publicKey().x963Representation();
        std::unique_ptr<BIGNUM, decltype(&BN_free)> y(BN_bin2bn(point.data() + 33, 32, nullptr), BN_free);
        std::unique_ptr<BIGNUM, decltype(&BN_free)> negated(BN_new(), BN_free);
        BN_sub(negated.get(), prime.get(), y.get());
        EXPECT_LE(BN_cmp(y.get(), negated.get()), 0);
        EXPECT_EQ(P256SigningKey::fromRawRepresentation(key.rawRepresentation()).publicKey(), key.publicKey());
    }
}

TEST(P256Tests, SignaturesVerifyBothWaysWithOpenSSL) {
    const Bytes message = bytes("POST\n/api/free-quota/install\n");
    const auto ours = P256SigningKey::generateCompactRepresentable();
    const P256Signature signature = ours.signature(message);
    EXPECT_TRUE(openSSLVerifies(ours.publicKey().x963Representation(), Bytes(signature.rawRepresentation().begin(), signature.rawRepresentation().end()),
                                message));
    EXPECT_TRUE(ours.publicKey().isValidSignature(signature, message));
    EXPECT_FALSE(ours.publicKey().isValidSignature(signature, bytes("POST\n/api/other\n")));

    const OpenSSLKey theirs;
    const Bytes theirSignature = theirs.rawSignature(message);
    const auto verifying = P256VerifyingKey::fromX963Representation(theirs.publicX963());
    EXPECT_TRUE(verifying.isValidSignature(P256Signature::fromRawRepresentation(theirSignature), message));
    EXPECT_TRUE(P256VerifyingKey::fromRawRepresentation(verifying.rawRepresentation())
                    .isValidSignature(P256Signature::fromRawRepresentation(theirSignature), message));
    Bytes changed = theirSignature;
    changed[10] ^= 0x01;
    EXPECT_FALSE(verifying.isValidSignature(P256Signature::fromRawRepresentation(changed), message));
}

TEST(P256Tests, MalformedPublicKeysAndSignaturesAreRefused) {
    Bytes offCurve = fromHex(generatorX963);
    offCurve.back() ^= 0x01;
    Bytes compressedPrefix = fromHex(generatorX963);
    compressedPrefix[0] = 0x03;
    for (const Bytes& key : {offCurve, compressedPrefix, Bytes(64, 0x04), Bytes(65, 0)}) {
        EXPECT_THROW(P256VerifyingKey::fromX963Representation(key), CryptoError);
    }
    EXPECT_THROW(P256VerifyingKey::fromRawRepresentation(Bytes(65, 1)), CryptoError);
    EXPECT_THROW(P256Signature::fromRawRepresentation(Bytes(63, 1)), CryptoError);
    EXPECT_THROW(P256Signature::fromRawRepresentation(Bytes(65, 1)), CryptoError);
}

}  // namespace
}  // namespace corvaline::crypto
