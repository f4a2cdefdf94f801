#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vordane {

// A read-only file of bytes on disk. Readers are written against this interface alone; the
// pack-aware file derives from it and keeps the order of the virtual operations.
// Results that can fail follow the house rule: Open returns true on failure.
class CFile {
public:
    CFile();
    // Drops this object's share of the stream without calling the virtual Close.
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // A new object of the same class, owned by the caller. With copyState it shares this
    // object's open stream (and its position) and carries the same name; nothing is reopened.
    virtual CFile* Clone(bool copyState) const;
    // Closes any open file first (through the virtual Close), then opens the name for binary
    // reading as a file of the game (platform::OpenGameFileForRead): one a guest made is not there
    // (platform/os/GuestFiles.h). On failure the object stays closed with an empty name.
    virtual bool Open(const char* path);
    // The same for a file of the save folder (platform::OpenSaveFileForRead), read as it stands
    // whoever made it: a guest's slot still loads, as a stranger's. True on failure.
    bool OpenSaveFile(const std::string& path);
    // The same for a file of the game at exactly this native absolute path
    // (platform::OpenNativeGameFileForRead), which becomes the name. True on failure.
    bool OpenNative(const std::string& nativePath);
    // And for a file of the save folder at exactly this native absolute path
    // (platform::OpenNativeSaveFileForRead). True on failure.
    bool OpenNativeSaveFile(const std::string& nativePath);
    // Bytes read; short at the end of the file; 0 when closed.
    virtual uint32_t Read(void* buffer, uint32_t size);
    // Origin 0 from the start, 1 from the current position, 2 from the end. 0 on success,
    // non-zero on failure, -1 when closed.
    virtual int32_t Seek(int32_t offset, int32_t origin);
    // The current position; -1 when closed or beyond what 32 bits hold.
    virtual int32_t Tell();
    // The size in bytes with the position left where it was; -1 when closed.
    virtual int32_t GetSize();
    // Drops this object's share of the stream and empties the name. The stream itself is
    // closed when its last holder lets go: the result is fclose's for the last holder and 0
    // for the others; -1 when this object was not open.
    virtual int32_t Close();
    // The name given to the last successful Open.
    virtual std::string GetName() const;
    // The native path the open stream was opened from, whatever name led there; "" when closed.
    std::string GetOpenedPath() const;

protected:
    // The open stream, or nullptr when closed.
    FILE* GetStream() const;
    // Makes this object a holder of other's stream with other's name (for Clone).
    void ShareStreamOf(const CFile& other);

    std::string m_name;

private:
    // Owns one stdio stream; the last CFile holding it closes it exactly once.
    struct SharedStream {
        SharedStream(FILE* stream, std::string path);
        ~SharedStream();
        SharedStream(const SharedStream&) = delete;
        SharedStream& operator=(const SharedStream&) = delete;

        FILE* stream;
        // The native path it was opened from.
        std::string path;
    };

    // Closes what is open, then holds the stream the door opened under the name; true (closed)
    // when it opened none.
    bool OpenThrough(FILE* (*door)(const std::string&, std::string*), const char* path);
    bool OpenNativeThrough(FILE* (*door)(const std::string&), const std::string& nativePath);
    // Holds the stream opened from the native path under the name; true (closed) when none.
    bool Adopt(FILE* stream, std::string openedPath, const std::string& name);

    std::shared_ptr<SharedStream> m_stream;
};

} // namespace vordane
