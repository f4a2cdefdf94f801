#pragma once

#include <cstdint>
#include <string>

namespace vordane {
namespace platform {

// What the process can learn about the machine it runs on and the other processes there.

// The kernel's release as major and minor numbers (6 and 1 for "6.1.0-18-amd64"). TRUE ON
// FAILURE, leaving both untouched.
bool GetKernelVersion(int32_t& major, int32_t& minor);

// Reads a kernel release text: a decimal major, ".", a decimal minor, then anything. TRUE ON
// FAILURE (a part missing or beyond 32 bits), leaving both untouched.
bool ParseKernelRelease(const std::string& release, int32_t& major, int32_t& minor);

// The machine's physical memory in MiB, rounded down; 0 when it cannot be told.
uint64_t GetPhysicalMemoryMiB();

// The number of running processes whose executable file, as the kernel started it, has the
// name (the part after the last "/"; UTF-8). A process counts by its file, not by the name it
// gives itself; one whose file we may not see (another user's without privileges, a kernel
// thread) is not counted.
int32_t CountProcessesByExecutable(const std::string& fileName);

// Whether a process with that id runs: a thread's id is no process, and a process that has
// ended but was not yet reaped by its parent does not run.
bool IsProcessRunning(uint32_t processId);

// The error number of the last failed system call of this thread.
int GetLastErrorNumber();

// The system's text for an error number, in the language of the process's locale.
std::string GetErrorText(int errorNumber);

} // namespace platform
} // namespace vordane
