#pragma once

#include "classes/common/archive/CBinaryStream.h"
#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/ISerializable.h"
#include "classes/common/archive/ISerializerExtension.h"

#include <any>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vordane {

namespace archive_detail {

// How a C++ type is stored. Only types of a fixed width are accepted: long, double and the
// like are refused at compile time so that stored data never depends on the host's widths.
enum class EValueKind {
    Byte,          // bool (0 or 1), char, signed char, unsigned char
    Word,          // 32-bit integers, 4-byte enumerations, float: 4 bytes little-endian
    String,        // u32 length, then the bytes
    Pair,          // first, then second
    Sequence,      // vector, deque: u32 count, then the elements
    Set,           // ordered set: u32 count, then the elements
    Map,           // map, unordered_map: u32 count, then key and value per entry
    Record,        // an ISerializable: u32 length, then a complete archive of its own
    RecordPointer, // raw, shared or unique pointer to an ISerializable: stored as the record
    Extension,     // any other class: a record written by the registered extensions
    Unsupported
};

template<class T> struct IsPair : std::false_type {};
template<class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};
template<class T> struct IsSequence : std::false_type {};
template<class T, class A> struct IsSequence<std::vector<T, A>> : std::true_type {};
template<class T, class A> struct IsSequence<std::deque<T, A>> : std::true_type {};
template<class T> struct IsSet : std::false_type {};
template<class T, class C, class A> struct IsSet<std::set<T, C, A>> : std::true_type {};
template<class T> struct IsMap : std::false_type {};
template<class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template<class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template<class T> struct PointeeOf { using type = void; };
template<class T> struct PointeeOf<T*> { using type = T; };
template<class T> struct PointeeOf<std::shared_ptr<T>> { using type = T; };
template<class T> struct PointeeOf<std::unique_ptr<T>> { using type = T; };

template<class T> struct IsSharedPointer : std::false_type {};
template<class T> struct IsSharedPointer<std::shared_ptr<T>> : std::true_type {};

template<class T>
constexpr EValueKind KindOf()
{
    using Pointee = typename PointeeOf<T>::type;
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char> || std::is_same_v<T, signed char>
                  || std::is_same_v<T, unsigned char>) {
        return EValueKind::Byte;
    } else if constexpr ((std::is_integral_v<T> || std::is_enum_v<T> || std::is_same_v<T, float>)
                         && sizeof(T) == 4) {
        return EValueKind::Word;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return EValueKind::String;
    } else if constexpr (IsPair<T>::value) {
        return EValueKind::Pair;
    } else if constexpr (IsSequence<T>::value) {
        return EValueKind::Sequence;
    } else if constexpr (IsSet<T>::value) {
        return EValueKind::Set;
    } else if constexpr (IsMap<T>::value) {
        return EValueKind::Map;
    } else if constexpr (std::is_base_of_v<ISerializable, T>) {
        return EValueKind::Record;
    } else if constexpr (!std::is_void_v<Pointee>) {
        return std::is_base_of_v<ISerializable, Pointee> ? EValueKind::RecordPointer : EValueKind::Unsupported;
    } else if constexpr (std::is_class_v<T>) {
        return EValueKind::Extension;
    } else {
        return EValueKind::Unsupported;
    }
}

template<class T>
constexpr bool IsRecordKind()
{
    constexpr EValueKind kind = KindOf<T>();
    return kind == EValueKind::Record || kind == EValueKind::RecordPointer || kind == EValueKind::Extension;
}

// The fewest bytes one value of the kind can occupy; a stored count is checked against the
// bytes that remain with it, so damaged data cannot make the reader loop or allocate without end.
template<class T>
constexpr uint32_t MinimumSize()
{
    constexpr EValueKind kind = KindOf<T>();
    if constexpr (kind == EValueKind::Byte) {
        return 1;
    } else if constexpr (kind == EValueKind::Pair) {
        return MinimumSize<std::remove_const_t<typename T::first_type>>() + MinimumSize<typename T::second_type>();
    } else {
        return 4;
    }
}

// What reading a value makes the process hold, as the standard library here lays it out: the
// reader charges it against the archive's budget before it builds the value, so that a few stored
// bytes cannot stand for far more memory. Heap that a record's constructor takes for itself is not
// seen here; the readers of such records bound their counts.
// A node of a set or map: its links and the allocator's header.
constexpr uint64_t kNodeOverhead = 48;
// A deque takes its map and a 512-byte block as soon as it is made.
constexpr uint64_t kDequeHeap = 640;

template<class T>
struct IsDeque : std::false_type {
};
template<class T, class A>
struct IsDeque<std::deque<T, A>> : std::true_type {
};

template<class T>
constexpr uint64_t Footprint()
{
    constexpr EValueKind kind = KindOf<T>();
    if constexpr (kind == EValueKind::Pair) {
        return Footprint<std::remove_const_t<typename T::first_type>>() + Footprint<typename T::second_type>();
    } else if constexpr (kind == EValueKind::RecordPointer) {
        return sizeof(T) + sizeof(typename PointeeOf<T>::type);
    } else if constexpr (IsDeque<T>::value) {
        return sizeof(T) + kDequeHeap;
    } else {
        return sizeof(T);
    }
}

// An element as a container stores it: a map's key without const.
template<class T, class = void>
struct StoredElement {
    using type = typename T::value_type;
};
template<class T>
struct StoredElement<T, std::void_t<typename T::mapped_type>> {
    using type = std::pair<typename T::key_type, typename T::mapped_type>;
};

// One element of a container, its node included for sets and maps.
template<class T>
constexpr uint64_t ElementFootprint()
{
    constexpr EValueKind kind = KindOf<T>();
    if constexpr (kind == EValueKind::Map) {
        return Footprint<typename T::key_type>() + Footprint<typename T::mapped_type>() + kNodeOverhead;
    } else if constexpr (kind == EValueKind::Set) {
        return Footprint<typename T::value_type>() + kNodeOverhead;
    } else {
        return Footprint<typename T::value_type>();
    }
}

} // namespace archive_detail

// The binary archive of numbered fields in which every saved object and the pack indexes are
// stored. A finished indexed archive is: u32 count c, c pairs (i32 field id, i32 offset from the
// archive's start), then the fields' data in the order written. Values written with id 0 are
// anonymous and get no index entry. Records (ISerializable objects) are nested archives
// stored as u32 length + bytes, so each class numbers its fields independently.
//
// Reading: a field the index lacks leaves the target alone (Read returns true). Damaged data
// (a value running past the end, a count, length or offset beyond the bytes that remain) is
// refused with true as well: scalars and records keep their value, strings and containers are
// left empty or with the elements read before the damage, and later anonymous reads of the same
// archive find no more data.
//
// An archive opened with Open may build no more than kBuildFactor times its size (plus
// kBuildFloor) of strings, containers and indexes, it and its records together; a read that would
// build more is refused before it allocates, and so is every read after it, as is a container
// whose count passes the bound its reader gives. Damage met anywhere, in the archive or in a
// record read from it, marks the archive (IsDamaged): a record's Load cannot pass its failures
// on, so the reader of a whole file asks the archive.
class CSerializer {
public:
    CSerializer();
    // A non-indexed archive ignores field ids and has no index (the archive's own index is
    // written through one).
    explicit CSerializer(bool indexed);
    ~CSerializer();

    CSerializer(const CSerializer&) = delete;
    CSerializer& operator=(const CSerializer&) = delete;

    // Finishes the archive (index in front of the data) and returns it in one buffer; null
    // when nothing was written. Call after the last write.
    std::shared_ptr<CMemory> GetBuffer();
    // What an archive opened with Open may build: kBuildFactor times its size, plus kBuildFloor
    // for the small ones. Stored values take up to a dozen times their bytes in memory (a set of
    // integers, a record holding a few strings), so honest data stays well inside it.
    static constexpr uint64_t kBuildFactor = 16;
    static constexpr uint64_t kBuildFloor = 4 * 1024 * 1024;

    // Reads from the buffer (shared, not copied), with the budget of its size. A null or empty
    // buffer is an archive without fields. True when the index is damaged; the archive then
    // holds nothing.
    bool Open(const std::shared_ptr<CMemory>& buffer);
    // Empties the stream and the index, for writing or opening anew.
    void Reset();

    // Records the field's offset in the index (non-zero id, indexed archive); with nested, makes
    // the child archive ready for a record.
    void BeginField(int32_t id, bool nested);
    // Puts the child's index in front of its data and moves it, behind its length, into this
    // archive.
    void EndNestedField();
    // True when the field is absent (or its record damaged). Otherwise positions the reader on
    // the field; with nested, opens the record it holds as the child archive.
    bool BeginReadField(int32_t id, bool nested);

    void WriteString(const std::string& text, int32_t id = 0);
    // True when absent or damaged.
    bool ReadString(std::string& text, int32_t id = 0);

    template<class T>
    void Write(const T& value, int32_t id = 0);
    // True when the field is absent or its data damaged, or when no extension read the value.
    template<class T>
    bool Read(T& value, int32_t id = 0);
    // Reads a container only when it holds at most maxCount elements: a stored count above it
    // is damage, refused before any element is built.
    template<class T>
    bool Read(T& value, int32_t id, uint32_t maxCount);
    // The count of the container of type T a field holds, none of its elements read, for a reader
    // that refuses a longer one for a reason of its own before it reads it: TRUE when the field is
    // absent or damaged, or when the bytes left cannot hold that many.
    template<class T>
    bool ReadCountOf(int32_t id, uint32_t& count);

    // Whether a read of this archive, or of a record read from it, met damaged data or was
    // refused for its bounds (what the archive may build, a count over a reader's bound). Kept
    // until the archive is opened anew.
    bool IsDamaged() const;

    // The name of the file the archive is read from ("" when none is given), for what the
    // records read from it tell about their origin; the records' readers share it.
    void SetSourceName(const std::string& name) { m_ownSourceName = name; }
    const std::string& GetSourceName() const { return *m_sourceName; }
    // Whether the file is a stranger's (a slot whose seal did not hold): only then do the blocks read
    // from it carry the mark of a save file's blocks (CScriptBlock::MARK_FROM_SAVE_FILE). Shared with
    // the records' readers, like the name.
    void SetFromStranger(bool fromStranger) { m_ownFromStranger = fromStranger; }
    bool IsFromStranger() const { return *m_fromStranger; }

    // Appends to the process-wide list of extensions, asked in registration order.
    static void RegisterExtension(const std::shared_ptr<ISerializerExtension>& extension);

private:
    // What reading may still build, shared by an opened archive and the records read from it.
    struct CBudget {
        uint64_t remaining = UINT64_MAX;
        // Spent: nothing more is built from the archive.
        bool spent = false;
        bool damaged = false;
    };

    static std::vector<std::shared_ptr<ISerializerExtension>>& Extensions();

    // Open without touching the budget: a record read from an archive spends the archive's.
    bool OpenIndex(const std::shared_ptr<CMemory>& buffer);
    // A damaged index: nothing of it is kept, and the archive is marked.
    bool RefuseIndex();
    // Takes bytes from the budget. TRUE, and the archive read no further, when they are not there.
    bool Charge(uint64_t bytes);
    // Returns what the index took, once it is let go.
    void ReleaseIndex();

    void WriteIndex();
    void WriteByte(uint8_t value);
    void WriteWord(uint32_t value);
    void WriteStringValue(const std::string& text);
    bool ReadByte(uint8_t& value);
    bool ReadWord(uint32_t& value);
    bool ReadStringValue(std::string& text);
    // Moves the read position to the end, so that nothing more is read from damaged data, and
    // marks the archive damaged.
    bool Fail();

    // A container's count, checked against the bytes that remain, the bound and the budget.
    template<class T>
    bool ReadCount(uint32_t& count, uint32_t maxCount);
    template<class T> void WriteValue(const T& value);
    template<class T> bool ReadValue(T& value);
    template<class T>
    bool ReadElements(T& value, uint32_t maxCount);
    template<class T> void SaveRecord(const T& value);
    template<class T> bool LoadRecord(T& value);
    template<class T> static uint32_t ToWord(T value);
    template<class T> static T FromWord(uint32_t word);

    std::shared_ptr<CBinaryStream> m_stream;
    bool m_indexed;
    bool m_finished;
    // Serves one nested record at a time; a record inside a record uses the child's own child.
    std::unique_ptr<CSerializer> m_child;
    // Field id to offset: the stream position while writing, the buffer offset after Open.
    std::unordered_map<int32_t, int32_t> m_index;
    // What the index was charged, given back when it is cleared.
    uint64_t m_indexCharge;
    // The budget of this archive when it was opened with Open; a record's reader uses its
    // archive's (never outlived: the archive owns its child).
    CBudget m_ownBudget;
    CBudget* m_budget;
    // The same for the name: a record's reader uses its archive's.
    std::string m_ownSourceName;
    const std::string* m_sourceName;
    bool m_ownFromStranger = false;
    const bool* m_fromStranger = &m_ownFromStranger;
};

template<class T>
void CSerializer::Write(const T& value, int32_t id)
{
    static_assert(archive_detail::KindOf<T>() != archive_detail::EValueKind::Unsupported,
                  "the archive stores bool, char, 32-bit integers and enumerations, float, std::string, "
                  "pairs, vectors, deques, sets, maps, records and extension types only");
    if constexpr (archive_detail::IsRecordKind<T>()) {
        BeginField(id, true);
        SaveRecord(value);
        EndNestedField();
    } else {
        BeginField(id, false);
        WriteValue(value);
    }
}

template<class T>
bool CSerializer::Read(T& value, int32_t id)
{
    static_assert(archive_detail::KindOf<T>() != archive_detail::EValueKind::Unsupported,
                  "the archive stores bool, char, 32-bit integers and enumerations, float, std::string, "
                  "pairs, vectors, deques, sets, maps, records and extension types only");
    if constexpr (archive_detail::IsRecordKind<T>()) {
        if (BeginReadField(id, true)) {
            return true;
        }
        return LoadRecord(value);
    } else {
        if (BeginReadField(id, false)) {
            return true;
        }
        return ReadValue(value);
    }
}

template<class T>
bool CSerializer::Read(T& value, int32_t id, uint32_t maxCount)
{
    constexpr archive_detail::EValueKind kind = archive_detail::KindOf<T>();
    static_assert(kind == archive_detail::EValueKind::Sequence || kind == archive_detail::EValueKind::Set ||
                      kind == archive_detail::EValueKind::Map,
                  "a bound on the count is for containers");
    if (BeginReadField(id, false)) {
        return true;
    }
    return ReadElements(value, maxCount);
}

template<class T>
bool CSerializer::ReadCountOf(int32_t id, uint32_t& count)
{
    using Element = typename archive_detail::StoredElement<T>::type;
    if (BeginReadField(id, false) || ReadWord(count)) {
        return true;
    }
    return count > m_stream->GetRemaining() / archive_detail::MinimumSize<Element>();
}

template<class T>
uint32_t CSerializer::ToWord(T value)
{
    if constexpr (std::is_same_v<T, float>) {
        uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        return word;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<uint32_t>(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return static_cast<uint32_t>(value);
    }
}

template<class T>
T CSerializer::FromWord(uint32_t word)
{
    if constexpr (std::is_same_v<T, float>) {
        T value;
        std::memcpy(&value, &word, sizeof value);
        return value;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(static_cast<std::underlying_type_t<T>>(word));
    } else {
        return static_cast<T>(word);
    }
}

template<class T>
void CSerializer::WriteValue(const T& value)
{
    using archive_detail::EValueKind;
    constexpr EValueKind kind = archive_detail::KindOf<T>();
    if constexpr (kind == EValueKind::Byte) {
        if constexpr (std::is_same_v<T, bool>) {
            WriteByte(value ? 1 : 0);
        } else {
            WriteByte(static_cast<uint8_t>(value));
        }
    } else if constexpr (kind == EValueKind::Word) {
        WriteWord(ToWord(value));
    } else if constexpr (kind == EValueKind::String) {
        WriteStringValue(value);
    } else if constexpr (kind == EValueKind::Pair) {
        Write(value.first, 0);
        Write(value.second, 0);
    } else {
        WriteWord(static_cast<uint32_t>(value.size()));
        for (const auto& element : value) {
            Write(element, 0);
        }
    }
}

template<class T>
bool CSerializer::ReadCount(uint32_t& count, uint32_t maxCount)
{
    using Element = typename archive_detail::StoredElement<T>::type;
    if (ReadWord(count)) {
        return true;
    }
    if (count > m_stream->GetRemaining() / archive_detail::MinimumSize<Element>()) {
        return Fail();
    }
    if (count > maxCount) {
        return Fail();
    }
    return Charge(static_cast<uint64_t>(count) * archive_detail::ElementFootprint<T>());
}

template<class T>
bool CSerializer::ReadValue(T& value)
{
    using archive_detail::EValueKind;
    constexpr EValueKind kind = archive_detail::KindOf<T>();
    if constexpr (kind == EValueKind::Byte) {
        uint8_t byte;
        if (ReadByte(byte)) {
            return true;
        }
        if constexpr (std::is_same_v<T, bool>) {
            value = byte != 0;
        } else {
            value = static_cast<T>(byte);
        }
        return false;
    } else if constexpr (kind == EValueKind::Word) {
        uint32_t word;
        if (ReadWord(word)) {
            return true;
        }
        value = FromWord<T>(word);
        return false;
    } else if constexpr (kind == EValueKind::String) {
        return ReadStringValue(value);
    } else if constexpr (kind == EValueKind::Pair) {
        // Read whole or not at all.
        T pair{};
        if (Read(pair.first, 0) || Read(pair.second, 0)) {
            return true;
        }
        value = std::move(pair);
        return false;
    } else {
        return ReadElements(value, UINT32_MAX);
    }
}

template<class T>
bool CSerializer::ReadElements(T& value, uint32_t maxCount)
{
    using archive_detail::EValueKind;
    constexpr EValueKind kind = archive_detail::KindOf<T>();
    if constexpr (kind == EValueKind::Map) {
        value.clear();
        uint32_t count;
        if (ReadCount<T>(count, maxCount)) {
            return true;
        }
        for (uint32_t i = 0; i < count; ++i) {
            typename T::key_type key{};
            typename T::mapped_type mapped{};
            if (Read(key, 0) || Read(mapped, 0)) {
                return Fail();
            }
            value.emplace(std::move(key), std::move(mapped));
        }
        return false;
    } else {
        using Element = typename T::value_type;
        value.clear();
        uint32_t count;
        if (ReadCount<T>(count, maxCount)) {
            return true;
        }
        // The count is checked and charged: growing by doubling would hold up to three times it.
        if constexpr (kind == EValueKind::Sequence && !archive_detail::IsDeque<T>::value) {
            value.reserve(count);
        }
        for (uint32_t i = 0; i < count; ++i) {
            Element element{};
            if (Read(element, 0)) {
                return Fail();
            }
            if constexpr (kind == EValueKind::Set) {
                value.insert(std::move(element));
            } else {
                value.push_back(std::move(element));
            }
        }
        return false;
    }
}

template<class T>
void CSerializer::SaveRecord(const T& value)
{
    using archive_detail::EValueKind;
    constexpr EValueKind kind = archive_detail::KindOf<T>();
    if constexpr (kind == EValueKind::Record) {
        const_cast<T&>(value).Save(m_child.get());
    } else if constexpr (kind == EValueKind::RecordPointer) {
        using Pointee = std::remove_const_t<typename archive_detail::PointeeOf<T>::type>;
        // A null pointer is stored as an empty record rather than dereferenced.
        Pointee* object;
        if constexpr (std::is_pointer_v<T>) {
            object = const_cast<Pointee*>(value);
        } else {
            object = const_cast<Pointee*>(value.get());
        }
        if (object != nullptr) {
            object->Save(m_child.get());
        }
    } else {
        std::any held(const_cast<T*>(&value));
        for (const auto& extension : Extensions()) {
            if (extension->Save(m_child.get(), held)) {
                return;
            }
            // Whatever a declining extension left behind must not end up in the record.
            m_child->Reset();
        }
    }
}

template<class T>
bool CSerializer::LoadRecord(T& value)
{
    using archive_detail::EValueKind;
    constexpr EValueKind kind = archive_detail::KindOf<T>();
    if constexpr (kind == EValueKind::Record) {
        value.Load(m_child.get());
        return false;
    } else if constexpr (kind == EValueKind::RecordPointer) {
        using Pointee = std::remove_const_t<typename archive_detail::PointeeOf<T>::type>;
        if constexpr (std::is_pointer_v<T>) {
            std::unique_ptr<Pointee> object(new Pointee());
            object->Load(m_child.get());
            value = object.release();
        } else if constexpr (archive_detail::IsSharedPointer<T>::value) {
            auto object = std::make_shared<Pointee>();
            object->Load(m_child.get());
            value = std::move(object);
        } else {
            auto object = std::make_unique<Pointee>();
            object->Load(m_child.get());
            value = std::move(object);
        }
        return false;
    } else {
        std::any held(&value);
        for (const auto& extension : Extensions()) {
            if (extension->Load(m_child.get(), held)) {
                return false;
            }
        }
        return true;
    }
}

} // namespace vordane
