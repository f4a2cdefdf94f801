// The engine's log over the debugger channel, read by a debugger in a second process that the
// test starts and polls in step with the engine's frames.
#include "tests/support/EngineTest.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/ipc/CProcessCommunication.h"
#include "platform/os/SharedObjects.h"

namespace vordane::test {

namespace {

bool ReadAll(int descriptor, void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(descriptor, bytes, size);
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int descriptor, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(descriptor, bytes, size);
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The debugger's side: records every request and answers it unchanged.
class DebuggerServer : public CProcessCommunication {
public:
    DebuggerServer() : CProcessCommunication("Vordane_Debug", 65536) {}
    std::vector<std::string> received;

protected:
    void OnRequest(uint8_t* message, uint32_t& length) override
    {
        received.emplace_back(reinterpret_cast<const char*>(message), length);
    }
};

// A debugger in a child process. It creates the channel, and on each "poll" command polls it
// once and reports the messages that arrived, each as its length and its bytes.
class DebuggerProcess {
public:
    ~DebuggerProcess() { Stop(); }

    // TRUE ON FAILURE. A crashing debugger ends right after creating the channel, leaving
    // its objects behind.
    bool Start(bool crash = false)
    {
        int commands[2];
        int reports[2];
        if (pipe(commands) != 0 || pipe(reports) != 0) {
            return true;
        }
        m_child = fork();
        if (m_child < 0) {
            return true;
        }
        if (m_child == 0) {
            close(commands[1]);
            close(reports[0]);
            Serve(commands[0], reports[1], crash);
        }
        close(commands[0]);
        close(reports[1]);
        m_commands = commands[1];
        m_reports = reports[0];
        char ready = 0;
        return !ReadAll(m_reports, &ready, 1) || ready != 'R';
    }

    // One poll of the debugger; the messages it received in it.
    std::vector<std::string> Poll()
    {
        std::vector<std::string> messages;
        uint32_t count = 0;
        if (!WriteAll(m_commands, "p", 1) || !ReadAll(m_reports, &count, sizeof count)) {
            ADD_FAILURE() << "the debugger is gone";
            return messages;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t length = 0;
            ReadAll(m_reports, &length, sizeof length);
            std::string message(length, '\0');
            ReadAll(m_reports, &message[0], length);
            messages.push_back(message);
        }
        return messages;
    }

    // Ends the debugger; true when it ended as it should.
    bool Stop()
    {
        if (m_child <= 0) {
            return true;
        }
        close(m_commands);
        close(m_reports);
        int status = 0;
        waitpid(m_child, &status, 0);
        m_child = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    [[noreturn]] static void Serve(int commands, int reports, bool crash)
    {
        int result = 0;
        {
            DebuggerServer server;
            if (!server.IsConnected()) {
                WriteAll(reports, "F", 1);
                _exit(1);
            }
            WriteAll(reports, "R", 1);
            if (crash) {
                _exit(0);
            }
            char command = 0;
            size_t reported = 0;
            while (ReadAll(commands, &command, 1)) {
                server.Update();
                const auto count = static_cast<uint32_t>(server.received.size() - reported);
                bool written = WriteAll(reports, &count, sizeof count);
                for (; reported < server.received.size(); ++reported) {
                    const std::string& message = server.received[reported];
                    const auto length = static_cast<uint32_t>(message.size());
                    written = written && WriteAll(reports, &length, sizeof length) &&
                        WriteAll(reports, message.data(), message.size());
                }
                if (!written) {
                    result = 1;
                    break;
                }
            }
        }
        _exit(result);
    }

    pid_t m_child = 0;
    int m_commands = -1;
    int m_reports = -1;
};

class DebuggerChannelTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // This run's own channel names: runs on one machine never meet.
        platform::SetSharedNamePrefix("vordane-test-" + std::to_string(getpid()) + "-");
        CDynamicVariables::GetInstance()->SetInt("ini.DebugMode", 2);
        CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 3);
        Write("main.iet", "[macrodel file=a]\n[macrodel file=b]\n[stop]\n");
    }

    void TearDown() override
    {
        EngineTest::TearDown();
        platform::SetSharedNamePrefix(std::string());
    }
};

} // namespace

TEST_F(DebuggerChannelTest, TheDebuggerReadsTheLogOfEachFrameAndTheExitAfterACrashedRun)
{
    {
        DebuggerProcess crashed;
        ASSERT_FALSE(crashed.Start(true));
        EXPECT_TRUE(crashed.Stop());
    }
    DebuggerProcess debugger;
    ASSERT_FALSE(debugger.Start()) << "a crashed debugger's channel does not block a new one";
    ASSERT_FALSE(Boot());
    ASSERT_NE(m_engine->GetDebuggerChannel(), nullptr);
    EXPECT_TRUE(m_engine->GetDebuggerChannel()->IsConnected());

    // The frame's trace is sent by the next frame, as one message with its terminating zero.
    Frame(2000);
    EXPECT_TRUE(debugger.Poll().empty());
    m_engine->LogMessage(1, "between frames");
    Frame(2016);
    const std::vector<std::string> expected = {
        std::string("main.iet(1): macrodel file=\"a\"\nmain.iet(2): macrodel file=\"b\"\nmain.iet(3): stop\n"
                    "between frames\n") +
        '\0'};
    EXPECT_EQ(debugger.Poll(), expected);

    Frame(2032); // sees the reply
    m_engine.reset();
    EXPECT_EQ(debugger.Poll(), std::vector<std::string>{std::string("EXIT\0", 5)});
    EXPECT_TRUE(debugger.Stop());
}

TEST_F(DebuggerChannelTest, TheExitWaitsForTheReplyAndIsDroppedWithoutIt)
{
    DebuggerProcess debugger;
    ASSERT_FALSE(debugger.Start());
    ASSERT_FALSE(Boot());
    Frame(2000);
    Frame(2016);
    m_engine.reset();
    const std::vector<std::string> messages = debugger.Poll();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("main.iet(1): ", 0), 0u);
    EXPECT_TRUE(debugger.Poll().empty());
}

TEST_F(DebuggerChannelTest, AChannelOpenedBeforeTheDebuggerStaysSilent)
{
    ASSERT_FALSE(Boot());
    ASSERT_NE(m_engine->GetDebuggerChannel(), nullptr);
    EXPECT_FALSE(m_engine->GetDebuggerChannel()->IsConnected());
    DebuggerProcess debugger;
    ASSERT_FALSE(debugger.Start());
    // A reset keeps the channel it has: the engine opens one once.
    ASSERT_FALSE(m_engine->Boot());
    Frame(2000);
    Frame(2016);
    m_engine.reset();
    EXPECT_TRUE(debugger.Poll().empty());
    EXPECT_TRUE(debugger.Stop());
}

TEST_F(DebuggerChannelTest, NoChannelIsOpenedOutsideTheDebuggerMode)
{
    CDynamicVariables::GetInstance()->SetInt("ini.DebugMode", 1);
    DebuggerProcess debugger;
    ASSERT_FALSE(debugger.Start());
    ASSERT_FALSE(Boot());
    EXPECT_EQ(m_engine->GetDebuggerChannel(), nullptr);
    Frame(2000);
    m_engine.reset();
    EXPECT_TRUE(debugger.Poll().empty());
}

} // namespace vordane::test
