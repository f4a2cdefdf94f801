#pragma once

#include <cstdint>
#include <string>

namespace vordane {
namespace platform {

// Named objects that processes of one user on this machine share: a block of memory and
// auto-reset events, the two halves of the engine's debugger channel. A name is a plain word
// ("Vordane_Debug_map") without "/"; it becomes "/" + prefix + word in the system's namespaces
// for shared memory and semaphores. Objects are created readable and writable by their owner
// only (mode 0600). They outlive the processes that use them unless removed, so the creating
// side removes its names when it closes them, and a creator replaces what a creator that
// ended without closing (a crash) left under its name.

// Put in front of every name from now on (empty by default); tests give each run its own names
// so that runs on one machine never meet.
void SetSharedNamePrefix(const std::string& prefix);

class SharedMemory {
public:
    SharedMemory();
    // Close.
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // A new object of size bytes, all zero. An object left under the name by a creator that has
    // ended is replaced; one whose creator still has it open is left alone and the call fails.
    // TRUE ON FAILURE.
    bool Create(const std::string& name, uint32_t size);
    // The object another process of this user created. TRUE ON FAILURE (none of that name, or
    // another user's).
    bool Open(const std::string& name);
    // Maps the whole object as it is now; size receives its byte count. Null on failure,
    // also for an object of 0 bytes.
    uint8_t* Map(uint32_t& size);
    void Unmap(uint8_t* view, uint32_t size);
    // Closes the object; the creating side also removes its name.
    void Close();
    bool IsOpen() const { return m_descriptor >= 0; }

private:
    int m_descriptor;
    std::string m_path;
    bool m_created;
};

class NamedEvent {
public:
    NamedEvent();
    // Close.
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // A new event, not set; whatever was left under the name is replaced. TRUE ON FAILURE.
    bool Create(const std::string& name);
    // The event another process of this user created. TRUE ON FAILURE (none of that name, or
    // another user's).
    bool Open(const std::string& name);
    // Sets the event; setting a set event changes nothing, so one signal is taken once.
    void Set();
    // Takes the signal without waiting: true when the event was set (it is reset then).
    bool TryTake();
    // Closes the event; the creating side also removes its name.
    void Close();
    bool IsOpen() const { return m_semaphore != nullptr; }

private:
    void* m_semaphore;
    std::string m_path;
    bool m_created;
};

} // namespace platform
} // namespace vordane
