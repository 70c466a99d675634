// SPDX-License-Identifier: GPL-2.0-or-later
// The secret key as ssh treats a private key: used only when this user
// alone may read it and it is no link; --league-keygen never touches a key
// that is there and prints its member line again.
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include "league/commands.h"
#include "league/league_fixture.h"
#include "support/case_names.h"

namespace kestrel::testing {
namespace {

struct KeyCase {
    const char* name;
    mode_t mode;
    bool link;         // the key's name is a link to the key file
    std::string told;  // "" when the key is used
};
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class LeagueSecretKeys : public LeagueTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    // The fixture's key, given the case's mode and, for a link, kept under
    // another name that league.key points to.
    void PlaceKey() {
        const KeyCase& c = GetParam();
        if (c.link) {
            std::filesystem::rename(dir / "league.key", dir / "real.key");
            std::filesystem::create_symlink(dir / "real.key", dir / "league.key");
        }
        ASSERT_EQ(::chmod((dir / (c.link ? "real.key" : "league.key")).c_str(), c.mode), 0);
    }
    std::string KeyPath() const { return (dir / "league.key").string(); }
};

TEST_P(LeagueSecretKeys, OnlyAPrivateKeyIsUsed) {
    PlaceKey();
    const KeyCase& c = GetParam();
    SigningKey key;
    const std::string told = c.told.empty() ? "" : "the secret key " + KeyPath() + c.told;
    const FileResult read = ReadKeyFile(KeyPath(), key);
    EXPECT_EQ(read.Failed(), !told.empty());
    EXPECT_EQ(FailureReason(read.failure).substr(0, told.size()), told);
    if (told.empty()) {
        EXPECT_EQ(key.Public(), KeyOfNode(101)->Public());
    }
}

// A refused key sends nothing, and --league-keygen leaves it as it is.
TEST_P(LeagueSecretKeys, RefusedKeyStays) {
    PlaceKey();
    const KeyCase& c = GetParam();
    const std::string keyText = ReadFile("league.key");
    WriteFile("KESTRL.SCR", "\"12-20-1993\"\r\n\"Ann Walker\"\r\n\" 72\"\r\n");
    CommandOutput run;
    EXPECT_EQ(RunLeagueExchange("KESTRL.LEA", run), c.told.empty() ? 0 : 1) << run.err;
    EXPECT_EQ(FilesIn("out/kestrel/21-1-102").size(), c.told.empty() ? 1u : 0u);

    CommandOutput keygen;
    EXPECT_EQ(RunLeagueKeygen("KESTRL.LEA", keygen), c.told.empty() ? 0 : 1);
    EXPECT_EQ(keygen.out, c.told.empty() ? MemberLine(Node(101), KeyOfNode(101)->Public(), "Board 101") + "\n" : "");
    if (!c.told.empty()) {
        EXPECT_NE(keygen.err.find(c.told), std::string::npos) << keygen.err;
        EXPECT_NE(keygen.err.find("; it is left as it is\n"), std::string::npos) << keygen.err;
    }
    EXPECT_EQ(ReadFile("league.key"), keyText);
    struct stat info {};
    ASSERT_EQ(::lstat(KeyPath().c_str(), &info), 0);
    EXPECT_EQ(S_ISLNK(info.st_mode), c.link);
    if (!c.link) {
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

const std::string kPrivate = "; it is not used: make it private with chmod 600 ";

INSTANTIATE_TEST_SUITE_P(
    Table, LeagueSecretKeys,
    ::testing::Values(KeyCase{"owner only", 0600, false, ""}, KeyCase{"owner read only", 0400, false, ""},
                      KeyCase{"group readable", 0640, false, " may be read by other users (mode 0640)"},
                      KeyCase{"others readable", 0604, false, " may be read by other users (mode 0604)"},
                      KeyCase{"group writable", 0620, false, " may be read by other users (mode 0620)"},
                      KeyCase{"a link", 0600, true,
                              " is a symbolic link; it is not used: put the key file itself there"}),
    CaseNames());

// The mode's own message ends with the command that mends it.
TEST_F(LeagueTest, AnOpenKeyIsToldHowToMendIt) {
    ASSERT_EQ(::chmod("league.key", 0644), 0);
    SigningKey key;
    const FileResult read = ReadKeyFile((dir / "league.key").string(), key);
    EXPECT_TRUE(read.Failed());
    const std::string path = (dir / "league.key").string();
    EXPECT_EQ(FailureReason(read.failure),
              "the secret key " + path + " may be read by other users (mode 0644)" + kPrivate + path);
}

}  // namespace
}  // namespace kestrel::testing
