#include "classes/common/script/CScriptBlock.h"

#include "classes/common/archive/CSerializer.h"

namespace vordane {

namespace {

const int32_t kFieldLegacyKind = 1;
const int32_t kFieldLine = 2;
const int32_t kFieldTagName = 3;
const int32_t kFieldParams = 4;

} // namespace

CScriptBlock::CScriptBlock() : m_line(0) {}

CScriptBlock::CScriptBlock(const std::string& tagName) : m_tagName(tagName), m_line(0) {}

CScriptBlock::CScriptBlock(const std::string& tagName, int line) : m_tagName(tagName), m_line(line) {}

CScriptBlock::CScriptBlock(const std::string& tagName, const std::string& paramName, const std::string& value)
    : m_tagName(tagName), m_line(0)
{
    m_params[paramName] = value;
}

CScriptBlock::CScriptBlock(const std::string& tagName, const std::string& paramName, const std::string& value,
                           int line)
    : m_tagName(tagName), m_line(line)
{
    m_params[paramName] = value;
}

CScriptBlock::CScriptBlock(const CScriptBlock& other) = default;

CScriptBlock& CScriptBlock::operator=(const CScriptBlock& other) = default;

CScriptBlock::~CScriptBlock() = default;

void CScriptBlock::Save(CSerializer* archive)
{
    archive->Write(m_line, kFieldLine);
    archive->WriteString(m_tagName, kFieldTagName);
    archive->Write(m_params, kFieldParams);
}

void CScriptBlock::Load(CSerializer* archive)
{
    m_fromSaveFile = true;
    // Each field is read aside first, so damaged data never leaves a half-read member.
    int32_t line = 0;
    if (!archive->Read(line, kFieldLine)) {
        m_line = line;
    }
    std::string tagName;
    if (!archive->ReadString(tagName, kFieldTagName)) {
        m_tagName = tagName;
    }
    ParamMap params;
    if (!archive->Read(params, kFieldParams)) {
        m_params.swap(params);
    }
    int32_t legacyKind = -1;
    archive->Read(legacyKind, kFieldLegacyKind);
    if (legacyKind == 0) {
        m_params["data"] = m_tagName;
        m_tagName = "print";
    }
}

} // namespace vordane
