/*
 * Script blocks: a tag with a line number, parameters and a shared name record (CName) holding
 * tag, source file and issuer. Names and packs are shared between blocks by holder counts. A
 * block's parameters are either a map it owns or an offset into a shared CPackedParams, whose
 * values are stored in its byte buffer or as ranges of the pack's text. The first GetParams call
 * unpacks the offset into an owned map and lets go of the pack. Save and Load move blocks through
 * a CSerializer by numbered fields.
 */
#include "classes/common/script/CScriptBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#include "classes/common/archive/CSerializer.h"

namespace vordane {

namespace {

// Each value is tagged in the archive by one of these numbers; Save never writes kFieldLegacyKind,
// and Load only reads it to convert old blocks.
const int32_t kFieldLegacyKind = 1;
const int32_t kFieldLine = 2;
const int32_t kFieldTagName = 3;
const int32_t kFieldParams = 4;
const int32_t kFieldSourceFile = 5;

// Getters return these by reference when a block has no name or no parameters, so nothing is
// allocated for an empty block.
const std::string kNoName;
const CScriptBlock::ParamMap kNoParams;

} // namespace

// ---- Shares ----------------------------------------------------------------------------------

CScriptBlock::CName* CScriptBlock::Hold(CName* name)
{
    // Null passes through Hold and Release unchanged, so callers need not test first; the Release
    // that brings the count to zero deletes.
    if (name != nullptr) {
        ++name->m_holders;
    }
    return name;
}

void CScriptBlock::Release(CName* name)
{
    if (name != nullptr && --name->m_holders == 0) {
        delete name;
    }
}

CScriptBlock::CPackedParams* CScriptBlock::Hold(CPackedParams* pack)
{
    if (pack != nullptr) {
        ++pack->m_holders;
    }
    return pack;
}

void CScriptBlock::Release(CPackedParams* pack)
{
    if (pack != nullptr && --pack->m_holders == 0) {
        delete pack;
    }
}

// ---- Packed parameters -----------------------------------------------------------------------

CScriptBlock::CPackedParams::CPackedParams(std::unique_ptr<char[]> text)
    : m_text(std::move(text)),
      m_textLength(m_text ? std::strlen(m_text.get()) : 0)
{
}

// Layout: the count, then for each entry the name as length and bytes, then kind = value length *
// 2 (low bit clear: the value bytes follow). Example: {"x":"ab"} appends 01 01 'x' 04 'a' 'b'. The
// returned offset is what a block keeps to unpack this set later.
std::size_t CScriptBlock::CPackedParams::Append(const ParamMap& params)
{
    const std::size_t offset = m_bytes.size();
    AppendLength(params.size());
    for (const auto& param : params) {
        AppendBytes(param.first.data(), param.first.size());
        AppendLength(param.second.size() * 2);
        m_bytes.append(param.second);
    }
    return offset;
}

std::size_t CScriptBlock::CPackedParams::Append(const std::string& name, const std::string& value)
{
    const std::size_t offset = m_bytes.size();
    AppendLength(1);
    AppendBytes(name.data(), name.size());
    AppendLength(value.size() * 2);
    m_bytes.append(value);
    return offset;
}

// Kind has its low bit set, and instead of the value its start within m_text is stored; value must
// point into m_text (HoldsText tells). Example: 3 bytes at text offset 10 give kind 7, then 10.
std::size_t CScriptBlock::CPackedParams::AppendTextPart(const std::string& name, const char* value, std::size_t length)
{
    const std::size_t offset = m_bytes.size();
    AppendLength(1);
    AppendBytes(name.data(), name.size());
    AppendLength(length * 2 + 1);
    AppendLength(static_cast<std::size_t>(value - m_text.get()));
    return offset;
}

bool CScriptBlock::CPackedParams::HoldsText(const char* begin, std::size_t length) const
{
    // Compared as addresses: a pointer into another buffer is simply not inside.
    if (!m_text) {
        return false;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(m_text.get());
    const auto at = reinterpret_cast<std::uintptr_t>(begin);
    // The subtractions run only after at >= first, so none wraps; a range ending exactly at the
    // text's end is inside.
    return at >= first && at - first <= m_textLength && length <= m_textLength - (at - first);
}

// Example: 300 gives 0xAC (44 with the high bit) then 0x02.
void CScriptBlock::CPackedParams::AppendLength(std::size_t length)
{
    // Seven bits a byte, the high bit set on all but the last: a short text costs one byte.
    while (length >= 0x80) {
        m_bytes.push_back(static_cast<char>((length & 0x7F) | 0x80));
        length >>= 7;
    }
    m_bytes.push_back(static_cast<char>(length));
}

void CScriptBlock::CPackedParams::AppendBytes(const char* bytes, std::size_t length)
{
    AppendLength(length);
    m_bytes.append(bytes, length);
}

// True means failure: the bytes ran out, or ten groups passed without a last byte.
bool CScriptBlock::CPackedParams::ReadLength(std::size_t& at, std::size_t& length) const
{
    length = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        if (at >= m_bytes.size()) {
            return true;
        }
        const unsigned char byte = static_cast<unsigned char>(m_bytes[at++]);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return false;
        }
    }
    return true;
}

// Every length is checked against the bytes (or text) left before a pointer is used; damaged data
// stops the unpacking, keeping the entries read so far.
void CScriptBlock::CPackedParams::Unpack(std::size_t offset, ParamMap& params) const
{
    std::size_t at = offset;
    std::size_t count = 0;
    if (ReadLength(at, count)) {
        return;
    }
    for (; count > 0; --count) {
        std::size_t nameLength = 0;
        if (ReadLength(at, nameLength) || m_bytes.size() - at < nameLength) {
            return;
        }
        const char* name = m_bytes.data() + at;
        at += nameLength;
        std::size_t kind = 0;
        if (ReadLength(at, kind)) {
            return;
        }
        const std::size_t length = kind / 2;
        const char* value = m_bytes.data() + at;
        if ((kind & 1) != 0) {
            std::size_t start = 0;
            if (ReadLength(at, start) || start > m_textLength || m_textLength - start < length) {
                return;
            }
            value = m_text.get() + start;
        } else if (m_bytes.size() - at < length) {
            return;
        } else {
            at += length;
        }
        // Packed in the map's order: each goes in at the end.
        params.emplace_hint(params.end(), std::piecewise_construct, std::forward_as_tuple(name, nameLength),
                            std::forward_as_tuple(value, length));
    }
}

// ---- Blocks ----------------------------------------------------------------------------------

CScriptBlock::CScriptBlock() : m_name(nullptr), m_pack(nullptr), m_params(nullptr), m_line(0) {}

CScriptBlock::CScriptBlock(const std::string& tagName) : CScriptBlock(tagName, 0) {}

CScriptBlock::CScriptBlock(const std::string& tagName, int line)
    : m_name(Hold(new CName(tagName))),
      m_pack(nullptr),
      m_params(nullptr),
      m_line(line)
{
}

CScriptBlock::CScriptBlock(const std::string& tagName, const std::string& paramName, const std::string& value)
    : CScriptBlock(tagName, paramName, value, 0)
{
}

CScriptBlock::CScriptBlock(const std::string& tagName, const std::string& paramName, const std::string& value, int line)
    : CScriptBlock(tagName, line)
{
    m_params = new ParamMap{{paramName, value}};
}

// m_offset is set and read only while m_pack is set; m_params is owned only while m_pack is null.
// Every method keeps that pairing.
CScriptBlock::CScriptBlock(CName* name, int line, CPackedParams* pack, std::size_t offset)
    : m_name(Hold(name)),
      m_pack(Hold(pack)),
      m_params(nullptr),
      m_line(line)
{
    if (m_pack != nullptr) {
        m_offset = offset;
    }
}

// A packed block's copy shares the pack; an owned map is copied whole.
CScriptBlock::CScriptBlock(const CScriptBlock& other)
    : ISerializable(other),
      m_name(nullptr),
      m_pack(nullptr),
      m_params(nullptr),
      m_line(0)
{
    CopyFrom(other);
}

// The source's pointers are nulled so its destructor releases nothing it gave away.
CScriptBlock::CScriptBlock(CScriptBlock&& other) noexcept
    : ISerializable(other),
      m_name(nullptr),
      m_pack(nullptr),
      m_params(nullptr),
      m_line(0)
{
    TakeFrom(other);
}

CScriptBlock& CScriptBlock::operator=(const CScriptBlock& other)
{
    if (this != &other) {
        // CopyFrom and TakeFrom overwrite the members without releasing them, so Clear must run
        // first or the old name and parameters would leak.
        Clear();
        CopyFrom(other);
    }
    return *this;
}

CScriptBlock& CScriptBlock::operator=(CScriptBlock&& other) noexcept
{
    if (this != &other) {
        Clear();
        TakeFrom(other);
    }
    return *this;
}

CScriptBlock::~CScriptBlock()
{
    Clear();
}

void CScriptBlock::Clear()
{
    Release(m_name);
    m_name = nullptr;
    if (m_pack != nullptr) {
        Release(m_pack);
        m_pack = nullptr;
    } else {
        delete m_params;
    }
    m_params = nullptr;
}

void CScriptBlock::CopyFrom(const CScriptBlock& other)
{
    m_name = Hold(other.m_name);
    if (other.m_pack != nullptr) {
        m_pack = Hold(other.m_pack);
        m_offset = other.m_offset;
    } else {
        m_params = other.m_params != nullptr ? new ParamMap(*other.m_params) : nullptr;
    }
    m_line = other.m_line;
    m_marks = other.m_marks;
}

void CScriptBlock::TakeFrom(CScriptBlock& other)
{
    m_name = other.m_name;
    m_pack = other.m_pack;
    if (m_pack != nullptr) {
        m_offset = other.m_offset;
    } else {
        m_params = other.m_params;
    }
    m_line = other.m_line;
    m_marks = other.m_marks;
    other.m_name = nullptr;
    other.m_pack = nullptr;
    other.m_params = nullptr;
}

const std::string& CScriptBlock::GetTagName() const
{
    return m_name != nullptr ? m_name->GetText() : kNoName;
}

void CScriptBlock::SetTagName(const std::string& tagName)
{
    // Names are shared, so a change makes a new CName carrying the other two parts over; other
    // blocks keep the old one. It is made before the Release, while the references GetSourceFile
    // and GetIssuer return are still alive.
    CName* name = Hold(new CName(tagName, GetSourceFile(), GetIssuer()));
    Release(m_name);
    m_name = name;
}

const std::string& CScriptBlock::GetSourceFile() const
{
    return m_name != nullptr ? m_name->GetFile() : kNoName;
}

void CScriptBlock::SetSourceFile(const std::string& file)
{
    // An unchanged value keeps the shared name rather than making a copy.
    if (file == GetSourceFile()) {
        return;
    }
    CName* name = Hold(new CName(GetTagName(), file, GetIssuer()));
    Release(m_name);
    m_name = name;
}

const std::string& CScriptBlock::GetIssuer() const
{
    return m_name != nullptr ? m_name->GetIssuer() : kNoName;
}

void CScriptBlock::SetIssuer(const std::string& issuer)
{
    if (issuer == GetIssuer()) {
        return;
    }
    CName* name = Hold(new CName(GetTagName(), GetSourceFile(), issuer));
    Release(m_name);
    m_name = name;
}

// Offset and pack are taken aside before the members change, and the pack is released only after
// its data was read; the last holder's release deletes it.
void CScriptBlock::Unpack() const
{
    if (m_pack == nullptr) {
        return;
    }
    CPackedParams* pack = m_pack;
    const std::size_t offset = m_offset;
    auto* params = new ParamMap;
    pack->Unpack(offset, *params);
    m_pack = nullptr;
    m_params = params;
    Release(pack);
}

// The non-const form makes an empty map so callers may insert; the const form hands back kNoParams
// instead.
CScriptBlock::ParamMap& CScriptBlock::GetParams()
{
    Unpack();
    if (m_params == nullptr) {
        m_params = new ParamMap;
    }
    return *m_params;
}

const CScriptBlock::ParamMap& CScriptBlock::GetParams() const
{
    Unpack();
    return m_params != nullptr ? *m_params : kNoParams;
}

std::string CScriptBlock::FormatError(const std::string& file, const std::string& message) const
{
    std::string text = file + "(" + std::to_string(m_line) + "): [" + GetTagName();
    for (const auto& param : GetParams()) {
        text += " " + param.first + "=\"" + param.second + "\"";
    }
    return text + "] " + message;
}

// A name holding a comma, "=" or a blank is refused; Save leaves such entries out.
bool CScriptBlock::IsParameterName(const std::string& name)
{
    return !name.empty() && name.find_first_of(",= \t\r\n") == std::string::npos;
}

void CScriptBlock::Save(CSerializer* archive)
{
    archive->Write(m_line, kFieldLine);
    archive->WriteString(GetTagName(), kFieldTagName);
    const ParamMap& params = GetParams();
    // When every name passes, the map is written as it is, sparing the filtered copy.
    if (std::all_of(params.begin(), params.end(),
                    [](const ParamMap::value_type& param) { return IsParameterName(param.first); })) {
        archive->Write(params, kFieldParams);
    } else {
        ParamMap names;
        for (const auto& param : params) {
            if (IsParameterName(param.first)) {
                names.insert(param);
            }
        }
        archive->Write(names, kFieldParams);
    }
    if (!GetSourceFile().empty()) {
        archive->WriteString(GetSourceFile(), kFieldSourceFile);
    }
}

void CScriptBlock::Load(CSerializer* archive)
{
    // What the player's own slot brings back is the game's own; a stranger's is the save file's.
    if (archive->IsFromStranger()) {
        m_marks |= MARK_FROM_SAVE_FILE;
    }
    // Each field is read aside first, so damaged data never leaves a half-read member.
    int32_t line = 0;
    // Read returns false on success, so a field that is absent or damaged leaves the member as it
    // was.
    if (!archive->Read(line, kFieldLine)) {
        m_line = line;
    }
    std::string tagName;
    if (!archive->ReadString(tagName, kFieldTagName)) {
        SetTagName(tagName);
    }
    // A save file's block is found in that file: the script it names is only what the file says.
    std::string file;
    // The archive's own source name overrides the file stored in the block.
    if (!archive->GetSourceName().empty()) {
        SetSourceFile(archive->GetSourceName());
    } else if (!archive->ReadString(file, kFieldSourceFile)) {
        SetSourceFile(file);
    }
    ParamMap params;
    if (!archive->Read(params, kFieldParams)) {
        // GetParams unpacks first, so the swap replaces an owned map and the block no longer
        // refers to a pack.
        GetParams().swap(params);
    }
    int32_t legacyKind = -1;
    archive->Read(legacyKind, kFieldLegacyKind);
    // A legacy kind 0 block kept its text as its tag: tag "Hello" becomes tag "print" with
    // data="Hello". The tag is copied before SetTagName replaces it.
    if (legacyKind == 0) {
        GetParams()["data"] = GetTagName();
        SetTagName("print");
    }
}

} // namespace vordane
