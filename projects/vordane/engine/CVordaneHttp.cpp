/*
 * Runs one HTTP request at a time for a script tag: Start copies the tag, opens a non-blocking
 * socket and sends a GET, or a POST for httppost. Update, called repeatedly, flushes what is left
 * of the request and then receives the response. Finish writes the status code and body, or an
 * error text, into the variables the tag names and runs the tag as an event block. Negative codes
 * mark failures: -1 at start, -2 sending, -3 receiving. Setting s.http.cancel drops the request
 * without calling Finish.
 */
#include "projects/vordane/engine/CVordaneHttp.h"

#include <list>
#include <map>
#include <utility>
#include <vector>

#include "classes/common/archive/CBinaryStream.h"
#include "classes/common/archive/CMemory.h"
#include "classes/common/file/CFile.h"
#include "classes/common/net/CMimeMultiPart.h"
#include "classes/common/net/CUrl.h"
#include "classes/common/pack/FileTagPath.h"
#include "classes/common/pack/GameNames.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text/MultiByte.h"
#include "classes/native/net/CHttpSocket.h"
#include "platform/net/Socket.h"
#include "platform/os/PathInside.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

// Error texts passed through GameText; Finish appends the socket's error numbers to them.
const char* const kCannotStart = "ドメインが見つからないか、不正なURLです";
const char* const kSendFailed = "サーバとの通信に失敗しました";
const char* const kReceiveFailed = "サーバからの受信に失敗しました";

std::string Numbered(const char* name, int32_t n)
{
    // Numbered("key", 2) gives "key2".
    return name + std::to_string(n);
}

} // namespace

CVordaneHttp::CVordaneHttp(CVordane* engine) : m_engine(engine) {}

CVordaneHttp::~CVordaneHttp() = default;

bool CVordaneHttp::Start(const CScriptBlock& tag)
{
    // While a request is in flight a second Start changes nothing and returns true; otherwise it
    // returns false, whether or not sending began.
    if (m_client) {
        return true;
    }
    m_tag = tag;
    const CUrl url(Param(tag, "url"));
    uint16_t port = 80;
    // A true from TryGetHttpPort is treated as a bad port.
    const bool badPort = url.TryGetHttpPort(port);
    m_client = std::make_shared<CHttpSocket>(url.GetHost(), port);
    m_client->SetNonBlocking(true);
    // Only plain HTTP is spoken: an "https://" request would go out readable by anyone.
    if (!url.IsPlainHttp() || badPort) {
        // The error is set before Finish, which reads it from m_client, and the client is dropped
        // only afterwards.
        m_client->SetError(CClientSocket::ERROR_CONNECT,
                           badPort ? platform::NETERR_ADDRNOTAVAIL : platform::NETERR_PROTONOSUPPORT);
        Finish(-1, m_engine->GameText(kCannotStart));
        m_client.reset();
        return false;
    }
    // SendRequest returns true on failure; a request still sending is left for Update.
    if (SendRequest()) {
        Finish(-1, m_engine->GameText(kCannotStart));
        m_client.reset();
    }
    return false;
}

bool CVordaneHttp::SendRequest()
{
    const CUrl url(Param(m_tag, "url"));
    std::map<std::string, std::string> headers;
    // Headers are read as header_key0/header_value0 upward and stop at the first index missing
    // either half; a repeated key keeps the last value.
    for (int32_t n = 0;; ++n) {
        const std::string key = Numbered("header_key", n);
        const std::string value = Numbered("header_value", n);
        if (!HasParam(m_tag, key.c_str()) || !HasParam(m_tag, value.c_str())) {
            break;
        }
        headers[Param(m_tag, key.c_str())] = Param(m_tag, value.c_str());
    }
    if (HasParam(m_tag, "filename")) {
        // A server's answer may only land where [file] may write, in the folder checked now: the
        // body arrives frames later.
        platform::FilePlace place;
        // Both refusals fail the request with an access error, so Start reports it through Finish
        // with -1.
        if (PlaceForFileTag(Param(m_tag, "filename"), false, place) == platform::FOLDER_REFUSED) {
            LogRefusedFile("filename");
            m_client->SetError(CClientSocket::ERROR_CONNECT, platform::NETERR_ACCES);
            return true;
        }
        // A stranger's playthrough downloads into no file.
        if (m_engine->Guest().RefusesFileTransfer()) {
            LogTransferRefused("filename", Param(m_tag, "filename"));
            m_client->SetError(CClientSocket::ERROR_CONNECT, platform::NETERR_ACCES);
            return true;
        }
        m_client->SetDownloadFile(std::move(place));
    }
    // Anything but httppost is sent as a GET with the headers collected above.
    if (m_tag.GetTagName() != "httppost") {
        m_client->SetRequestHeaders(headers);
        return m_client->Get(url.GetPathAndQuery());
    }

    std::string form;
    std::list<CMimeMultiPart> parts;
    bool hasFile = false;
    const std::string disposition = "Content-Disposition: form-data; name=\"";
    // Fields go keyN with valueN or fileN; a value goes into both the urlencoded form and a
    // multipart part, so either body can be sent.
    for (int32_t n = 0;; ++n) {
        const std::string keyName = Numbered("key", n);
        if (!HasParam(m_tag, keyName.c_str())) {
            break;
        }
        const std::string key = Param(m_tag, keyName.c_str());
        const std::string valueName = Numbered("value", n);
        const std::string fileName = Numbered("file", n);
        if (HasParam(m_tag, valueName.c_str())) {
            const std::string value = Param(m_tag, valueName.c_str());
            // Sent as they are: the script encodes what needs encoding.
            form += (form.empty() ? "" : "&") + key + "=" + value;
            parts.emplace_back(disposition + key + "\"", value);
        } else if (HasParam(m_tag, fileName.c_str())) {
            // A plain file relative to the game directory, never a pack entry, and only one that
            // [file] may reach: a script must not send the player's other files away. The save
            // folder's files are sent as they stand, whoever made them. A stranger's playthrough
            // sends variables alone.
            const std::string path = Param(m_tag, fileName.c_str());
            if (m_engine->Guest().RefusesFileTransfer()) {
                LogTransferRefused(fileName, path);
                continue;
            }
            const std::string diskPath = PathForFileTag(path);
            if (diskPath.empty()) {
                LogRefusedFile(fileName);
                continue;
            }
            CFile file;
            // OpenLooseFileForFileTag returns true on failure, making size -1; an empty file opens
            // fine and is sent with no bytes read.
            const int32_t size = OpenLooseFileForFileTag(file, diskPath) ? -1 : file.GetSize();
            auto bytes = std::make_shared<CMemory>(size < 0 ? 0 : size);
            // A failed open or short read logs and skips the field; later fields are still sent.
            if (size < 0 ||
                (size > 0 && file.Read(bytes->GetData(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size))) {
                LogMessage("httppostタグ " + fileName + "パラメータで指定されたファイルが見つかりません。");
                continue;
            }
            // Only backslashes separate directories here: "save\a.dat" is sent as "a.dat".
            const size_t backslash = path.rfind('\\');
            const std::string baseName = backslash == std::string::npos ? path : path.substr(backslash + 1);
            parts.emplace_back(disposition + key + "\"; filename=\"" + baseName + "\"", bytes);
            hasFile = true;
        } else {
            LogMessage("httppostタグ " + keyName + "パラメータに対応する " + valueName + "パラメータまたは " + fileName +
                       "パラメータがありません。");
        }
    }
    // If no file part was added, even with fileN parameters given, the urlencoded form is sent
    // instead of multipart.
    if (!hasFile) {
        headers["Content-Type"] = "application/x-www-form-urlencoded";
        m_client->SetRequestHeaders(headers);
        return m_client->Request(url.GetPathAndQuery(), form.c_str(), static_cast<int32_t>(form.size()));
    }
    CBinaryStream stream;
    // BuildMultipartBody writes all parts into stream and returns the boundary it used, which the
    // Content-Type must repeat.
    const std::string boundary = BuildMultipartBody(stream, parts);
    const std::shared_ptr<CMemory> body = stream.GetBuffer();
    headers["Content-Type"] = "multipart/form-data; boundary=" + boundary;
    m_client->SetRequestHeaders(headers);
    return m_client->Request(url.GetPathAndQuery(), reinterpret_cast<const char*>(body->GetData()), body->size);
}

void CVordaneHttp::LogMessage(const std::string& utf8) const
{
    m_engine->LogMessage(0, "%s", m_engine->GameText(utf8.c_str()).c_str());
}

void CVordaneHttp::LogTransferRefused(const std::string& parameter, const std::string& name) const
{
    m_engine->LogScriptMessage(1, m_tag, "[%s] %s: %s%s", m_tag.GetTagName().c_str(), parameter.c_str(),
                               m_engine->GameText(CGuestPlay::kTransferRefused).c_str(), name.c_str());
}

void CVordaneHttp::LogRefusedFile(const std::string& parameter) const
{
    m_engine->LogScriptMessage(1, m_tag, "[%s] %s: %s", m_tag.GetTagName().c_str(), parameter.c_str(),
                               m_engine->GameText(kOutsideGameFolders).c_str());
}

bool CVordaneHttp::Update()
{
    // Returns true when idle or cancelled, false while a request is being handled and on the call
    // that finishes it.
    if (!m_client) {
        return true;
    }
    // Cancelling drops the client without Finish, so no variables are set and the event block does
    // not run.
    if (m_engine->GetVariables()->GetInt("s.http.cancel") != 0) {
        m_client.reset();
        return true;
    }
    // The response is only read once the whole request has gone out; each call flushes what it
    // can.
    if (m_client->GetPendingBytes() > 0) {
        if (m_client->FlushRequest()) {
            Finish(-2, m_engine->GameText(kSendFailed));
            m_client.reset();
        }
        return false;
    }
    std::unique_ptr<char[]> body;
    int32_t length = 0;
    bool complete = false;
    // ReceiveResponse returns true on failure; data without complete just waits for the next call.
    if (m_client->ReceiveResponse(body, length, complete)) {
        Finish(-3, m_engine->GameText(kReceiveFailed));
        m_client.reset();
        return false;
    }
    if (complete) {
        // The body as text, up to any zero byte; a download leaves it empty.
        Finish(m_client->GetStatusCode(), body ? std::string(body.get()) : std::string());
        m_client.reset();
    }
    return false;
}

void CVordaneHttp::Finish(int32_t code, const std::string& text)
{
    CVordaneVariables& variables = *m_engine->GetVariables();
    variables.SetInt(Param(m_tag, "varname_code"), code);
    // Negative codes append the socket's error and system numbers: error 1 and system 2 give the
    // text followed by "(1,2)"; with no client both are 0.
    if (code < 0) {
        const int32_t error = m_client ? m_client->GetErrorCode() : 0;
        const int32_t system = m_client ? m_client->GetSystemError() : 0;
        variables.SetText(Param(m_tag, "varname_data"),
                          text + "(" + std::to_string(error) + "," + std::to_string(system) + ")");
    } else {
        variables.SetText(Param(m_tag, "varname_data"), text);
    }
    // The request's own tag runs as the event, so its handler can read the variables written
    // above.
    m_engine->RunEventBlock(m_tag);
}

} // namespace vordane
