/*
 * Holds a script position of the engine (file and block index) with its wait flags and statuses,
 * and writes it to or reads it from a serializer as numbered fields. Save rewrites the status so a
 * loaded game does not resume a wait it cannot finish. Load takes each field the archive holds.
 */
#include "classes/common/archive/CSerializer.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {

namespace {

// Load finds each value by its number, so a number stays with its field once archives carry it.
enum CARET_FIELD : int32_t {
    FIELD_STATUS = 1,
    FIELD_PREVIOUS_STATUS = 2,
    FIELD_FILE = 3,
    FIELD_INDEX = 4,
    FIELD_WAIT_UNTIL = 5,
    FIELD_QUEUE = 6,
    FIELD_NO_GLYPH = 7,
    FIELD_RESERVED = 8,
};

// The statuses a position saved in them resumes from: what they interrupted.
bool ResumesPrevious(int32_t status)
{
    return status == CVordane::STATUS_TRANSITION || (status >= CVordane::STATUS_HIDE && status <= 10);
}

} // namespace

// An empty file name at index 0, running, with no wait.
CVordane::CCaret::CCaret() : CCaret(std::string(), 0) {}

CVordane::CCaret::CCaret(const std::string& file, int32_t index)
    : m_file(file),
      m_index(index),
      m_waitUntil(0),
      m_waitFrame(false),
      m_waitText(false),
      m_waitOutTween(false),
      m_waitSound(false),
      m_soundId(0),
      m_waitLayer(false),
      m_syncTween(0),
      m_noGlyph(false),
      m_status(STATUS_RUN),
      m_previousStatus(STATUS_RUN)
{
}

CVordane::CCaret::CCaret(const CCaret& other) = default;

CVordane::CCaret& CVordane::CCaret::operator=(const CCaret& other) = default;

CVordane::CCaret::CCaret(CCaret&& other) = default;

CVordane::CCaret& CVordane::CCaret::operator=(CCaret&& other) = default;

CVordane::CCaret::~CCaret() = default;

// Ends every wait at once; the file, the index and both statuses stay as they are.
void CVordane::CCaret::ClearWaits()
{
    m_waitUntil = 0;
    m_waitFrame = false;
    m_waitText = false;
    m_waitOutTween = false;
    m_waitSound = false;
    m_waitLayer = false;
    m_syncTween = 0;
}

void CVordane::CCaret::Save(CSerializer* archive)
{
    int32_t status = m_status;
    int32_t previous = m_previousStatus;
    // A frame, sound or layer wait on its own leaves the status to be saved as it is.
    if (m_waitUntil != 0 || m_waitText || m_waitOutTween || m_syncTween != 0) {
        // A timed, text or tween wait is not resumed: the loaded game runs on at once (the
        // tween a loaded game waited for would not exist any more).
        status = STATUS_RUN;
        // The status of the dropped wait is kept as the previous one, behind a saved STATUS_RUN.
        previous = m_status;
    } else if (ResumesPrevious(m_status)) {
        // An interrupting status saves the one it interrupted, so the loaded game is back in that
        // status; the previous status is saved unchanged.
        status = m_previousStatus;
    }
    archive->Write(status, FIELD_STATUS);
    archive->Write(previous, FIELD_PREVIOUS_STATUS);
    archive->WriteString(m_file, FIELD_FILE);
    archive->Write(m_index, FIELD_INDEX);
    archive->Write(m_queue, FIELD_QUEUE);
    archive->Write(m_noGlyph, FIELD_NO_GLYPH);
    archive->Write(m_reserved, FIELD_RESERVED);
}

void CVordane::CCaret::Load(CSerializer* archive)
{
    int32_t status = m_status;
    // Read into a local first: only a Read returning false sets the status, with the int32_t
    // turned into STATUS.
    if (!archive->Read(status, FIELD_STATUS)) {
        m_status = static_cast<STATUS>(status);
    }
    int32_t previous = m_previousStatus;
    if (!archive->Read(previous, FIELD_PREVIOUS_STATUS)) {
        m_previousStatus = static_cast<STATUS>(previous);
    }
    archive->ReadString(m_file, FIELD_FILE);
    archive->Read(m_index, FIELD_INDEX);
    archive->Read(m_waitUntil, FIELD_WAIT_UNTIL);
    archive->Read(m_queue, FIELD_QUEUE);
    archive->Read(m_noGlyph, FIELD_NO_GLYPH);
    archive->Read(m_reserved, FIELD_RESERVED);
}

} // namespace vordane
