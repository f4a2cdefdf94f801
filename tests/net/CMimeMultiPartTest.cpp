/*
 * Tests BuildMultipartBody, which writes a list of parts into a CBinaryStream as a multipart body
 * and returns the boundary, taken from the number it is given. Each part is written as the
 * boundary line, its header text, a blank line, its content and a line end. The body closes with
 * the boundary line followed by "--".
 */
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>

#include "classes/common/archive/CBinaryStream.h"
#include "classes/common/archive/CMemory.h"
#include "classes/common/net/CMimeMultiPart.h"

namespace vordane {
namespace {

// Copies what the stream wrote into a string, or gives an empty string when the stream holds no
// buffer.
std::string Bytes(CBinaryStream& stream)
{
    const std::shared_ptr<CMemory> buffer = stream.GetBuffer();
    return buffer ? std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->size) : std::string();
}

TEST(CMimeMultiPartTest, BuildsTheBodyOfItsPartsInOrder)
{
    // The length of 3 keeps the leading NUL, so the memory part is checked byte for byte.
    const std::string binary("\0\x01\xff", 3);
    std::list<CMimeMultiPart> parts;
    parts.emplace_back("Content-Disposition: form-data; name=\"a\"", "x&y=z");
    parts.emplace_back("Content-Disposition: form-data; name=\"f\"; filename=\"s.dat\"\r\n"
                       "Content-Type: application/octet-stream",
                       std::make_shared<CMemory>(binary.data(), 3));
    // A part whose memory is empty sends its text.
    parts.emplace_back("Content-Disposition: form-data; name=\"e\"", std::make_shared<CMemory>(0));

    CBinaryStream stream;
    // The boundary is the decimal text of the number passed.
    const std::string boundary = BuildMultipartBody(stream, parts, 1700000000);
    EXPECT_EQ(boundary, "1700000000");
    EXPECT_EQ(Bytes(stream), "--1700000000\r\n"
                             "Content-Disposition: form-data; name=\"a\"\r\n\r\n"
                             "x&y=z\r\n"
                             "--1700000000\r\n"
                             "Content-Disposition: form-data; name=\"f\"; filename=\"s.dat\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n" +
                                 binary + "\r\n"
                                          "--1700000000\r\n"
                                          "Content-Disposition: form-data; name=\"e\"\r\n\r\n"
                                          "\r\n"
                                          "--1700000000--\r\n");
}

TEST(CMimeMultiPartTest, AnEmptyListIsTheClosingLineAlone)
{
    CBinaryStream stream;
    // With no parts, only the closing line is written.
    EXPECT_EQ(BuildMultipartBody(stream, {}, 42), "42");
    EXPECT_EQ(Bytes(stream), "--42--\r\n");
}

} // namespace
} // namespace vordane
