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
    // Reads from the buffer (shared, not copied). A null or empty buffer is an archive without
    // fields. True when the index is damaged; the archive then holds nothing.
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

    // Appends to the process-wide list of extensions, asked in registration order.
    static void RegisterExtension(const std::shared_ptr<ISerializerExtension>& extension);

private:
    static std::vector<std::shared_ptr<ISerializerExtension>>& Extensions();

    void WriteIndex();
    void WriteByte(uint8_t value);
    void WriteWord(uint32_t value);
    void WriteStringValue(const std::string& text);
    bool ReadByte(uint8_t& value);
    bool ReadWord(uint32_t& value);
    bool ReadStringValue(std::string& text);
    // Moves the read position to the end, so that nothing more is read from damaged data.
    bool Fail();

    template<class E> bool ReadCount(uint32_t& count);
    template<class T> void WriteValue(const T& value);
    template<class T> bool ReadValue(T& value);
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

template<class E>
bool CSerializer::ReadCount(uint32_t& count)
{
    if (ReadWord(count)) {
        return true;
    }
    if (count > m_stream->GetRemaining() / archive_detail::MinimumSize<E>()) {
        return Fail();
    }
    return false;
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
    } else if constexpr (kind == EValueKind::Map) {
        value.clear();
        uint32_t count;
        if (ReadCount<std::pair<typename T::key_type, typename T::mapped_type>>(count)) {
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
        if (ReadCount<Element>(count)) {
            return true;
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
