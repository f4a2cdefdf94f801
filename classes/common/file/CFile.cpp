/*
 * Reads a file through a stdio stream that several CFile objects may share. Each open call first
 * closes what is open, passes the name to a platform opener and adopts the stream that opener
 * returns. Clone hands the same stream and position to a new object, and the last holder to let go
 * closes it. Read, Seek, Tell and GetSize act on that stream directly, with positions kept within
 * 32 bits.
 */
#include "classes/common/file/CFile.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/os/Path.h"

namespace vordane {

namespace {

// The engine's positions are 32-bit: beyond that ftell fails on its home platform.
int32_t ToPosition(long position)
{
    // A negative value is ftell's own failure; both that and a position past INT32_MAX come back
    // as -1.
    if (position < 0 || position > std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    return static_cast<int32_t>(position);
}

} // namespace

CFile::SharedStream::SharedStream(FILE* stream, std::string path) : stream(stream), path(std::move(path)) {}

// Runs when the last shared_ptr goes away; Close sets stream to nullptr first, so a stream it
// closed is not closed twice.
CFile::SharedStream::~SharedStream()
{
    if (stream != nullptr) {
        fclose(stream);
    }
}

CFile::CFile() = default;

CFile::~CFile() = default;

// Without copyState the copy is simply a closed CFile; no file is opened in either case.
CFile* CFile::Clone(bool copyState) const
{
    CFile* copy = new CFile();
    if (copyState) {
        copy->ShareStreamOf(*this);
    }
    return copy;
}

bool CFile::Open(const char* path)
{
    return OpenThrough(&platform::OpenGameFileForRead, path);
}

bool CFile::OpenSaveFile(const std::string& path)
{
    return OpenThrough(&platform::OpenSaveFileForRead, path.c_str());
}

bool CFile::OpenNative(const std::string& nativePath)
{
    return OpenNativeThrough(&platform::OpenNativeGameFileForRead, nativePath);
}

bool CFile::OpenNativeSaveFile(const std::string& nativePath)
{
    return OpenNativeThrough(&platform::OpenNativeSaveFileForRead, nativePath);
}

// The door opens the name and reports the native path it actually reached, which is kept for
// GetOpenedPath.
bool CFile::OpenThrough(FILE* (*door)(const std::string&, std::string*), const char* path)
{
    if (GetStream() != nullptr) {
        Close();
    }
    // The name is cleared before opening, so a failed open leaves the object closed and nameless.
    m_name.clear();
    // A null path counts as a failure under the house rule: true, with the object closed.
    if (path == nullptr) {
        return true;
    }
    std::string opened;
    FILE* stream = door(path, &opened);
    return Adopt(stream, std::move(opened), path);
}

bool CFile::OpenNativeThrough(FILE* (*door)(const std::string&), const std::string& nativePath)
{
    if (GetStream() != nullptr) {
        Close();
    }
    m_name.clear();
    return Adopt(door(nativePath), nativePath, nativePath);
}

// Returns true when no stream was opened; otherwise it becomes the only holder of a new shared
// stream.
bool CFile::Adopt(FILE* stream, std::string openedPath, const std::string& name)
{
    if (stream == nullptr) {
        return true;
    }
    m_stream = std::make_shared<SharedStream>(stream, std::move(openedPath));
    m_name = name;
    return false;
}

uint32_t CFile::Read(void* buffer, uint32_t size)
{
    FILE* stream = GetStream();
    if (stream == nullptr || buffer == nullptr) {
        return 0;
    }
    // The size is passed as the item count with an item size of 1, so fread's result is a byte
    // count below the 32-bit limit.
    return static_cast<uint32_t>(fread(buffer, 1, size, stream));
}

int32_t CFile::Seek(int32_t offset, int32_t origin)
{
    FILE* stream = GetStream();
    if (stream == nullptr) {
        return -1;
    }
    int whence;
    // Only 0, 1 and 2 are accepted; any other origin gives -1 without touching the stream.
    switch (origin) {
    case 0:
        whence = SEEK_SET;
        break;
    case 1:
        whence = SEEK_CUR;
        break;
    case 2:
        whence = SEEK_END;
        break;
    default:
        return -1;
    }
    return fseek(stream, offset, whence);
}

int32_t CFile::Tell()
{
    FILE* stream = GetStream();
    if (stream == nullptr) {
        return -1;
    }
    return ToPosition(ftell(stream));
}

// The size is found by seeking to the end and reading the position there; the original position is
// saved first so it can be restored.
int32_t CFile::GetSize()
{
    FILE* stream = GetStream();
    if (stream == nullptr) {
        return -1;
    }
    const long position = ftell(stream);
    // A position that cannot be restored stops the method before it seeks anywhere.
    if (ToPosition(position) < 0) {
        return -1;
    }
    int32_t size = -1;
    if (fseek(stream, 0, SEEK_END) == 0) {
        size = ToPosition(ftell(stream));
    }
    // The old position is restored even when the seek to the end failed.
    fseek(stream, position, SEEK_SET);
    return size;
}

int32_t CFile::Close()
{
    if (m_stream == nullptr) {
        return -1;
    }
    int32_t result = 0;
    // Only the last holder closes: two objects sharing a stream each get 0 and 0 from Close when
    // the other still holds it, but fclose's result when they are the last one.
    if (m_stream.use_count() == 1) {
        result = fclose(m_stream->stream);
        m_stream->stream = nullptr;
    }
    m_stream.reset();
    m_name.clear();
    return result;
}

std::string CFile::GetName() const
{
    return m_name;
}

std::string CFile::GetOpenedPath() const
{
    return m_stream == nullptr ? std::string() : m_stream->path;
}

FILE* CFile::GetStream() const
{
    return m_stream == nullptr ? nullptr : m_stream->stream;
}

// Shares the stream object itself, so reads through either object move the one common position.
void CFile::ShareStreamOf(const CFile& other)
{
    m_stream = other.m_stream;
    m_name = other.m_name;
}

} // namespace vordane
