#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/net/Socket.h"

namespace vordane {

class CActor;
class CActorFactory;

// A TCP server that never blocks: it listens on one port of the loopback interface and serves
// any number of connections of the user that runs it, each through an actor from the factory; a
// connection of another account of the machine is closed as it is accepted, unread. The owner
// polls it once per frame; every poll looks at the sockets without waiting. Failures are only
// recorded.
class CServerSocket {
public:
    enum ERROR_CODE : int32_t {
        ERROR_CREATE = 175,
        ERROR_BIND = 203,
        ERROR_LISTEN = 209,
        ERROR_SELECT = 254,
        ERROR_ACCEPT = 271,
    };

    // At most this many sockets are looked at for reading, and as many for writing, per poll
    // (the listening socket counts); further connections wait until others have gone.
    static const int32_t kSocketsPerSet = 64;
    // At most this many waiting connections are taken per poll: twice what the listening queue
    // holds (128), so that every connection waiting as the poll begins is taken even while more
    // arrive, and yet a connect loop cannot make one frame last longer than that.
    static const int32_t kMostAcceptsPerPoll = 256;

    // Listening starts on the first Update, not here. Port 0 lets the system choose one.
    CServerSocket(std::shared_ptr<CActorFactory> factory, uint16_t port);
    virtual ~CServerSocket();
    CServerSocket(const CServerSocket&) = delete;
    CServerSocket& operator=(const CServerSocket&) = delete;

    // One poll: listens when not listening yet, accepts every waiting connection, lets the actors
    // receive (a new connection at once) and sends what they queued, an answer made in this poll
    // too. TRUE when nothing was served (a failure, or no socket ready); after a failure the next
    // poll starts listening anew.
    bool Update();
    // Closes the listening socket and every connection.
    void Close();
    // Sends what every actor has queued, as far as each socket takes it without waiting; for a
    // server about to go, so that the answers already made still leave.
    void SendPending();

    bool IsListening() const { return m_listener != platform::kNoSocket; }
    // The port listened on (the chosen one for port 0); 0 when not listening.
    uint16_t GetListeningPort() const;
    int32_t GetErrorCode() const { return m_errorCode; }
    int32_t GetSystemError() const { return m_systemError; }
    const std::map<platform::SocketHandle, std::unique_ptr<CActor>>& GetActors() const { return m_actors; }

private:
    // Records the failure with the socket layer's last error; always true.
    bool Fail(int32_t code);

    std::shared_ptr<CActorFactory> m_factory;
    uint16_t m_port;
    platform::SocketHandle m_listener;
    int32_t m_errorCode;
    int32_t m_systemError;
    std::map<platform::SocketHandle, std::unique_ptr<CActor>> m_actors;
};

} // namespace vordane
