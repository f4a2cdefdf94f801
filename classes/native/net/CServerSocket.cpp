#include "classes/native/net/CServerSocket.h"

#include <set>
#include <vector>

#include "classes/native/net/CActor.h"
#include "classes/native/net/CActorFactory.h"
#include "platform/net/LoopbackPeer.h"

namespace vordane {

const int32_t CServerSocket::kSocketsPerSet;
const int32_t CServerSocket::kMostAcceptsPerPoll;

namespace {

constexpr int32_t kBacklog = 128;

} // namespace

CServerSocket::CServerSocket(std::shared_ptr<CActorFactory> factory, uint16_t port)
    : m_factory(std::move(factory)),
      m_port(port),
      m_listener(platform::kNoSocket),
      m_errorCode(0),
      m_systemError(0)
{
}

CServerSocket::~CServerSocket()
{
    Close();
}

bool CServerSocket::Fail(int32_t code)
{
    m_errorCode = code;
    m_systemError = platform::GetLastNetError();
    return true;
}

bool CServerSocket::Update()
{
    if (m_listener == platform::kNoSocket) {
        m_listener = platform::CreateTcpSocket();
        if (m_listener == platform::kNoSocket) {
            return Fail(ERROR_CREATE);
        }
        platform::SetNonBlocking(m_listener, true);
        platform::SetLingerOff(m_listener);
        platform::SetReuseAddress(m_listener, true);
        platform::SetNoDelay(m_listener, true);
        // Whoever reaches this server drives the game and runs code in it: only this machine may.
        if (platform::BindSocket(m_listener, platform::kLoopbackAddress, m_port)) {
            Fail(ERROR_BIND);
            Close();
            return true;
        }
        if (platform::ListenOnSocket(m_listener, kBacklog)) {
            Fail(ERROR_LISTEN);
            Close();
            return true;
        }
    }

    std::vector<platform::SocketPoll> entries(1);
    entries[0].socket = m_listener;
    entries[0].wantRead = true;
    int32_t reading = 1;
    int32_t writing = 0;
    std::vector<platform::SocketHandle> finished;
    for (const auto& entry : m_actors) {
        CActor& actor = *entry.second;
        if (actor.WantsClose()) {
            actor.Close();
            finished.push_back(entry.first);
            continue;
        }
        platform::SocketPoll poll;
        poll.socket = entry.first;
        if (reading < kSocketsPerSet && !actor.IsOutputFull()) {
            poll.wantRead = true;
            ++reading;
        }
        if (actor.HasPendingOutput() && writing < kSocketsPerSet) {
            poll.wantWrite = true;
            ++writing;
        }
        if (poll.wantRead || poll.wantWrite) {
            entries.push_back(poll);
        }
    }
    for (const platform::SocketHandle socket : finished) {
        m_actors.erase(socket);
    }

    if (platform::PollSockets(entries.data(), static_cast<int32_t>(entries.size()), 0) < 0) {
        Fail(ERROR_SELECT);
        Close();
        return true;
    }
    // Counted as the two sets count: a socket ready to read and to write counts twice.
    int32_t ready = 0;
    std::map<platform::SocketHandle, const platform::SocketPoll*> byActor;
    for (const platform::SocketPoll& poll : entries) {
        ready += (poll.readable ? 1 : 0) + (poll.writable ? 1 : 0);
        if (poll.socket != m_listener) {
            byActor[poll.socket] = &poll;
        }
    }
    if (ready == 0) {
        return true;
    }

    // Every connection waiting is taken in this poll: taking one a poll, another account that kept
    // connecting would keep the player's own connection waiting behind its own for as long as it
    // went on. New connections are read at once, so that a request is answered in its frame.
    std::vector<platform::SocketPoll> fresh;
    if (entries[0].readable) {
        --ready;
        for (int32_t taken = 0; taken < kMostAcceptsPerPoll; ++taken) {
            uint32_t peer = 0;
            const platform::SocketHandle accepted = platform::AcceptConnection(m_listener, &peer);
            if (accepted == platform::kNoSocket) {
                if (taken > 0 && platform::GetLastNetError() == platform::NETERR_WOULDBLOCK) {
                    break;
                }
                Fail(ERROR_ACCEPT);
                Close();
                return true;
            }
            // Whoever is served drives the game as its player: another account of this machine is
            // shut out before a byte of it is read, and holds no place among the connections.
            if (!platform::IsPeerOfThisUser(accepted)) {
                platform::ShutdownSocket(accepted);
                platform::CloseSocket(accepted);
                continue;
            }
            platform::SetNoDelay(accepted, true);
            m_actors[accepted].reset(m_factory->Create(accepted, platform::FormatDottedAddress(peer)));
            if (reading < kSocketsPerSet) {
                platform::SocketPoll poll;
                poll.socket = accepted;
                poll.wantRead = true;
                fresh.push_back(poll);
                ++reading;
            }
        }
    }
    if (!fresh.empty()) {
        if (platform::PollSockets(fresh.data(), static_cast<int32_t>(fresh.size()), 0) < 0) {
            Fail(ERROR_SELECT);
            Close();
            return true;
        }
        for (const platform::SocketPoll& poll : fresh) {
            ready += poll.readable ? 1 : 0;
            byActor[poll.socket] = &poll;
        }
    }

    finished.clear();
    // Actors whose answers were made in this poll: they leave in it too, as far as the socket
    // takes them without waiting.
    std::set<platform::SocketHandle> answered;
    for (const auto& entry : m_actors) {
        if (ready <= 0) {
            break;
        }
        const auto poll = byActor.find(entry.first);
        if (poll == byActor.end() || !poll->second->readable) {
            continue;
        }
        const bool hadOutput = entry.second->HasPendingOutput();
        if (entry.second->Receive()) {
            finished.push_back(entry.first);
        } else if (!hadOutput && entry.second->HasPendingOutput()) {
            answered.insert(entry.first);
        }
        --ready;
    }
    for (const platform::SocketHandle socket : finished) {
        m_actors.erase(socket);
    }

    finished.clear();
    for (const auto& entry : m_actors) {
        const auto poll = byActor.find(entry.first);
        const bool writable = poll != byActor.end() && poll->second->writable;
        if (!writable && answered.count(entry.first) == 0) {
            continue;
        }
        if (entry.second->SendPending()) {
            finished.push_back(entry.first);
        }
    }
    for (const platform::SocketHandle socket : finished) {
        m_actors.erase(socket);
    }
    return false;
}

void CServerSocket::Close()
{
    if (m_listener != platform::kNoSocket) {
        platform::ShutdownSocket(m_listener);
        platform::CloseSocket(m_listener);
        m_listener = platform::kNoSocket;
    }
    m_actors.clear();
}

void CServerSocket::SendPending()
{
    for (const auto& entry : m_actors) {
        entry.second->SendPending();
    }
}

uint16_t CServerSocket::GetListeningPort() const
{
    uint16_t port = 0;
    if (m_listener == platform::kNoSocket || platform::GetLocalPort(m_listener, port)) {
        return 0;
    }
    return port;
}

} // namespace vordane
