#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "classes/native/net/CHttpActor.h"
#include "tests/native_net/ScriptedHttpSocket.h"

namespace {

// Answers every request, as the debug server does, so that responses pile up in the queue.
class AnsweringHttpActor : public vordane::CHttpActor {
public:
    AnsweringHttpActor() : CHttpActor(vordane::platform::kNoSocket, "127.0.0.1") {}

    void OnGet(const std::string& target) override { Respond("200", target.data(), Length(target), false); }
    void OnPost(const std::string& target, const char* body, uint32_t length) override
    {
        // The body always ends in a zero byte after its length.
        if (body[length] != '\0') {
            std::abort();
        }
        Respond("200", target.data(), Length(target), false);
    }

private:
    static uint32_t Length(const std::string& text) { return static_cast<uint32_t>(text.size()); }
};

} // namespace

// The first byte chooses how the rest is cut into receives (1 to 16 bytes each, or whole); the
// rest is the byte stream of one connection, handed over as the server hands its receives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    if (size == 0) {
        return 0;
    }
    const size_t pieceSize = (data[0] & 0x0F) == 0 ? size : (data[0] & 0x0F);
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    AnsweringHttpActor actor;
    for (const std::string& piece : test::SplitEvery(stream, pieceSize)) {
        // A receive is zero-terminated in the actor's buffer.
        std::vector<char> buffer(piece.begin(), piece.end());
        buffer.push_back('\0');
        actor.OnReceive(buffer.data(), static_cast<int32_t>(piece.size()));
        // As the server does: a connection whose answers pile up unread is read no further.
        if (actor.WantsClose() || actor.IsOutputFull()) {
            break;
        }
    }
    return 0;
}
