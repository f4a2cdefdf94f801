/*
 * Computes HMAC-SHA1 with Boost's SHA-1. The key is fitted into a 64-byte block, the block XOR the
 * inner pad is hashed with the message, and that digest is hashed again under the outer pad. The
 * 20-byte result is returned as Base64 text.
 */
#include "classes/common/encoding/HmacSha1.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <boost/uuid/detail/sha1.hpp>

#include "classes/common/encoding/Base64Encode.h"

namespace vordane {

namespace {

const std::size_t kBlockSize = 64;
const std::size_t kDigestSize = 20;

typedef std::array<unsigned char, kDigestSize> Digest;

// The digest's five words in big-endian byte order.
Digest Finish(boost::uuids::detail::sha1& sha)
{
    // Boost hands the digest back as five 32-bit words; HMAC needs the bytes in big-endian order,
    // most significant byte first.
    boost::uuids::detail::sha1::digest_type words;
    sha.get_digest(words);
    Digest digest;
    for (std::size_t i = 0; i < 5; ++i) {
        const uint32_t word = words[i];
        digest[i * 4] = static_cast<unsigned char>(word >> 24);
        digest[i * 4 + 1] = static_cast<unsigned char>(word >> 16);
        digest[i * 4 + 2] = static_cast<unsigned char>(word >> 8);
        digest[i * 4 + 3] = static_cast<unsigned char>(word);
    }
    return digest;
}

Digest Sha1(const void* bytes, std::size_t count)
{
    boost::uuids::detail::sha1 sha;
    sha.process_bytes(bytes, count);
    return Finish(sha);
}

} // namespace

std::string HmacSha1(const std::string& key, const std::string& message)
{
    // A key shorter than 20 bytes yields "" rather than a digest, so callers must treat the empty
    // text as a refusal.
    if (key.size() < kDigestSize)
        return std::string();

    // The block starts zeroed, so a key of 20 to 64 bytes is padded with zeros up to 64.
    std::array<unsigned char, kBlockSize> block{};
    if (key.size() > kBlockSize) {
        const Digest hashed = Sha1(key.data(), key.size());
        std::copy(hashed.begin(), hashed.end(), block.begin());
    } else {
        std::copy(key.begin(), key.end(), block.begin());
    }

    std::array<unsigned char, kBlockSize> pad;
    for (std::size_t i = 0; i < kBlockSize; ++i)
        pad[i] = block[i] ^ 0x36;
    boost::uuids::detail::sha1 inner;
    inner.process_bytes(pad.data(), pad.size());
    inner.process_bytes(message.data(), message.size());
    const Digest innerDigest = Finish(inner);

    for (std::size_t i = 0; i < kBlockSize; ++i)
        pad[i] = block[i] ^ 0x5C;
    boost::uuids::detail::sha1 outer;
    outer.process_bytes(pad.data(), pad.size());
    outer.process_bytes(innerDigest.data(), innerDigest.size());
    const Digest digest = Finish(outer);
    // 20 digest bytes make six full Base64 groups and one of two bytes: 28 characters, the last
    // being "=".
    return Base64Encode(digest.data(), digest.size());
}

} // namespace vordane
