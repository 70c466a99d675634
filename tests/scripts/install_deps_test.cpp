// SPDX-License-Identifier: GPL-2.0-or-later
// scripts/install-deps.sh on a machine without sudo, run by a user who is
// not root: it says what root must run, instead of dying on "sudo: command
// not found"; and where it installs, apt-get asks no debconf questions.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace kestrel::testing {
namespace {

void WriteTool(const std::filesystem::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Runs the script for `play` with only the tools in bin on the path; its
// output (both streams) and exit status. The directory is removed.
std::string RunInstallDeps(const std::filesystem::path& bin, int& status) {
    const std::string command = "PATH='" + bin.string() +
                                "' /bin/bash " KESTREL_SOURCE_DIR "/scripts/install-deps.sh play 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    char buffer[512];
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    status = pclose(pipe);
    std::filesystem::remove_all(bin);
    return output;
}

TEST(InstallDeps, WithoutSudoSaysWhatToRunAsRoot) {
    char pattern[] = "/tmp/kestrel-deps-XXXXXX";
    const std::filesystem::path bin = mkdtemp(pattern);
    // Nothing is installed, the user is not root, and there is no sudo.
    WriteTool(bin / "dpkg-query", "exit 1");
    WriteTool(bin / "id", "echo 1000");
    WriteTool(bin / "apt-get", "echo apt-get was run >&2; exit 0");
    for (const char* tool : {"grep"}) std::filesystem::create_symlink("/usr/bin/" + std::string(tool), bin / tool);
    int status = -1;
    const std::string output = RunInstallDeps(bin, status);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    EXPECT_NE(output.find("there is no sudo; run as root:\n"
                          "  apt-get update && apt-get install -y --no-install-recommends g++ cmake ninja-build "
                          "libncurses-dev libsodium-dev\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("apt-get was run"), std::string::npos) << output;
    EXPECT_EQ(output.find("command not found"), std::string::npos) << output;
}

// Root, or a user through a sudo that resets the environment as the real
// one does: apt-get runs with DEBIAN_FRONTEND=noninteractive each time.
TEST(InstallDeps, AptGetAsksNoQuestions) {
    const struct {
        const char* id;
        const char* sudo;  // the sudo on the path, "" for none
    } cases[] = {{"0", ""}, {"1000", "exec /usr/bin/env -i PATH=\"$PATH\" \"$@\""}};
    for (const auto& c : cases) {
        char pattern[] = "/tmp/kestrel-deps-XXXXXX";
        const std::filesystem::path bin = mkdtemp(pattern);
        WriteTool(bin / "dpkg-query", "exit 1");
        WriteTool(bin / "id", std::string("echo ") + c.id);
        WriteTool(bin / "apt-get", "echo \"apt-get $1 DEBIAN_FRONTEND=$DEBIAN_FRONTEND\"");
        if (*c.sudo) WriteTool(bin / "sudo", c.sudo);
        for (const char* tool : {"grep", "env"}) {
            std::filesystem::create_symlink("/usr/bin/" + std::string(tool), bin / tool);
        }
        int status = -1;
        const std::string output = RunInstallDeps(bin, status);

        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        EXPECT_EQ(output,
                  "apt-get update DEBIAN_FRONTEND=noninteractive\n"
                  "apt-get install DEBIAN_FRONTEND=noninteractive\n")
            << "id " << c.id;
    }
}

}  // namespace
}  // namespace kestrel::testing
