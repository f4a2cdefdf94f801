// What an archive may make the reader build: a container's count above its reader's bound, or
// values that would take far more memory than the archive's bytes, are refused before anything
// is built from them, while honest data of the same size reads whole.
#include "tests/archive/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vordane {
namespace {

using namespace archive_test;

// A record of one value that costs the given memory whatever it holds, counting how many of
// its kind were ever made.
template<std::size_t kSize>
struct CCountedRecord : ISerializable {
    static int made;
    char padding[kSize] = {};
    int32_t value = 0;

    CCountedRecord() { ++made; }
    CCountedRecord(const CCountedRecord& other) : ISerializable(other), value(other.value) { ++made; }
    void Save(CSerializer* archive) override { archive->Write(value, 1); }
    void Load(CSerializer* archive) override { archive->Read(value, 1); }
};
template<std::size_t kSize>
int CCountedRecord<kSize>::made = 0;
typedef CCountedRecord<1> CLightRecord;
typedef CCountedRecord<4096> CHeavyRecord;

// Holds a container in field 1 and, as records may, ignores whether it could be read.
template<class T>
struct CHolder : ISerializable {
    T contents;
    void Save(CSerializer* archive) override { archive->Write(contents, 1); }
    void Load(CSerializer* archive) override { archive->Read(contents, 1); }
};

template<class T>
std::shared_ptr<CMemory> Archive(const T& value)
{
    CSerializer writer;
    writer.Write(value, 1);
    return writer.GetBuffer();
}

TEST(CSerializerBoundsTest, ACountAboveItsReadersBoundIsRefusedBeforeAnyElementIsMade)
{
    const struct {
        uint32_t stored;
        bool refused;
    } cases[] = {
        {0, false}, {999, false}, {1000, false}, {1001, true}, {5000, true},
    };
    for (const auto& c : cases) {
        const std::shared_ptr<CMemory> bytes = Archive(std::vector<CLightRecord>(c.stored));
        CSerializer reader;
        ASSERT_FALSE(reader.Open(bytes));
        std::deque<CLightRecord> read(3);
        CLightRecord::made = 0;
        EXPECT_EQ(reader.Read(read, 1, 1000), c.refused) << c.stored;
        EXPECT_EQ(reader.IsDamaged(), c.refused) << c.stored;
        if (c.refused) {
            EXPECT_TRUE(read.empty()) << c.stored;
            EXPECT_EQ(CLightRecord::made, 0) << c.stored;
        } else {
            EXPECT_EQ(read.size(), c.stored);
        }
        // Without a bound of its reader the same field reads whole.
        CSerializer unbounded;
        ASSERT_FALSE(unbounded.Open(bytes));
        EXPECT_FALSE(unbounded.Read(read, 1)) << c.stored;
        EXPECT_EQ(read.size(), c.stored);
    }
}

// Each row stores about as many bytes; what they would build differs by a hundred times.
TEST(CSerializerBoundsTest, WhatAnArchiveBuildsStaysWithinAMultipleOfItsSize)
{
    const int count = 200000;
    const struct {
        const char* name;
        std::function<std::shared_ptr<CMemory>()> write;
        std::function<bool(CSerializer&)> read;
        bool refused;
    } cases[] = {
        // A heavy record in four bytes: a few thousand pass the floor of a small archive.
        {"empty heavy records", [] { return Archive(std::vector<CHeavyRecord>(5000)); },
         [](CSerializer& a) {
             CHeavyRecord::made = 0;
             std::vector<CHeavyRecord> read;
             const bool failed = a.Read(read, 1);
             EXPECT_EQ(CHeavyRecord::made, 0);
             return failed;
         },
         true},
        // A deque takes its first block when made, in four bytes too.
        {"empty deques", [] { return Archive(std::vector<std::deque<int32_t>>(count)); },
         [](CSerializer& a) {
             std::vector<std::deque<int32_t>> read;
             return a.Read(read, 1);
         },
         true},
        {"map entries of empty deques",
         [] {
             std::map<std::string, std::deque<int32_t>> map;
             for (int i = 0; i < count / 2; ++i) {
                 map[std::to_string(i)];
             }
             return Archive(map);
         },
         [](CSerializer& a) {
             std::map<std::string, std::deque<int32_t>> read;
             return a.Read(read, 1);
         },
         true},
        // Deep inside a record that ignores its failure, the archive itself still tells.
        {"empty deques inside a record",
         [] {
             CHolder<std::vector<std::deque<int32_t>>> holder;
             holder.contents.resize(count);
             return Archive(holder);
         },
         [](CSerializer& a) {
             CHolder<std::vector<std::deque<int32_t>>> read;
             return a.Read(read, 1) || a.IsDamaged();
         },
         true},
        // Honest data of the same size: integers, the read record of a long game, named values.
        {"integers", [] { return Archive(std::vector<int32_t>(count, 7)); },
         [](CSerializer& a) {
             std::vector<int32_t> read;
             const bool failed = a.Read(read, 1);
             EXPECT_EQ(read.size(), static_cast<size_t>(count));
             return failed;
         },
         false},
        {"a set of block indices",
         [] {
             std::set<int32_t> indices;
             for (int i = 0; i < count; ++i) {
                 indices.insert(i);
             }
             return Archive(std::map<std::string, std::set<int32_t>>{{"main.iet", indices}});
         },
         [](CSerializer& a) {
             std::map<std::string, std::set<int32_t>> read;
             const bool failed = a.Read(read, 1);
             EXPECT_EQ(read["main.iet"].size(), static_cast<size_t>(count));
             return failed;
         },
         false},
        {"named values",
         [] {
             std::map<std::string, std::string> map;
             for (int i = 0; i < count / 4; ++i) {
                 map["flag_" + std::to_string(i)] = "value " + std::to_string(i);
             }
             return Archive(map);
         },
         [](CSerializer& a) {
             std::map<std::string, std::string> read;
             const bool failed = a.Read(read, 1);
             EXPECT_EQ(read.size(), static_cast<size_t>(count / 4));
             return failed;
         },
         false},
        {"heavy records holding values",
         [] {
             std::vector<CHeavyRecord> records(500);
             for (CHeavyRecord& record : records) {
                 record.value = 3;
             }
             return Archive(records);
         },
         [](CSerializer& a) {
             std::vector<CHeavyRecord> read;
             const bool failed = a.Read(read, 1);
             EXPECT_EQ(read.size(), 500u);
             return failed;
         },
         false},
    };
    for (const auto& c : cases) {
        const std::shared_ptr<CMemory> bytes = c.write();
        CSerializer reader;
        ASSERT_FALSE(reader.Open(bytes)) << c.name;
        EXPECT_EQ(c.read(reader), c.refused) << c.name;
        EXPECT_EQ(reader.IsDamaged(), c.refused) << c.name;
        // Opened anew, the archive has its whole budget again.
        ASSERT_FALSE(reader.Open(Archive(std::string("fresh"))));
        EXPECT_FALSE(reader.IsDamaged()) << c.name;
        std::string text;
        EXPECT_FALSE(reader.ReadString(text, 1)) << c.name;
        EXPECT_EQ(text, "fresh") << c.name;
    }
}

} // namespace
} // namespace vordane
