// Telling the owner of a loopback peer while the machine holds many TCP sockets: the debug server
// asks once for every connection it accepts. The kernel's socket diagnostics look up the one
// socket; the socket tables, the fall-back, are read up to its row.
#include "platform/net/LoopbackPeer.h"
#include "platform/net/Socket.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace platform = vordane::platform;

namespace {

// `count` loopback connections of this process (two sockets each); the accepted end of the last.
class Connections {
public:
    explicit Connections(int count)
    {
        m_listener = platform::CreateTcpSocket();
        uint16_t port = 0;
        if (m_listener == platform::kNoSocket || platform::BindSocket(m_listener, platform::kLoopbackAddress, 0) ||
            platform::ListenOnSocket(m_listener, 128) || platform::GetLocalPort(m_listener, port)) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            const platform::SocketHandle client = platform::CreateTcpSocket();
            if (client == platform::kNoSocket) {
                return;
            }
            m_sockets.push_back(client);
            if (platform::StartConnect(client, platform::kLoopbackAddress, port) != platform::CONNECT_DONE) {
                return;
            }
            m_last = platform::AcceptConnection(m_listener, nullptr);
            if (m_last == platform::kNoSocket) {
                return;
            }
            m_sockets.push_back(m_last);
        }
    }

    ~Connections()
    {
        for (const platform::SocketHandle socket : m_sockets) {
            platform::CloseSocket(socket);
        }
        platform::CloseSocket(m_listener);
    }

    // The accepted end of the last connection; kNoSocket when not all could be made.
    platform::SocketHandle Last(int count) const
    {
        return m_sockets.size() == static_cast<size_t>(count) * 2 ? m_last : platform::kNoSocket;
    }

private:
    platform::SocketHandle m_listener = platform::kNoSocket;
    platform::SocketHandle m_last = platform::kNoSocket;
    std::vector<platform::SocketHandle> m_sockets;
};

// Arguments: the connections held, and 1 to ask the socket diagnostics or 0 for the tables alone.
void BM_PeerOwner(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Connections connections(count);
    const platform::SocketHandle accepted = connections.Last(count);
    if (accepted == platform::kNoSocket) {
        state.SkipWithError("could not open the connections (too few file descriptors?)");
        return;
    }
    platform::SetSocketDiagnosticsUsed(state.range(1) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::IsPeerOfThisUser(accepted));
    }
    platform::SetSocketDiagnosticsUsed(true);
    state.counters["sockets"] = 2.0 * count;
}
BENCHMARK(BM_PeerOwner)->ArgsProduct({{10, 1000, 5000}, {1, 0}})->Unit(benchmark::kMicrosecond);

} // namespace
