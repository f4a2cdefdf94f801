#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/native_net/ScriptedHttpSocket.h"
#include "tests/native_net/ScriptedStringSocket.h"

// The first byte chooses how the rest is cut into received chunks (1 to 16 bytes each, or whole)
// and whether the server then closes the connection; the rest is what the server sent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    if (size == 0) {
        return 0;
    }
    const size_t pieceSize = (data[0] & 0x0F) == 0 ? size : (data[0] & 0x0F);
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    test::ScriptedStringSocket socket(test::SplitEvery(stream, pieceSize), (data[0] & 0x10) != 0);
    // Every call takes one chunk at most (or hands over a reply kept in the last one).
    for (size_t call = 0; call < 2 * stream.size() + 4; ++call) {
        std::unique_ptr<char[]> reply;
        int32_t length = -1;
        if (socket.Receive(reply, &length)) {
            break;
        }
        if (reply && (length < 0 || reply[length] != '\0')) {
            std::abort();
        }
    }
    return 0;
}
