#include "platform/platform.h"

#include <cstdlib>

namespace kestrel {

namespace {
Platform& Installed() {
    static Platform platform;
    return platform;
}
}  // namespace

Platform& CurrentPlatform() { return Installed(); }

void InstallPlatform(const Platform& platform) { Installed() = platform; }

void WriteStandardError(std::string_view text) {
    if (Installed().errors) Installed().errors->Write(text);
}

std::string GetEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

}  // namespace kestrel
