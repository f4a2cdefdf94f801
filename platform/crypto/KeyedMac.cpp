#include "platform/crypto/KeyedMac.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/Folder.h"

namespace vordane {
namespace platform {

namespace {

// One HMAC-SHA-256 for the process: fetching the algorithm costs more than coding a small file.
EVP_MAC* Hmac()
{
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return true;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return false;
}

enum FOUND { FOUND_NONE, FOUND_KEY, FOUND_UNUSABLE, FOUND_OPEN_TO_OTHERS };

// The key in the folder's file: a plain file (never a link), of the user's own, that nobody else may
// read or write, of exactly the key file's form.
FOUND ReadKey(int folder, const std::string& leaf, MacKey& key)
{
    Descriptor file;
    file.fd = openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) {
        return errno == ENOENT ? FOUND_NONE : FOUND_UNUSABLE;
    }
    struct stat status {};
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        return FOUND_UNUSABLE;
    }
    if ((status.st_mode & 077) != 0) {
        return FOUND_OPEN_TO_OTHERS;
    }
    if (status.st_size != static_cast<off_t>(kKeyFileBytes)) {
        return FOUND_UNUSABLE;
    }
    uint8_t bytes[kKeyFileBytes];
    size_t got = 0;
    while (got < kKeyFileBytes) {
        const ssize_t n = read(file.fd, bytes + got, kKeyFileBytes - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return FOUND_UNUSABLE;
        }
        got += static_cast<size_t>(n);
    }
    const bool ours = std::memcmp(bytes, kKeyFileMagic, sizeof kKeyFileMagic) == 0;
    if (ours) {
        std::memcpy(key.data(), bytes + sizeof kKeyFileMagic, kMacKeyBytes);
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    return ours ? FOUND_KEY : FOUND_UNUSABLE;
}

// Keeps a key file that others could read beside under a name of its own, readable by its owner
// alone: the slots sealed with it may still be wanted, by putting it back. TRUE ON FAILURE.
bool SetKeyAside(const FilePlace& place, std::string& aside)
{
    Descriptor file;
    file.fd = openat(place.folder.GetDescriptor(), place.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // A file system without modes keeps what it has; the name still moves.
    if (file.fd >= 0) {
        fchmod(file.fd, 0600);
    }
    return RenameAsideAt(place, ".old", aside);
}

// The key in a new file of the owner's alone beside the leaf, written through, not yet in the
// leaf's place: its name in temporary. TRUE ON FAILURE, and nothing is left.
bool WriteKeyBeside(int folder, const std::string& leaf, const MacKey& key, std::string& temporary)
{
    uint8_t bytes[kKeyFileBytes];
    std::memcpy(bytes, kKeyFileMagic, sizeof kKeyFileMagic);
    std::memcpy(bytes + sizeof kKeyFileMagic, key.data(), kMacKeyBytes);
    temporary = "." + leaf + "." + std::to_string(getpid()) + ".new";
    unlinkat(folder, temporary.c_str(), 0);
    Descriptor file;
    file.fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd < 0) {
        OPENSSL_cleanse(bytes, sizeof bytes);
        return true;
    }
    // The umask may only take bits away; this makes sure none are left for others.
    const bool failed = fchmod(file.fd, 0600) != 0 || WriteAll(file.fd, bytes, sizeof bytes) || fsync(file.fd) != 0;
    OPENSSL_cleanse(bytes, sizeof bytes);
    if (failed) {
        unlinkat(folder, temporary.c_str(), 0);
    }
    return failed;
}

// The key (a new one drawn at random when none is given) in a new file of the owner's alone, put
// in the leaf's place at once. TRUE ON FAILURE.
bool WriteKey(int folder, const std::string& leaf, const MacKey* given = nullptr)
{
    MacKey drawn{};
    if (given == nullptr && FillRandom(drawn.data(), drawn.size())) {
        return true;
    }
    std::string temporary;
    const bool failed = WriteKeyBeside(folder, leaf, given != nullptr ? *given : drawn, temporary) ||
        renameat(folder, temporary.c_str(), folder, leaf.c_str()) != 0;
    OPENSSL_cleanse(drawn.data(), drawn.size());
    if (failed) {
        unlinkat(folder, temporary.c_str(), 0);
    }
    return failed;
}

// The key also at the former leaf, in the form an earlier engine reads there, so that one met later
// seals with it too rather than making a key of its own: a new file that stands there whole or not
// at all, and never in the place of anything that stands there (a file, a link, one that leads
// nowhere included, a folder). Linking it there is what fails rather than replace; a file system
// without hard links gets a rename that may not replace either.
FORMER_KEY WriteFormerKey(int folder, const std::string& formerLeaf, const MacKey& key)
{
    struct stat status {};
    if (fstatat(folder, formerLeaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return FORMER_KEY_STANDS;
    }
    std::string temporary;
    if (errno != ENOENT || WriteKeyBeside(folder, formerLeaf, key, temporary)) {
        return FORMER_KEY_FAILED;
    }
    int placed = linkat(folder, temporary.c_str(), folder, formerLeaf.c_str(), 0);
    if (placed != 0 && errno != EEXIST) {
        placed = renameat2(folder, temporary.c_str(), folder, formerLeaf.c_str(), RENAME_NOREPLACE);
    }
    const int error = errno;
    unlinkat(folder, temporary.c_str(), 0);
    if (placed == 0) {
        return FORMER_KEY_WRITTEN;
    }
    return error == EEXIST ? FORMER_KEY_STANDS : FORMER_KEY_FAILED;
}

} // namespace

KeyedMac::KeyedMac(const MacKey& key) : m_context(Hmac() != nullptr ? EVP_MAC_CTX_new(Hmac()) : nullptr)
{
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (m_context == nullptr || EVP_MAC_init(m_context, key.data(), key.size(), params) != 1) {
        m_failed = true;
    }
}

KeyedMac::~KeyedMac()
{
    EVP_MAC_CTX_free(m_context);
}

void KeyedMac::Add(std::string_view bytes)
{
    if (!m_failed && EVP_MAC_update(m_context, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
        m_failed = true;
    }
}

bool KeyedMac::Finish(Mac& mac)
{
    size_t length = 0;
    if (m_failed || EVP_MAC_final(m_context, mac.data(), &length, mac.size()) != 1 || length != mac.size()) {
        mac.fill(0);
        return true;
    }
    return false;
}

bool MacEquals(const Mac& a, const Mac& b)
{
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool FillRandom(void* bytes, std::size_t size)
{
    return size > static_cast<std::size_t>(INT32_MAX) ||
        RAND_bytes(static_cast<unsigned char*>(bytes), static_cast<int>(size)) != 1;
}

KEY_RESULT LoadOrMakeKey(const std::string& folder, const std::string& leaf, MacKey& key, std::string* aside,
                         const std::string& formerLeaf, FORMER_KEY* former)
{
    if (former != nullptr) {
        *former = FORMER_KEY_UNTOUCHED;
    }
    FilePlace place;
    if (leaf.empty() || leaf.find('/') != std::string::npos || MakeFolder(folder, place.folder) != FOLDER_OPENED) {
        return KEY_FAILED;
    }
    place.leaf = leaf;
    const int held = place.folder.GetDescriptor();
    // One engine at a time reads or makes the key; a second one waits here and then reads it.
    const std::string lockLeaf = leaf + ".lock";
    Descriptor lock;
    lock.fd = openat(held, lockLeaf.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock.fd < 0) {
        return KEY_FAILED;
    }
    while (flock(lock.fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return KEY_FAILED;
        }
    }
    const FOUND found = ReadKey(held, leaf, key);
    if (found == FOUND_KEY) {
        return KEY_READ;
    }
    // A key of this form that an engine kept under the former name is copied, never moved: an
    // engine that still reads that name finds its file as it left it.
    if (found == FOUND_NONE && !formerLeaf.empty() && formerLeaf.find('/') == std::string::npos) {
        MacKey former{};
        const bool taken = ReadKey(held, formerLeaf, former) == FOUND_KEY && !WriteKey(held, leaf, &former) &&
            ReadKey(held, leaf, key) == FOUND_KEY && MacEquals(former, key);
        OPENSSL_cleanse(former.data(), former.size());
        if (taken) {
            return KEY_TAKEN_OVER;
        }
        // Whatever the copy left there is made anew below.
    }
    std::string setAside;
    // Rather no key than a key of the player's lost.
    if (found == FOUND_OPEN_TO_OTHERS && SetKeyAside(place, setAside)) {
        return KEY_FAILED;
    }
    if (aside != nullptr) {
        *aside = setAside;
    }
    if (WriteKey(held, leaf) || ReadKey(held, leaf, key) != FOUND_KEY) {
        return KEY_FAILED;
    }
    // Only a key made here: one read or copied in is the one the former name already leads to, or
    // one whose former file an earlier engine may still want as it stands.
    if (!formerLeaf.empty() && formerLeaf.find('/') == std::string::npos && formerLeaf != leaf) {
        const FORMER_KEY written = WriteFormerKey(held, formerLeaf, key);
        if (former != nullptr) {
            *former = written;
        }
    }
    switch (found) {
    case FOUND_NONE:
        return KEY_MADE;
    case FOUND_OPEN_TO_OTHERS:
        return KEY_SET_ASIDE;
    default:
        return KEY_REMADE;
    }
}

bool ReadKeyAsItStands(const std::string& folder, const std::string& leaf, MacKey& key, const std::string& formerLeaf)
{
    if (folder.empty() || leaf.empty() || leaf.find('/') != std::string::npos) {
        return true;
    }
    Descriptor held;
    held.fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held.fd < 0) {
        return true;
    }
    const FOUND found = ReadKey(held.fd, leaf, key);
    if (found == FOUND_KEY) {
        return false;
    }
    return found != FOUND_NONE || formerLeaf.empty() || formerLeaf.find('/') != std::string::npos ||
        ReadKey(held.fd, formerLeaf, key) != FOUND_KEY;
}

} // namespace platform
} // namespace vordane
