// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/platform.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrel {

namespace {
Platform& Installed() {
    static Platform platform;
    return platform;
}
}  // namespace

Platform& CurrentPlatform() { return Installed(); }

void InstallPlatform(const Platform& platform) { Installed() = platform; }

RandomSource& TheRandomSource() {
    static SystemRandomSource system;
    return Installed().random ? *Installed().random : system;
}

void WriteStandardError(std::string_view text) {
    if (Installed().errors) Installed().errors->Write(text);
}

void WriteSystemLog(std::string_view line) {
    if (Installed().systemLog) Installed().systemLog->Write(line);
}

std::string GetEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

namespace {

// The lowest address of the main thread's stack mapping, 0 when unknown.
uintptr_t StackMappingStart() {
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return 0;
    char line[512];
    uintptr_t start = 0;
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        uintmax_t low = 0;
        uintmax_t high = 0;
        if (std::strstr(line, "[stack]") != nullptr && std::sscanf(line, "%jx-%jx", &low, &high) == 2) {
            start = static_cast<uintptr_t>(low);
            break;
        }
    }
    std::fclose(maps);
    return start;
}

// Start-up went deep (the terminfo reader alone keeps a 32 KiB buffer on the
// stack); the pages below the caller's frame are zeroed again when the stack
// next grows into them. A margin stays for this function and signal handlers.
void ReleaseStackBelowHere() {
    constexpr uintptr_t kMarginBytes = 16384;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = StackMappingStart();
    char here = 0;
    const uintptr_t below = (reinterpret_cast<uintptr_t>(&here) - kMarginBytes) & ~(page - 1);
    if (start == 0 || below <= start) return;
    madvise(reinterpret_cast<void*>(start), below - start, MADV_DONTNEED);
}

}  // namespace

void ReturnFreedMemory() {
    ReleaseStackBelowHere();
    malloc_trim(0);
}

}  // namespace kestrel
