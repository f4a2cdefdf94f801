/*
 * Lets CSerializer store a type it does not know, STween, by registering handlers that write and
 * read it as a record of numbered fields, and checks how the process-wide handler list is
 * consulted. The fixture registers, once, a handler that writes and then declines, a null entry,
 * the tween handler and one behind it. The tests show that a declined value leaves no bytes, that
 * the first handler to accept wins, that a value no handler takes becomes an empty record, and
 * that absent or damaged records reach no handler.
 */
#include "tests/archive/ArchiveTestSupport.h"

#include "classes/common/archive/ISerializerExtension.h"

#include <gtest/gtest.h>

#include <map>

namespace vordane {
namespace {

using namespace archive_test;

// A plain value type the archive does not know, stored the way the save data stores its
// character-tween descriptions: nine members under ids 5, 8, 4, 3, 7, 6, 9, 2, 1.
struct STween {
    int32_t param = 0;
    bool entire = false;
    int32_t ease = 31;
    int32_t diff = 0;
    int32_t time = 0;
    int32_t delay = 0;
    bool randomDelay = false;
    int32_t yoyo = 0;
    bool out = false;

    bool operator==(const STween& o) const
    {
        return param == o.param && entire == o.entire && ease == o.ease && diff == o.diff && time == o.time
            && delay == o.delay && randomDelay == o.randomDelay && yoyo == o.yoyo && out == o.out;
    }
};

// Handled by no extension.
struct SUnknown {
    int32_t value = 0;
};

// Writes a field and then declines everything: what it wrote must not reach the record.
class CDecliningExtension : public ISerializerExtension {
public:
    bool Save(CSerializer* archive, const std::any&) override
    {
        // Since this handler is asked before the others, the field it writes here must be dropped
        // whenever it returns false.
        archive->Write(int32_t(0x0BADF00D), 77);
        return false;
    }
    bool Load(CSerializer*, const std::any&) override { return false; }
};

class CTweenExtension : public ISerializerExtension {
public:
    bool Save(CSerializer* archive, const std::any& value) override
    {
        // The archive hands the handler a pointer inside the std::any; for any other held type the
        // cast gives null and the value is declined.
        auto tween = std::any_cast<STween*>(&value);
        if (tween == nullptr) {
            return false;
        }
        const STween& t = **tween;
        // Fields are found by id, not position, so Load can use the same arbitrary id order, and
        // any field absent on reading keeps its current value.
        archive->Write(t.param, 5);
        archive->Write(t.entire, 8);
        archive->Write(t.ease, 4);
        archive->Write(t.diff, 3);
        archive->Write(t.time, 7);
        archive->Write(t.delay, 6);
        archive->Write(t.randomDelay, 9);
        archive->Write(t.yoyo, 2);
        archive->Write(t.out, 1);
        return true;
    }
    bool Load(CSerializer* archive, const std::any& value) override
    {
        auto tween = std::any_cast<STween*>(&value);
        if (tween == nullptr) {
            return false;
        }
        STween& t = **tween;
        archive->Read(t.param, 5);
        archive->Read(t.entire, 8);
        archive->Read(t.ease, 4);
        archive->Read(t.diff, 3);
        archive->Read(t.time, 7);
        archive->Read(t.delay, 6);
        archive->Read(t.randomDelay, 9);
        archive->Read(t.yoyo, 2);
        archive->Read(t.out, 1);
        return true;
    }
};

// Accepts tweens as well, but is registered after the tween extension and so is never asked.
class CShadowedExtension : public ISerializerExtension {
public:
    bool Save(CSerializer* archive, const std::any& value) override
    {
        archive->Write(true, 1);
        return std::any_cast<STween*>(&value) != nullptr;
    }
    bool Load(CSerializer*, const std::any& value) override { return std::any_cast<STween*>(&value) != nullptr; }
};

// The extension list is process-wide and never emptied: register once for the whole program.
class CSerializerExtensionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The guard stops a second suite setup in the same process from adding the handlers twice;
        // the null entry checks that an empty slot does not stop later handlers from being asked.
        static bool registered = false;
        if (!registered) {
            registered = true;
            CSerializer::RegisterExtension(std::make_shared<CDecliningExtension>());
            CSerializer::RegisterExtension(nullptr);
            CSerializer::RegisterExtension(std::make_shared<CTweenExtension>());
            CSerializer::RegisterExtension(std::make_shared<CShadowedExtension>());
        }
    }

    static STween Sample(int32_t seed)
    {
        // For a nonzero seed every member differs from STween's defaults, so a field left unread
        // shows up in a comparison.
        STween t;
        t.param = seed;
        t.entire = true;
        t.ease = 30;
        t.diff = -seed;
        t.time = 500;
        t.delay = 20;
        t.randomDelay = true;
        t.yoyo = -1;
        t.out = true;
        return t;
    }
};

TEST_F(CSerializerExtensionTest, ListOfTweensIsCountedAnonymousRecords)
{
    std::vector<STween> tweens = { Sample(1), Sample(2) };
    CSerializer writer;
    writer.Write(tweens, 13);
    Bytes bytes = ToBytes(writer.GetBuffer());
    // Index of one entry, count 2, then per element: length, 9-entry index, 6 words and 3 bytes.
    const uint32_t recordLength = 4 + 9 * 8 + 6 * 4 + 3;
    // Each record is 4 for the inner count, 9 entries of 8, six int32 members and three one-byte
    // bools, 103 bytes in all; with the 12-byte index and the count, the archive totals 230.
    ASSERT_EQ(bytes.size(), 12u + 4u + 2 * (4 + recordLength));
    Bytes head;
    AppendWord(head, 1);
    AppendWord(head, 13);
    AppendWord(head, 12);
    AppendWord(head, 2);
    AppendWord(head, recordLength);
    AppendWord(head, 9);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 24), head);

    CSerializer reader;
    ASSERT_FALSE(reader.Open(ToMemory(bytes)));
    // The single default element must be replaced, not appended to, for the comparison to hold.
    std::vector<STween> loaded = { STween() };
    EXPECT_FALSE(reader.Read(loaded, 13));
    EXPECT_EQ(loaded, tweens);
}

TEST_F(CSerializerExtensionTest, TweensInsideRecordsAndMaps)
{
    // Tweens sit both in a map of vectors and in a plain field, so the handlers are reached from
    // inside a record at more than one depth.
    struct CPage : ISerializable {
        std::map<std::string, std::vector<STween>> lists;
        STween single;
        void Save(CSerializer* a) override
        {
            a->Write(lists, 56);
            a->Write(single, 2);
        }
        void Load(CSerializer* a) override
        {
            a->Read(lists, 56);
            a->Read(single, 2);
        }
    };
    CPage page;
    page.lists = { { "message0", { Sample(3) } }, { "message1", {} } };
    page.single = Sample(4);
    CSerializer writer;
    writer.Write(page, 1);
    CSerializer reader;
    ASSERT_FALSE(reader.Open(writer.GetBuffer()));
    CPage loaded;
    EXPECT_FALSE(reader.Read(loaded, 1));
    EXPECT_EQ(loaded.lists, page.lists);
    EXPECT_EQ(loaded.single, page.single);
}

TEST_F(CSerializerExtensionTest, ValueNoExtensionAcceptsIsAnEmptyRecordAndReadsAsNothing)
{
    CSerializer writer;
    writer.Write(SUnknown{ 5 });
    writer.Write(std::vector<SUnknown>(2));
    Bytes bytes = ToBytes(writer.GetBuffer());
    // Index count 0, the single value as a zero length, then the list's count 2 and two zero
    // lengths.
    EXPECT_EQ(bytes, (Bytes{ 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));

    CSerializer reader;
    ASSERT_FALSE(reader.Open(ToMemory(bytes)));
    SUnknown single{ 9 };
    std::vector<SUnknown> list(3);
    // No handler accepts SUnknown on loading, so the read fails, single keeps 9 and the list is
    // cleared.
    EXPECT_TRUE(reader.Read(single));
    EXPECT_EQ(single.value, 9);
    EXPECT_TRUE(reader.Read(list));
    EXPECT_TRUE(list.empty());
}

TEST_F(CSerializerExtensionTest, AbsentAndDamagedRecordsReachNoExtension)
{
    Bytes bytes;
    AppendWord(bytes, 1);
    AppendWord(bytes, 4);
    AppendWord(bytes, 12);
    AppendWord(bytes, 0x100);
    CSerializer reader;
    ASSERT_FALSE(reader.Open(ToMemory(bytes)));
    STween tween = Sample(8);
    // Field 3 is absent and field 4's record claims 0x100 bytes with none after its length, so
    // both reads fail and the tween keeps all its values.
    EXPECT_TRUE(reader.Read(tween, 3));
    EXPECT_TRUE(reader.Read(tween, 4));
    EXPECT_EQ(tween, Sample(8));
}

} // namespace
} // namespace vordane
