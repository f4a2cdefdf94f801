/*
 * Writes a list of parts as one multipart body. Each part becomes its boundary line, its header, a
 * blank line, its content and a line end, and the list ends with the boundary line followed by
 * "--". The boundary comes from the given time alone, so the caller must copy the returned text
 * into the request's Content-Type.
 */
#include "classes/common/net/CMimeMultiPart.h"

#include <cstdint>
#include <cstdio>

#include "classes/common/archive/CBinaryStream.h"
#include "classes/common/archive/CMemory.h"

namespace vordane {

namespace {

void WriteText(CBinaryStream& output, const std::string& text)
{
    output.Write(text.data(), static_cast<uint32_t>(text.size()));
}

} // namespace

CMimeMultiPart::CMimeMultiPart(const std::string& header, const std::string& text) : m_header(header), m_text(text)
{
}

CMimeMultiPart::CMimeMultiPart(const std::string& header, std::shared_ptr<CMemory> memory)
    : m_header(header), m_memory(std::move(memory))
{
}

CMimeMultiPart::~CMimeMultiPart() = default;

std::string BuildMultipartBody(CBinaryStream& output, const std::list<CMimeMultiPart>& parts, std::time_t now)
{
    // "--%d": the seconds as a 32-bit number, as the boundary line has always been written.
    const std::string boundary = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(now)));
    // The time keeps only its low 32 bits and is read as signed, so 2^32 + 7 seconds gives the
    // boundary "7".
    const std::string line = "--" + boundary;
    for (const CMimeMultiPart& part : parts) {
        WriteText(output, line);
        WriteText(output, "\r\n");
        WriteText(output, part.GetHeader());
        WriteText(output, "\r\n\r\n");
        const std::shared_ptr<CMemory>& memory = part.GetMemory();
        // A null pointer, an empty buffer or one without data falls back to the text, which may
        // itself be empty.
        if (memory && memory->size > 0 && memory->GetData() != nullptr) {
            output.Write(memory->GetData(), static_cast<uint32_t>(memory->size));
        } else {
            WriteText(output, part.GetText());
        }
        WriteText(output, "\r\n");
    }
    WriteText(output, line);
    WriteText(output, "--\r\n");
    return boundary;
}

} // namespace vordane
