#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct evp_mac_ctx_st;

namespace vordane {
namespace platform {

// A message authentication code (HMAC-SHA-256) of pieces of bytes under a secret key: only who
// holds the key can make one that a check accepts.
constexpr std::size_t kMacKeyBytes = 32;
constexpr std::size_t kMacBytes = 32;
typedef std::array<uint8_t, kMacKeyBytes> MacKey;
typedef std::array<uint8_t, kMacBytes> Mac;

class KeyedMac {
public:
    explicit KeyedMac(const MacKey& key);
    ~KeyedMac();
    KeyedMac(const KeyedMac&) = delete;
    KeyedMac& operator=(const KeyedMac&) = delete;

    // Pieces are taken in order, as if they were one text: callers frame them so that no two
    // different inputs run together into the same bytes.
    void Add(std::string_view bytes);
    // TRUE ON FAILURE (no code can be made here): mac is then all zeros, which no check accepts
    // since a check that fails makes none either.
    bool Finish(Mac& mac);

private:
    evp_mac_ctx_st* m_context;
    bool m_failed = false;
};

// Whether two codes are equal, in a time that does not tell where they differ.
bool MacEquals(const Mac& a, const Mac& b);

// Random bytes from the system's cryptographic source. TRUE ON FAILURE.
bool FillRandom(void* bytes, std::size_t size);

// A key file: these five bytes, then the key's, and nothing else. Only the engine writes that
// form, so a text written over the file (32 bytes of a game's memo) is no key.
constexpr char kKeyFileMagic[5] = {'V', 'K', 'E', 'Y', '1'};
constexpr std::size_t kKeyFileBytes = sizeof kKeyFileMagic + kMacKeyBytes;

enum KEY_RESULT {
    // The key file was there, whole, the user's own and readable by nobody else.
    KEY_READ = 0,
    // There was none: a new one was made.
    KEY_MADE,
    // One was there but could not be used (unreadable, not of the key file's form, not a plain file
    // of the user's own): a new one took its place.
    KEY_REMADE,
    // One of the user's own was there that others could read or write (it came from a file system
    // or an archive without modes): it was kept beside under another name, readable by its owner
    // alone, and a new one took its place.
    KEY_SET_ASIDE,
    // No key can be had: the folder cannot be made or written.
    KEY_FAILED,
    // There was none, but the former name held one of the key file's form, the user's own and
    // readable by nobody else: a copy of it took the leaf.
    KEY_TAKEN_OVER,
};

// What LoadOrMakeKey did at the former name.
enum FORMER_KEY {
    // Nothing: no key was made, or no former name given.
    FORMER_KEY_UNTOUCHED = 0,
    // A key was made and nothing stood at the former name: the same key was written there too.
    FORMER_KEY_WRITTEN,
    // A key was made, and what stood at the former name (a file, a link, a folder) was left as it was.
    FORMER_KEY_STANDS,
    // A key was made and nothing stood at the former name, but the key could not be written there.
    FORMER_KEY_FAILED,
};

// The key kept in the file leaf of the folder (a native absolute path, made with its missing
// parents), readable and writable by its owner alone; made with random bytes when missing or
// unusable. Engines of the same user that start together take one key: the making is done under a
// lock beside it, and the key returned is the one the file holds afterwards. aside (when given)
// receives the name a key open to others was kept under ("<leaf>.old", "<leaf>.old2" ...).
// formerLeaf (when given) names where an earlier engine kept the key in the same folder: with no
// file at leaf, a usable key there is copied to leaf. A key made anew is written at formerLeaf too,
// in the key file's form and owner-only, where nothing at all stands there, so that an earlier engine
// met later takes the same key; what stands there is never changed. former (when given) receives
// what became of that name; a failure there loses nothing, the key made is the one returned.
KEY_RESULT LoadOrMakeKey(const std::string& folder, const std::string& leaf, MacKey& key, std::string* aside = nullptr,
                         const std::string& formerLeaf = std::string(), FORMER_KEY* former = nullptr);

// The key LoadOrMakeKey would give from the folder as it stands, read alone: nothing is made, set
// aside or copied, and no lock is taken (a key file is replaced whole, never written in place). With
// no file at leaf, a usable one at formerLeaf (when given), as LoadOrMakeKey would copy it. TRUE
// when there is none to use.
bool ReadKeyAsItStands(const std::string& folder, const std::string& leaf, MacKey& key,
                       const std::string& formerLeaf = std::string());

} // namespace platform
} // namespace vordane
