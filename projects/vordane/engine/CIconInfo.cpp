/*
 * Saves and loads a CVordane icon record, its enabled flag and layer name, as fields 1 and 2 of a
 * CSerializer. A new record starts disabled.
 */
#include "classes/common/archive/CSerializer.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {

namespace {

enum ICON_FIELD : int32_t {
    FIELD_ENABLED = 1,
    FIELD_LAYER = 2,
};

} // namespace

CVordane::CIconInfo::CIconInfo() : m_enabled(false) {}

CVordane::CIconInfo::CIconInfo(const CIconInfo& other) = default;

CVordane::CIconInfo& CVordane::CIconInfo::operator=(const CIconInfo& other) = default;

CVordane::CIconInfo::~CIconInfo() = default;

void CVordane::CIconInfo::Save(CSerializer* archive)
{
    archive->Write(m_enabled, FIELD_ENABLED);
    archive->WriteString(m_layer, FIELD_LAYER);
}

void CVordane::CIconInfo::Load(CSerializer* archive)
{
    archive->Read(m_enabled, FIELD_ENABLED);
    std::string layer;
    // The layer name is replaced only when ReadString returns false, so a failed read keeps the
    // old name.
    if (!archive->ReadString(layer, FIELD_LAYER)) {
        m_layer = layer;
    }
}

} // namespace vordane
