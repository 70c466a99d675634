// SPDX-License-Identifier: GPL-2.0-or-later
// scripts/install-deps.sh on a machine without sudo, run by a user who is
// not root: it says what root must run, instead of dying on "sudo: command
// not found".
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

TEST(InstallDeps, WithoutSudoSaysWhatToRunAsRoot) {
    char pattern[] = "/tmp/kestrel-deps-XXXXXX";
    const std::filesystem::path bin = mkdtemp(pattern);
    // Nothing is installed, the user is not root, and there is no sudo.
    WriteTool(bin / "dpkg-query", "exit 1");
    WriteTool(bin / "id", "echo 1000");
    WriteTool(bin / "apt-get", "echo apt-get was run >&2; exit 0");
    for (const char* tool : {"grep"}) std::filesystem::create_symlink("/usr/bin/" + std::string(tool), bin / tool);
    const std::string command = "PATH='" + bin.string() +
                                "' /bin/bash " KESTREL_SOURCE_DIR "/scripts/install-deps.sh play 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    std::filesystem::remove_all(bin);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    EXPECT_NE(output.find("there is no sudo; run as root:\n"
                          "  apt-get update && apt-get install -y --no-install-recommends g++ cmake ninja-build "
                          "libncurses-dev libsodium-dev\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("apt-get was run"), std::string::npos) << output;
    EXPECT_EQ(output.find("command not found"), std::string::npos) << output;
}

}  // namespace
}  // namespace kestrel::testing
