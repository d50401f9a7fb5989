#include "Platform/Crypto/P256.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <memory>

#include "Platform/Crypto/CryptoError.h"

namespace corvaline::crypto {

namespace {

template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* pointer) const noexcept { Free(pointer); }
};

using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using NumberContext = std::unique_ptr<BN_CTX, Deleter<BN_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>>;

struct OpenSSLFree {
    void operator()(unsigned char* pointer) const noexcept { OPENSSL_free(pointer); }
};

[[noreturn]] void fail(CryptoError::Kind kind = CryptoError::Kind::underlyingCoreCryptoError) { throw CryptoError(kind); }

template <class T>
T checked(T value) {
    if (!value) fail();
    return value;
}

Group curve() { return Group(checked(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1))); }

Number number() { return Number(checked(BN_new())); }

Number number(std::span<const uint8_t> bytes) {
    return Number(checked(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr)));
}

std::array<uint8_t, 65> encode(const EC_GROUP* group, const EC_POINT* point, BN_CTX* context) {
    std::array<uint8_t, 65> result{};
    if (EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, result.data(), result.size(), context) !=
        result.size()) {
        fail();
    }
    return result;
}

// The public point d·G of a scalar already known to be in range.
std::array<uint8_t, 65> publicPoint(const EC_GROUP* group, const BIGNUM* scalar, BN_CTX* context) {
    Point point(checked(EC_POINT_new(group)));
    if (EC_POINT_mul(group, point.get(), scalar, nullptr, nullptr, context) != 1) fail();
    return encode(group, point.get(), context);
}

bool inScalarRange(const EC_GROUP* group, const BIGNUM* scalar) {
    return !BN_is_zero(scalar) && !BN_is_negative(scalar) && BN_cmp(scalar, EC_GROUP_get0_order(group)) < 0;
}

Key makeKey(std::span<const uint8_t> point, const BIGNUM* scalar) {
    ParamBuilder builder(checked(OSSL_PARAM_BLD_new()));
    char groupName[] = "prime256v1";
    if (OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1) {
        fail();
    }
    if (scalar != nullptr && OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar) != 1) fail();
    Params params(checked(OSSL_PARAM_BLD_to_param(builder.get())));
    KeyContext context(checked(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr)));
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, scalar != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) != 1) {
        fail();
    }
    return Key(key);
}

}  // namespace

P256Signature P256Signature::fromRawRepresentation(std::span<const uint8_t> raw) {
    if (raw.size() != 64) fail(CryptoError::Kind::incorrectParameterSize);
    std::array<uint8_t, 64> bytes{};
    std::copy(raw.begin(), raw.end(), bytes.begin());
    return P256Signature(bytes);
}

P256VerifyingKey P256VerifyingKey::fromX963Representation(std::span<const uint8_t> x963) {
    if (x963.size() != 65) fail(CryptoError::Kind::incorrectKeySize);
    if (x963[0] != 0x04) fail(CryptoError::Kind::invalidKey);
    Group group = curve();
    NumberContext context(checked(BN_CTX_new()));
    Point point(checked(EC_POINT_new(group.get())));
    // Decoding checks that the point lies on the curve.
    if (EC_POINT_oct2point(group.get(), point.get(), x963.data(), x963.size(), context.get()) != 1 ||
        EC_POINT_is_at_infinity(group.get(), point.get()) == 1) {
        fail(CryptoError::Kind::invalidKey);
    }
    return P256VerifyingKey(encode(group.get(), point.get(), context.get()));
}

P256VerifyingKey P256VerifyingKey::fromRawRepresentation(std::span<const uint8_t> raw) {
    if (raw.size() != 64) fail(CryptoError::Kind::incorrectKeySize);
    std::array<uint8_t, 65> x963{};
    x963[0] = 0x04;
    std::copy(raw.begin(), raw.end(), x963.begin() + 1);
    return fromX963Representation(x963);
}

Bytes P256VerifyingKey::x963Representation() const { return Bytes(point_.begin(), point_.end()); }

Bytes P256VerifyingKey::rawRepresentation() const { return Bytes(point_.begin() + 1, point_.end()); }

bool P256VerifyingKey::isValidSignature(const P256Signature& signature, std::span<const uint8_t> data) const {
    const auto& raw = signature.rawRepresentation();
    Signature parsed(checked(ECDSA_SIG_new()));
    BIGNUM* r = BN_bin2bn(raw.data(), 32, nullptr);
    BIGNUM* s = BN_bin2bn(raw.data() + 32, 32, nullptr);
    if (r == nullptr || s == nullptr || ECDSA_SIG_set0(parsed.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        fail();
    }
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(parsed.get(), &der);
    if (derLength <= 0) fail();
    std::unique_ptr<unsigned char, OpenSSLFree> derOwner(der);

    Key key = makeKey(point_, nullptr);
    DigestContext context(checked(EVP_MD_CTX_new()));
    if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) fail();
    return EVP_DigestVerify(context.get(), der, static_cast<std::size_t>(derLength), data.data(), data.size()) == 1;
}

P256SigningKey P256SigningKey::generateCompactRepresentable() {
    Group group = curve();
    NumberContext context(checked(BN_CTX_new()));
    Number scalar = number();
    do {
        if (BN_priv_rand_range(scalar.get(), EC_GROUP_get0_order(group.get())) != 1) fail();
    } while (BN_is_zero(scalar.get()));

    Point point(checked(EC_POINT_new(group.get())));
    if (EC_POINT_mul(group.get(), point.get(), scalar.get(), nullptr, nullptr, context.get()) != 1) fail();
    Number x = number(), y = number(), p = number();
    if (EC_POINT_get_affine_coordinates(group.get(), point.get(), x.get(), y.get(), context.get()) != 1 ||
        EC_GROUP_get_curve(group.get(), p.get(), nullptr, nullptr, context.get()) != 1) {
        fail();
    }
    Number negatedY = number();
    if (BN_sub(negatedY.get(), p.get(), y.get()) != 1) fail();
    if (BN_cmp(y.get(), negatedY.get()) > 0) {
        // (n - d)·G = -(d·G) = (x, p - y): the same x with the smaller y.
        if (BN_sub(scalar.get(), EC_GROUP_get0_order(group.get()), scalar.get()) != 1) fail();
    }
    std::array<uint8_t, 32> raw{};
    if (BN_bn2binpad(scalar.get(), raw.data(), static_cast<int>(raw.size())) != static_cast<int>(raw.size())) fail();
    return P256SigningKey(raw, publicPoint(group.get(), scalar.get(), context.get()));
}

P256SigningKey P256SigningKey::fromRawRepresentation(std::span<const uint8_t> raw) {
    if (raw.size() != 32) fail(CryptoError::Kind::incorrectKeySize);
    Group group = curve();
    NumberContext context(checked(BN_CTX_new()));
    Number scalar = number(raw);
    if (!inScalarRange(group.get(), scalar.get())) fail(CryptoError::Kind::invalidKey);
    std::array<uint8_t, 32> bytes{};
    std::copy(raw.begin(), raw.end(), bytes.begin());
    return P256SigningKey(bytes, publicPoint(group.get(), scalar.get(), context.get()));
}

P256SigningKey::~P256SigningKey() { OPENSSL_cleanse(scalar_.data(), scalar_.size()); }

Bytes P256SigningKey::rawRepresentation() const { return Bytes(scalar_.begin(), scalar_.end()); }

P256VerifyingKey P256SigningKey::publicKey() const { return P256VerifyingKey::fromX963Representation(point_); }

P256Signature P256SigningKey::signature(std::span<const uint8_t> data) const {
    Number scalar = number(scalar_);
    Key key = makeKey(point_, scalar.get());
    DigestContext context(checked(EVP_MD_CTX_new()));
    std::size_t derLength = 0;
    if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &derLength, data.data(), data.size()) != 1) {
        fail();
    }
    Bytes der(derLength);
    if (EVP_DigestSign(context.get(), der.data(), &derLength, data.data(), data.size()) != 1) fail();
    const unsigned char* cursor = der.data();
    Signature parsed(checked(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength))));
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(parsed.get(), &r, &s);
    std::array<uint8_t, 64> raw{};
    if (BN_bn2binpad(r, raw.data(), 32) != 32 || BN_bn2binpad(s, raw.data() + 32, 32) != 32) fail();
    return P256Signature::fromRawRepresentation(raw);
}

}  // namespace corvaline::crypto
