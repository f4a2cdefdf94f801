/*
 * Checks CMemory's ownership rules: new buffers start zeroed, raw bytes are copied in, negative
 * sizes yield empty buffers, and windows alias another buffer's shared array.
 */
#include "classes/common/archive/CMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vordane {
namespace {

TEST(CMemoryTest, NewBufferIsZeroFilledAndCopyIsIndependent)
{
    CMemory zeros(5);
    EXPECT_EQ(zeros.offset, 0);
    ASSERT_EQ(zeros.size, 5);
    for (int32_t i = 0; i < zeros.size; ++i) {
        EXPECT_EQ(zeros.GetData()[i], 0);
    }

    uint8_t source[3] = { 1, 2, 3 };
    CMemory copy(source, 3);
    source[0] = 9;
    EXPECT_EQ(copy.GetData()[0], 1);
    EXPECT_EQ(copy.GetData()[2], 3);

    // A negative size or count gives an empty buffer rather than a failure.
    EXPECT_EQ(CMemory(-4).size, 0);
    EXPECT_EQ(CMemory(source, -1).size, 0);
}

TEST(CMemoryTest, WindowSharesTheArrayWithoutCopying)
{
    CMemory whole(8);
    // Offset 3 and size 4 cover bytes 3 to 6 of whole, so the window's element 0 is whole's
    // element 3.
    CMemory window(whole.data, 3, 4);
    EXPECT_EQ(window.GetData(), whole.GetData() + 3);
    window.GetData()[0] = 0x5A;
    EXPECT_EQ(whole.GetData()[3], 0x5A);
    // The array outlives the buffer it came from.
    auto shared = std::make_shared<CMemory>(4);
    CMemory view(shared->data, 1, 2);
    shared.reset();
    view.GetData()[1] = 7;
    EXPECT_EQ(view.GetData()[1], 7);
}

} // namespace
} // namespace vordane
