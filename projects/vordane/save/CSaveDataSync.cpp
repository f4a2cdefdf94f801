// The save-server synchronisation of CSaveData.
#include <algorithm>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "classes/common/archive/CBinaryStream.h"
#include "classes/common/archive/CMemory.h"
#include "classes/common/file/CFile.h"
#include "classes/common/net/CMimeMultiPart.h"
#include "classes/common/net/CUrl.h"
#include "classes/common/net/UrlEncode.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/text/NumberText.h"
#include "classes/native/net/CHttpSocket.h"
#include "classes/native/system/SystemHelpers.h"
#include "platform/charset/Charset.h"
#include "platform/clock/Clock.h"
#include "platform/os/Folder.h"
#include "platform/os/PathInside.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

const char* const kConnectFailed = "サーバへの接続に失敗しました";
const char* const kExchangeFailed = "サーバとの通信中に問題が発生しました";
const char* const kBadInfoAnswer = "情報取得中にサーバが不正な応答を返しました";
const char* const kCannotOpen = "指定されたファイルが開けません";
const char* const kBadUploadAnswer = "アップロード中にサーバが不正な応答を返しました";
const char* const kNotPlayersSlot =
    "このスロットは他所から来たものとして、セーブサーバには送らず、サーバにあるものを受け取ります file:";

// What a server answered: its status and body.
struct Answer {
    int32_t status = 0;
    std::string body;
};

// True once the clock has reached the deadline; both wrap modulo 2^32.
bool HasPassed(uint32_t deadline)
{
    return static_cast<int32_t>(platform::NowMilliseconds() - deadline) >= 0;
}

// A client for the server of the URL. TRUE when the URL is not one to connect to: only plain
// HTTP is spoken (the password would go out readable by anyone), on a port of 1-65535.
bool MakeClient(const CUrl& url, std::unique_ptr<CHttpSocket>& client)
{
    uint16_t port = 80;
    if (!url.IsPlainHttp() || url.TryGetHttpPort(port)) {
        return true;
    }
    client = std::make_unique<CHttpSocket>(url.GetHost(), port);
    client->SetNonBlocking(true);
    return false;
}

// Polls the client until its response is complete, in 1 ms sleeps. TRUE ON FAILURE: also when
// nothing moves for the client's time-out, or when the deadline of the whole synchronisation
// passes, however slowly the server keeps sending.
bool AwaitAnswer(CHttpSocket& client, uint32_t deadline, Answer& answer)
{
    for (;;) {
        if (HasPassed(deadline)) {
            return true;
        }
        if (client.GetPendingBytes() > 0) {
            if (client.FlushRequest()) {
                return true;
            }
        } else {
            std::unique_ptr<char[]> body;
            int32_t length = 0;
            bool complete = false;
            if (client.ReceiveResponse(body, length, complete)) {
                return true;
            }
            if (complete) {
                answer.status = client.GetStatusCode();
                answer.body = body ? std::string(body.get(), static_cast<size_t>(length)) : std::string();
                return false;
            }
        }
        platform::SleepFor(1);
    }
}

// The comma-separated elements of an answer (its text up to any zero byte).
std::vector<std::string> SplitAnswer(const std::string& body)
{
    std::vector<std::string> elements;
    Split(body.c_str(), elements, ",");
    return elements;
}

// The file's last-write time as its local calendar time read back with daylight saving time
// not in effect, as the server has always been sent; 0 when the file cannot be opened.
int64_t LocalFileTime(const std::string& path)
{
    std::tm local{};
    if (path.empty() || GetFileUpdateTime(path, &local) == 0) {
        return 0;
    }
    return static_cast<int64_t>(std::mktime(&local));
}

} // namespace

bool CSaveData::ReadOwnSlot(const std::string& name, std::shared_ptr<CMemory>& bytes)
{
    bytes.reset();
    platform::FilePlace place;
    const std::string directory = GetSaveDirectory();
    std::string head;
    int64_t size = -1;
    if (directory.empty() || OpenFilePlace(directory, name, false, place) != platform::FOLDER_OPENED) {
        return true;
    }
    const platform::ENTRY_KIND entry = platform::InspectPlace(place, 0, head, &size);
    if (entry == platform::ENTRY_MISSING) {
        return true;
    }
    // Its size is judged before anything larger than a save is read.
    std::string slot;
    const size_t largest = static_cast<size_t>(kMaxFileSize);
    const bool own = entry == platform::ENTRY_FILE && size >= 0 && size <= kMaxFileSize &&
        platform::InspectPlace(place, largest + 1, slot, &size) == platform::ENTRY_FILE &&
        slot.size() == static_cast<size_t>(size) && m_seal.Check(name, slot) == CSlotSeal::SEAL_HOLDS;
    if (!own) {
        m_host.LogMessage(2, GameText(kNotPlayersSlot) + name);
        return true;
    }
    bytes = std::make_shared<CMemory>(static_cast<int32_t>(slot.size()));
    if (!slot.empty() && bytes->GetData() == nullptr) {
        bytes.reset();
        return true;
    }
    std::copy(slot.begin(), slot.end(), bytes->GetData());
    return false;
}

std::string CSaveData::GameText(const char* utf8Message) const
{
    return platform::Utf8ToGameText(utf8Message, m_host.GetVariables().GetCharsetKind());
}

std::string CSaveData::SyncWithServer(const std::string& file, const std::string& server, const std::string& appName,
                                      const std::string& id, const std::string& password)
{
    // A stranger's playthrough sends no save away and takes none in.
    if (m_guest.IsActive()) {
        return GameText(CGuestPlay::kSyncRefused);
    }
    // Save files stay in the save directory whatever the script names.
    if (platform::LeavesDirectory(file)) {
        return GameText(kCannotOpen);
    }
    const size_t backslash = file.rfind('\\');
    const std::string baseName = backslash == std::string::npos ? file : file.substr(backslash + 1);
    const std::string query = "&appname=" + UrlEncode(appName) + "&id=" + UrlEncode(id) + "&pass=" +
                              UrlEncode(password) + "&filename=" + UrlEncode(baseName);

    // The frame waits for the exchange: it never waits longer than this in all.
    const uint32_t deadline = platform::NowMilliseconds() + CClientSocket::kBlockingExchangeDeadline;
    int32_t serverTime = 0;
    {
        const CUrl url(server + "?mode=info" + query);
        std::unique_ptr<CHttpSocket> client;
        if (MakeClient(url, client) || client->Get(url.GetPathAndQuery())) {
            return GameText(kConnectFailed);
        }
        Answer answer;
        if (AwaitAnswer(*client, deadline, answer)) {
            return GameText(kExchangeFailed);
        }
        const std::vector<std::string> elements = SplitAnswer(answer.body);
        if (elements.size() >= 2 && elements[0] == "NG") {
            return elements[1];
        }
        if (elements.size() < 2 || elements[0] != "OK") {
            return GameText(kBadInfoAnswer);
        }
        serverTime = ReadLong32(elements[1].c_str(), 10);
    }

    const std::string path = platform::ResolvePathInside(GetSaveDirectory(), file);
    // Only the player's own slot goes up or counts as the newer side: one a shared save folder
    // brought, or one a stranger's playthrough made, stands as no slot, and the server's copy wins.
    // What goes up is the very bytes the seal vouched for.
    const uint8_t kind = KindOfFile(file);
    std::shared_ptr<CMemory> ownSlot;
    const bool noSlot = kind == KIND_SLOT && ReadOwnSlot(file, ownSlot);
    const int64_t localTime = noSlot ? 0 : LocalFileTime(path);

    if (localTime < serverTime) {
        const CUrl url(server + "?mode=down" + query);
        std::unique_ptr<CHttpSocket> client;
        if (MakeClient(url, client) || client->Get(url.GetPathAndQuery())) {
            return GameText(kConnectFailed);
        }
        Answer answer;
        if (AwaitAnswer(*client, deadline, answer)) {
            return GameText(kExchangeFailed);
        }
        // Only a whole save file of the local file's kind replaces it: an error page, an empty
        // or cut answer, anything else that would not be read as that file (script text behind
        // "BOW"), or global data under a slot's name never takes the place of the player's save.
        if (answer.status != 200 || CheckSaveFile(answer.body, kind)) {
            return GameText(kExchangeFailed);
        }
        // Nor does it take the place of a file that is not a save file of that kind, as [save] does not.
        if (WriteBytes(file, kind, {answer.body})) {
            return GameText(kExchangeFailed);
        }
    } else if (serverTime < localTime) {
        // A server time below 0 asks for an upload even where no slot of the player's stands.
        if (noSlot) {
            return GameText(kCannotOpen);
        }
        std::shared_ptr<CMemory> bytes = ownSlot;
        if (kind != KIND_SLOT) {
            CFile local;
            const int32_t size = path.empty() || local.OpenSaveFile(path) ? -1 : local.GetSize();
            // A file larger than any save is no save to keep in step, and is not read into memory.
            if (size < 0 || size > kMaxFileSize) {
                return GameText(kCannotOpen);
            }
            bytes = std::make_shared<CMemory>(size);
            if (size > 0 && local.Read(bytes->GetData(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) {
                return GameText(kCannotOpen);
            }
        }

        const std::string disposition = "Content-Disposition: form-data; name=";
        std::list<CMimeMultiPart> parts;
        parts.emplace_back(disposition + "\"mode\"", "up");
        parts.emplace_back(disposition + "\"appname\"", appName);
        parts.emplace_back(disposition + "\"id\"", id);
        parts.emplace_back(disposition + "\"pass\"", password);
        parts.emplace_back(disposition + "\"filename\"", baseName);
        parts.emplace_back(disposition + "\"filetime\"", std::to_string(localTime));
        parts.emplace_back(disposition + "\"file\"; filename=\"" + file + "\"\r\nContent-Type: application/octet-stream",
                           bytes);
        CBinaryStream stream;
        const std::string boundary = BuildMultipartBody(stream, parts);
        const std::shared_ptr<CMemory> body = stream.GetBuffer();

        const CUrl url(server);
        std::unique_ptr<CHttpSocket> client;
        if (MakeClient(url, client)) {
            return GameText(kConnectFailed);
        }
        client->SetRequestHeaders({{"Content-Type", "multipart/form-data; boundary=" + boundary}});
        if (client->Request(url.GetPathAndQuery(), reinterpret_cast<const char*>(body->GetData()), body->size)) {
            return GameText(kConnectFailed);
        }
        Answer answer;
        if (AwaitAnswer(*client, deadline, answer)) {
            return GameText(kExchangeFailed);
        }
        const std::vector<std::string> elements = SplitAnswer(answer.body);
        if (elements.size() >= 2 && elements[0] == "NG") {
            return elements[1];
        }
        if (elements.empty() || elements[0] != "OK") {
            return GameText(kBadUploadAnswer);
        }
    }
    return std::string();
}

} // namespace vordane
