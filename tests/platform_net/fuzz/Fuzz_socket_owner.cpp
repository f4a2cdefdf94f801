#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/net/LoopbackPeer.h"

// The first byte chooses the reader: even, the socket diagnostics' answer (its bytes copied to
// memory of their own, so that a read past them is caught); odd, socket table rows, one a line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane::platform;
    if (size == 0) {
        return 0;
    }
    const SocketEnd peer{0x7F000001u, 40000};
    const SocketEnd server{0x7F000001u, 8080};
    uint32_t user = 0;
    if ((data[0] & 1) == 0) {
        std::unique_ptr<char[]> answer(new char[size - 1]);
        std::memcpy(answer.get(), data + 1, size - 1);
        ReadSocketDiagAnswer(answer.get(), size - 1, peer, server, user);
        return 0;
    }
    const std::string table(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t start = 0;
    for (;;) {
        const size_t end = table.find('\n', start);
        ReadSocketTableRow(table.substr(start, end == std::string::npos ? std::string::npos : end - start), peer,
                           server, user);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return 0;
}
