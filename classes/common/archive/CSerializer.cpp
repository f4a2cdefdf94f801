#include "classes/common/archive/CSerializer.h"

namespace vordane {

namespace {

// Records hold few fields: a small table to start with.
const size_t kIndexBuckets = 11;
// A nested record up to this size is copied into its archive; a larger one hands over its chunks.
const uint32_t kCopiedRecordSize = 64 * 1024;

} // namespace

CSerializer::CSerializer()
    : CSerializer(true)
{
}

CSerializer::CSerializer(bool indexed)
    : m_stream(std::make_shared<CBinaryStream>()),
      m_indexed(indexed),
      m_finished(false),
      m_index(kIndexBuckets),
      m_indexCharge(0),
      m_budget(&m_ownBudget),
      m_sourceName(&m_ownSourceName)
{
}

CSerializer::~CSerializer() = default;

std::shared_ptr<CMemory> CSerializer::GetBuffer()
{
    // The index offsets are shifted in place when the index is written, so it is written once.
    if (!m_finished) {
        WriteIndex();
        m_finished = true;
    }
    return m_stream->GetBuffer();
}

bool CSerializer::Open(const std::shared_ptr<CMemory>& buffer)
{
    ReleaseIndex();
    // A record reader left from an earlier reading would give its index back to this budget.
    m_child.reset();
    const uint64_t size = buffer && buffer->size > 0 ? static_cast<uint64_t>(buffer->size) : 0;
    m_ownBudget = CBudget();
    m_ownBudget.remaining = kBuildFactor * size + kBuildFloor;
    m_budget = &m_ownBudget;
    m_sourceName = &m_ownSourceName;
    m_fromStranger = &m_ownFromStranger;
    return OpenIndex(buffer);
}

bool CSerializer::IsDamaged() const
{
    return m_budget->damaged;
}

bool CSerializer::OpenIndex(const std::shared_ptr<CMemory>& buffer)
{
    Reset();
    if (!buffer || buffer->size <= 0) {
        return false;
    }
    if (buffer->GetData() == nullptr) {
        return RefuseIndex();
    }
    m_stream->SetBuffer(buffer);
    if (!m_indexed) {
        return false;
    }
    const uint32_t size = static_cast<uint32_t>(buffer->size);
    uint32_t count;
    if (ReadWord(count) || count > (size - 4) / 8) {
        return RefuseIndex();
    }
    if (Charge(static_cast<uint64_t>(count) * (8 + archive_detail::kNodeOverhead))) {
        return RefuseIndex();
    }
    m_indexCharge = static_cast<uint64_t>(count) * (8 + archive_detail::kNodeOverhead);
    const uint32_t dataStart = 4 + 8 * count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id;
        uint32_t offset;
        ReadWord(id);
        ReadWord(offset);
        // A field starts inside the data area; anything else is damage, not a field.
        if (offset < dataStart || offset >= size) {
            return RefuseIndex();
        }
        if (id != 0) {
            // A duplicated id keeps its first offset.
            m_index.emplace(static_cast<int32_t>(id), static_cast<int32_t>(offset));
        }
    }
    return false;
}

bool CSerializer::RefuseIndex()
{
    Reset();
    m_budget->damaged = true;
    return true;
}

void CSerializer::Reset()
{
    ReleaseIndex();
    m_stream->Clear();
    m_index.clear();
    m_finished = false;
}

void CSerializer::BeginField(int32_t id, bool nested)
{
    if (m_indexed && id != 0) {
        m_index[id] = static_cast<int32_t>(m_stream->GetPosition());
    }
    if (nested) {
        if (m_child) {
            m_child->Reset();
        } else {
            m_child = std::make_unique<CSerializer>();
        }
    }
}

void CSerializer::EndNestedField()
{
    if (!m_child) {
        return;
    }
    m_child->WriteIndex();
    const uint32_t length = m_child->m_stream->GetPosition();
    WriteWord(length);
    // Moved, every small record would keep chunks of its own, each with its spare room: a list of
    // many small records (the blocks of a long queue) would take a hundred times its size.
    const std::shared_ptr<CMemory> bytes = length <= kCopiedRecordSize ? m_child->m_stream->GetBuffer() : nullptr;
    if (bytes) {
        m_stream->Write(bytes->GetData(), length);
    } else {
        m_stream->Append(m_child->m_stream, false);
    }
    m_child->Reset();
}

bool CSerializer::BeginReadField(int32_t id, bool nested)
{
    if (m_indexed && id != 0) {
        auto found = m_index.find(id);
        if (found == m_index.end()) {
            return true;
        }
        m_stream->SetPosition(static_cast<uint32_t>(found->second));
    }
    if (!nested) {
        return false;
    }
    uint32_t length;
    if (ReadWord(length)) {
        return true;
    }
    // The record is read where it stands: a copy would cost its bytes again at every level.
    const std::shared_ptr<CMemory> record = m_stream->ReadShared(length);
    if (!record) {
        return Fail();
    }
    if (!m_child) {
        m_child = std::make_unique<CSerializer>();
    }
    m_child->m_budget = m_budget;
    m_child->m_sourceName = m_sourceName;
    m_child->m_fromStranger = m_fromStranger;
    return m_child->OpenIndex(record);
}

void CSerializer::WriteString(const std::string& text, int32_t id)
{
    Write(text, id);
}

bool CSerializer::ReadString(std::string& text, int32_t id)
{
    return Read(text, id);
}

void CSerializer::RegisterExtension(const std::shared_ptr<ISerializerExtension>& extension)
{
    if (extension) {
        Extensions().push_back(extension);
    }
}

std::vector<std::shared_ptr<ISerializerExtension>>& CSerializer::Extensions()
{
    static std::vector<std::shared_ptr<ISerializerExtension>> extensions;
    return extensions;
}

void CSerializer::WriteIndex()
{
    // An archive without any data stays empty: no index at all.
    if (!m_indexed || m_stream->GetPosition() == 0) {
        return;
    }
    const uint32_t count = static_cast<uint32_t>(m_index.size());
    const uint32_t indexSize = 4 + 8 * count;
    CSerializer index(false);
    index.WriteWord(count);
    for (auto& entry : m_index) {
        entry.second = static_cast<int32_t>(static_cast<uint32_t>(entry.second) + indexSize);
        index.WriteWord(static_cast<uint32_t>(entry.first));
        index.WriteWord(static_cast<uint32_t>(entry.second));
    }
    m_stream->Append(index.m_stream, true);
}

void CSerializer::WriteByte(uint8_t value)
{
    m_stream->Write(&value, 1);
}

void CSerializer::WriteWord(uint32_t value)
{
    // Little-endian whatever the host, byte by byte.
    const uint8_t bytes[4] = {
        static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)
    };
    m_stream->Write(bytes, 4);
}

void CSerializer::WriteStringValue(const std::string& text)
{
    WriteWord(static_cast<uint32_t>(text.size()));
    m_stream->Write(text.data(), static_cast<uint32_t>(text.size()));
}

bool CSerializer::ReadByte(uint8_t& value)
{
    if (m_stream->Read(&value, 1)) {
        return Fail();
    }
    return false;
}

bool CSerializer::ReadWord(uint32_t& value)
{
    uint8_t bytes[4];
    if (m_stream->Read(bytes, 4)) {
        return Fail();
    }
    value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return false;
}

bool CSerializer::ReadStringValue(std::string& text)
{
    uint32_t length;
    if (ReadWord(length)) {
        text.clear();
        return true;
    }
    // Checked before anything is allocated: a damaged length must not size the string.
    if (length > m_stream->GetRemaining() || Charge(length)) {
        text.clear();
        return Fail();
    }
    text.resize(length);
    if (length > 0) {
        m_stream->Read(&text[0], length);
    }
    return false;
}

bool CSerializer::Charge(uint64_t bytes)
{
    if (m_budget->spent || bytes > m_budget->remaining) {
        m_budget->spent = true;
        return Fail();
    }
    m_budget->remaining -= bytes;
    return false;
}

void CSerializer::ReleaseIndex()
{
    m_budget->remaining += m_indexCharge;
    m_indexCharge = 0;
}

bool CSerializer::Fail()
{
    m_budget->damaged = true;
    m_stream->SetPosition(m_stream->GetPosition() + m_stream->GetRemaining());
    return true;
}

} // namespace vordane
