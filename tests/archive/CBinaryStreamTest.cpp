/*
 * Tests of CBinaryStream, which collects writes in a list of chunks but reads only from one flat
 * buffer. GetBuffer joins the chunks into that buffer, SetBuffer installs one directly, and Read
 * and Write return true on failure. The tests pin the chunk sizes: a first chunk of 1024 that
 * doubles, or one sized to the remainder of a large write. They also pin how Append moves chunks
 * between streams, and that a read stays inside the buffer even when position plus count overflows
 * 32 bits.
 */
#include "classes/common/archive/CBinaryStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vordane {
namespace {

typedef std::vector<uint8_t> Bytes;

Bytes Pattern(size_t count, uint8_t first)
{
    Bytes bytes(count);
    // iota on uint8_t wraps past 255, so Pattern(5000, 0) repeats 0 to 255.
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

std::vector<int32_t> ChunkSizes(const CBinaryStream& stream)
{
    std::vector<int32_t> sizes;
    for (const auto& chunk : stream.GetChunks()) {
        sizes.push_back(chunk->size);
    }
    return sizes;
}

Bytes Flatten(CBinaryStream& stream)
{
    auto buffer = stream.GetBuffer();
    // A stream with no buffer flattens to an empty vector rather than failing.
    return buffer ? Bytes(buffer->GetData(), buffer->GetData() + buffer->size) : Bytes();
}

std::shared_ptr<CBinaryStream> StreamOf(const Bytes& bytes)
{
    auto stream = std::make_shared<CBinaryStream>();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return stream;
}

TEST(CBinaryStreamTest, NothingWrittenGivesNoBuffer)
{
    CBinaryStream stream;
    EXPECT_EQ(stream.GetBuffer(), nullptr);
    EXPECT_EQ(stream.GetPosition(), 0u);
}

TEST(CBinaryStreamTest, SecondWriteFillsTheChunkThenStartsOneOfTheRest)
{
    CBinaryStream stream;
    Bytes first = { 0xEE };
    Bytes second = Pattern(5000, 0);
    stream.Write(first.data(), 1);
    stream.Write(second.data(), 5000);

    // The first chunk of 1024 takes the one byte and 1023 of the 5000. The other 3977 go into a
    // chunk of exactly that size, not a doubled one.
    EXPECT_EQ(ChunkSizes(stream), (std::vector<int32_t>{ 1024, 3977 }));
    EXPECT_EQ(stream.GetPosition(), 5001u);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(Flatten(stream), expected);
}

TEST(CBinaryStreamTest, ChunksGrowGeometricallyAndTheLastIsTrimmedWhenFlattened)
{
    CBinaryStream stream;
    Bytes all = Pattern(1024 + 2048 + 1, 1);
    for (uint8_t byte : all) {
        stream.Write(&byte, 1);
    }
    // Single-byte writes fill 1024, then 2048, then open a 4096 chunk for the last byte.
    EXPECT_EQ(ChunkSizes(stream), (std::vector<int32_t>{ 1024, 2048, 4096 }));
    EXPECT_EQ(Flatten(stream), all);
    // Flattening trims the last chunk to the one byte it holds.
    EXPECT_EQ(ChunkSizes(stream), (std::vector<int32_t>{ 1024, 2048, 1 }));
    // Flattening does not move the write position; the buffer becomes the read buffer.
    EXPECT_EQ(stream.GetPosition(), all.size());
    stream.SetPosition(1024);
    uint8_t byte = 0;
    EXPECT_FALSE(stream.Read(&byte, 1));
    EXPECT_EQ(byte, all[1024]);
}

TEST(CBinaryStreamTest, AppendMovesChunksInFrontOrBehind)
{
    struct Case {
        bool atFront;
        Bytes expected;
    };
    const Case cases[] = {
        { false, { 1, 2, 3, 7, 8 } },
        { true, { 7, 8, 1, 2, 3 } },
    };
    for (const Case& c : cases) {
        auto own = StreamOf({ 1, 2, 3 });
        auto other = StreamOf({ 7, 8 });
        own->Append(other, c.atFront);
        // Own ends with 3 + 2 = 5 bytes, and other is left with no chunks.
        EXPECT_EQ(own->GetPosition(), 5u);
        EXPECT_TRUE(other->GetChunks().empty());
        EXPECT_EQ(other->GetPosition(), 0u);
        // The next write starts a chunk of its own rather than filling a moved one.
        uint8_t tail = 9;
        own->Write(&tail, 1);
        // Own's chunk, the moved chunk and the fresh chunk of 1024.
        EXPECT_EQ(own->GetChunks().size(), 3u);
        EXPECT_EQ(own->GetChunks().back()->size, 1024);
        Bytes expected = c.expected;
        expected.push_back(9);
        EXPECT_EQ(Flatten(*own), expected) << "atFront " << c.atFront;
    }
}

TEST(CBinaryStreamTest, AppendWithAnEmptySideChangesNeither)
{
    auto empty = std::make_shared<CBinaryStream>();
    auto full = StreamOf({ 4, 5 });
    full->Append(empty, true);
    empty->Append(full, false);
    EXPECT_TRUE(empty->GetChunks().empty());
    EXPECT_EQ(empty->GetPosition(), 0u);
    EXPECT_EQ(full->GetPosition(), 2u);
    EXPECT_EQ(Flatten(*full), (Bytes{ 4, 5 }));
}

TEST(CBinaryStreamTest, SeparateChunkGoesInFrontAndLeavesTheLastChunkOpen)
{
    CBinaryStream stream;
    Bytes body = { 1, 2 };
    Bytes head = { 8, 9, 10 };
    stream.Write(body.data(), 2);
    // The true flag puts the three bytes in a chunk of their own at the front. The later write
    // still goes into the open 1024 chunk, and the position counts all 7 bytes.
    stream.Write(head.data(), 3, true);
    stream.Write(body.data(), 2);
    EXPECT_EQ(ChunkSizes(stream), (std::vector<int32_t>{ 3, 1024 }));
    EXPECT_EQ(stream.GetPosition(), 7u);
    EXPECT_EQ(Flatten(stream), (Bytes{ 8, 9, 10, 1, 2, 1, 2 }));
}

TEST(CBinaryStreamTest, ReadsNeverPassTheEndOfTheBuffer)
{
    CBinaryStream stream;
    stream.SetBuffer(std::make_shared<CMemory>(Pattern(7, 1).data(), 7));

    uint8_t four[4] = { 0xAA, 0xAA, 0xAA, 0xAA };
    // The buffer holds bytes 1 to 7. Reading four succeeds and leaves three.
    EXPECT_FALSE(stream.Read(four, 4));
    EXPECT_EQ(four[3], 4);
    EXPECT_EQ(stream.GetRemaining(), 3u);

    uint8_t untouched[4] = { 0xAA, 0xAA, 0xAA, 0xAA };
    // Four more would pass the end, so the read fails, fills nothing and keeps the position at 4.
    EXPECT_TRUE(stream.Read(untouched, 4));
    EXPECT_EQ(untouched[0], 0xAA);
    EXPECT_EQ(stream.GetPosition(), 4u);
    EXPECT_FALSE(stream.Read(untouched, 3));
    EXPECT_EQ(untouched[2], 7);

    // position + count beyond 32 bits must not wrap into the buffer.
    stream.SetPosition(0xFFFFFFF0u);
    uint8_t big[0x20] = {};
    EXPECT_TRUE(stream.Read(big, 0x20));
    EXPECT_EQ(stream.GetPosition(), 0xFFFFFFF0u);
    stream.SetPosition(2);
    // 2 + 0xFFFFFFFF wraps to 1 in 32 bits, which would land inside the 7 bytes.
    EXPECT_TRUE(stream.Read(big, 0xFFFFFFFFu));
    EXPECT_EQ(stream.GetPosition(), 2u);
}

TEST(CBinaryStreamTest, ReadWithoutBufferDoesNothing)
{
    CBinaryStream stream;
    Bytes bytes = { 1, 2 };
    stream.Write(bytes.data(), 2);
    uint8_t target = 0x33;
    // Written chunks cannot be read until GetBuffer flattens them, so this read fails and leaves
    // the target alone.
    EXPECT_TRUE(stream.Read(&target, 1));
    EXPECT_EQ(target, 0x33);
}

TEST(CBinaryStreamTest, SetBufferSharesTheBytesAndDropsWhatWasWritten)
{
    auto stream = StreamOf({ 1, 2, 3 });
    auto memory = std::make_shared<CMemory>(4);
    stream->SetBuffer(memory);
    EXPECT_TRUE(stream->GetChunks().empty());
    EXPECT_EQ(stream->GetPosition(), 0u);
    // The stream reads the same CMemory, so the next Read sees this change.
    memory->GetData()[0] = 0x42;
    uint8_t byte = 0;
    EXPECT_FALSE(stream->Read(&byte, 1));
    EXPECT_EQ(byte, 0x42);

    // Clear drops the buffer as well, so a read afterwards fails.
    stream->Clear();
    EXPECT_TRUE(stream->Read(&byte, 1));
    EXPECT_EQ(stream->GetBuffer(), nullptr);
}

} // namespace
} // namespace vordane
