// The archive form of a script position.
#include <gtest/gtest.h>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane::test {

namespace {

// Writes the caret with version 1 into a fresh serializer and returns its buffer.
std::shared_ptr<CMemory> SaveCaret(CVordane::CCaret& caret)
{
    CSerializer archive;
    archive.Write(caret, 1);
    return archive.GetBuffer();
}

// Mirrors SaveCaret and returns true for failure: true when the buffer cannot be opened, otherwise
// whatever Read returns.
bool LoadCaret(const std::shared_ptr<CMemory>& buffer, CVordane::CCaret& caret)
{
    CSerializer archive;
    if (archive.Open(buffer)) {
        return true;
    }
    return archive.Read(caret, 1);
}

} // namespace

TEST(CaretArchive, PositionResumesTheStatusItWasSavedIn)
{
    struct Case {
        const char* what;
        CVordane::STATUS status;
        CVordane::STATUS previous;
        uint32_t waitUntil;
        bool waitText;
        CVordane::STATUS loaded;
        CVordane::STATUS loadedPrevious;
    };
    using V = CVordane;
    // Statuses that cannot be resumed as they were are changed on load. A timed wait and a click
    // wait for text load as STATUS_RUN, with the old status moved into previous. Hide, transition
    // and reserved 10 load as their previous status, and dialog loads as STATUS_RUN. Reserved 11
    // and exit are kept as they were.
    const Case cases[] = {
        {"click wait", V::STATUS_CLICK_WAIT, V::STATUS_RUN, 0, false, V::STATUS_CLICK_WAIT, V::STATUS_RUN},
        {"stop", V::STATUS_STOP, V::STATUS_RUN, 0, false, V::STATUS_STOP, V::STATUS_RUN},
        {"timed wait", V::STATUS_WAIT, V::STATUS_RUN, 5000, false, V::STATUS_RUN, V::STATUS_WAIT},
        {"click wait for text", V::STATUS_CLICK_WAIT, V::STATUS_RUN, 0, true, V::STATUS_RUN, V::STATUS_CLICK_WAIT},
        {"hidden in a click wait", V::STATUS_HIDE, V::STATUS_CLICK_WAIT, 0, false, V::STATUS_CLICK_WAIT,
         V::STATUS_CLICK_WAIT},
        {"transition", V::STATUS_TRANSITION, V::STATUS_STOP, 0, false, V::STATUS_STOP, V::STATUS_STOP},
        {"dialog", V::STATUS_DIALOG, V::STATUS_RUN, 0, false, V::STATUS_RUN, V::STATUS_RUN},
        {"reserved 10", static_cast<V::STATUS>(10), V::STATUS_STOP, 0, false, V::STATUS_STOP, V::STATUS_STOP},
        {"reserved 11", static_cast<V::STATUS>(11), V::STATUS_STOP, 0, false, static_cast<V::STATUS>(11),
         V::STATUS_STOP},
        {"exit", V::STATUS_EXIT, V::STATUS_RUN, 0, false, V::STATUS_EXIT, V::STATUS_RUN},
    };
    for (const Case& c : cases) {
        CVordane::CCaret caret("scene.iet", 17);
        caret.m_status = c.status;
        caret.m_previousStatus = c.previous;
        caret.m_waitUntil = c.waitUntil;
        caret.m_waitText = c.waitText;
        // These fields are set to values other than their defaults so the loaded copy shows they
        // were written; the queued print block checks that the queue comes back with its
        // parameters.
        caret.m_noGlyph = true;
        caret.m_queue.push_back(CScriptBlock("print", "data", "queued", 0));
        const std::shared_ptr<CMemory> buffer = SaveCaret(caret);

        CVordane::CCaret loaded;
        ASSERT_FALSE(LoadCaret(buffer, loaded)) << c.what;
        EXPECT_EQ(c.loaded, loaded.m_status) << c.what;
        EXPECT_EQ(c.loadedPrevious, loaded.m_previousStatus) << c.what;
        EXPECT_EQ("scene.iet", loaded.m_file);
        EXPECT_EQ(17, loaded.m_index);
        EXPECT_EQ(0u, loaded.m_waitUntil) << "the wait-until time is never written";
        EXPECT_TRUE(loaded.m_noGlyph);
        ASSERT_EQ(1u, loaded.m_queue.size());
        EXPECT_EQ("queued", loaded.m_queue.front().GetParams().at("data"));
    }
}

TEST(CaretArchive, DamagedPositionsReadWithoutHarm)
{
    CVordane::CCaret caret("scene.iet", 3);
    caret.m_status = CVordane::STATUS_STOP;
    for (int i = 0; i < 3; ++i) {
        caret.m_queue.push_back(CScriptBlock("tag", "data", "x,y,z", i));
    }
    const std::shared_ptr<CMemory> buffer = SaveCaret(caret);
    const uint8_t* bytes = buffer->GetData();
    // Every prefix shorter than the whole buffer is read; a cut-off read may fail, but it must
    // never yield more than the three blocks that were saved.
    for (int32_t size = 0; size < buffer->size; ++size) {
        CVordane::CCaret loaded;
        LoadCaret(std::make_shared<CMemory>(bytes, size), loaded);
        EXPECT_LE(loaded.m_queue.size(), 3u);
    }
    // Each byte in turn is XORed with 0xA5; the result of loading is ignored, and the read only
    // has to finish.
    for (int32_t at = 0; at < buffer->size; ++at) {
        auto damaged = std::make_shared<CMemory>(bytes, buffer->size);
        damaged->GetData()[at] ^= 0xA5;
        CVordane::CCaret loaded;
        LoadCaret(damaged, loaded);
    }
}

TEST(CaretArchive, StatusChangesKeepThePreviousStatus)
{
    CVordane::CCaret caret;
    // SetStatus moves the current status into previous, so after click wait and then hide,
    // previous holds click wait; RestoreStatus goes back to it and leaves previous unchanged.
    caret.SetStatus(CVordane::STATUS_CLICK_WAIT);
    caret.SetStatus(CVordane::STATUS_HIDE);
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, caret.m_previousStatus);
    caret.RestoreStatus();
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, caret.GetStatus());
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, caret.m_previousStatus);
}

} // namespace vordane::test
