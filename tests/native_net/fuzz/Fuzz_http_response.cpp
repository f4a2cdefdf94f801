#include <cstdint>
#include <string>

#include "tests/native_net/ScriptedHttpSocket.h"

// The first byte chooses how the rest is cut into receives (1 to 16 bytes each, or whole) and
// whether the peer then closes or keeps the connection open; the rest is the response stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    if (size == 0) {
        return 0;
    }
    const size_t pieceSize = (data[0] & 0x0F) == 0 ? size : (data[0] & 0x0F);
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    test::ScriptedHttpSocket socket;
    socket.keepOpen = (data[0] & 0x10) != 0;
    socket.pieces = test::SplitEvery(stream, pieceSize);
    // Several responses may follow each other on one connection.
    for (int response = 0; response < 8; ++response) {
        std::string body;
        int32_t length = 0;
        bool complete = false;
        if (socket.Drive(body, length, complete) || !complete) {
            break;
        }
    }
    return 0;
}
