#pragma once

#include <ctime>
#include <list>
#include <memory>
#include <string>

namespace vordane {

class CBinaryStream;
class CMemory;

// One part of a multipart/form-data body: its header text (the lines between the boundary line
// and the blank line, without the last line end) and its content, a text or binary bytes.
class CMimeMultiPart {
public:
    CMimeMultiPart(const std::string& header, const std::string& text);
    CMimeMultiPart(const std::string& header, std::shared_ptr<CMemory> memory);
    virtual ~CMimeMultiPart();

    const std::string& GetHeader() const { return m_header; }
    const std::string& GetText() const { return m_text; }
    const std::shared_ptr<CMemory>& GetMemory() const { return m_memory; }

private:
    std::string m_header;
    std::string m_text;
    std::shared_ptr<CMemory> m_memory;
};

// Writes the parts in list order as a multipart body and returns its boundary: the decimal
// seconds since 1970 at the moment of building (now), which the caller puts into the request's
// Content-Type "multipart/form-data; boundary=" + boundary. A part's content is its memory when
// that holds at least one byte, its text otherwise.
std::string BuildMultipartBody(CBinaryStream& output, const std::list<CMimeMultiPart>& parts,
                               std::time_t now = std::time(nullptr));

} // namespace vordane
