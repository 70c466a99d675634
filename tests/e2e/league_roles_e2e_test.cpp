// SPDX-License-Identifier: GPL-2.0-or-later
// The league where Debian splits the roles: three BBSes (a hub and two
// members) set up by the steps of dist/league/README.md, its commands run
// as written where a test can (the system's paths moved under the test's
// directory, the BBS's user a numeric one). binkd runs as `ftn` as
// binkd.service starts it, the league commands as the BBS's user in the
// group `ftn`, the poll as `ftn`, each with the umask cron gives it. The
// packets leave every outbound, and every member's bulletins are the same.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <grp.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/binkd_node.h"
#include "support/other_user.h"
#include "support/run_program.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBinkd = "/usr/sbin/binkd";
constexpr uid_t kFtnUser = 64000;  // Debian's binkd package makes ftn:ftn with these ids
constexpr gid_t kFtnGroup = 64000;
constexpr gid_t kAdmGroup = 4;
constexpr uid_t kFirstBbsUser = 64311;  // each BBS's user, with a group of the same number
constexpr int kCommandMs = 20000;
constexpr int kArrivalMs = 30000;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string ScoreEntry(const std::string& date, const std::string& name, const std::string& score) {
    return "\"" + date + "\"\r\n\"" + name + "\"\r\n\"" + score + "\"\r\n";
}

// The lines of the README's command blocks (indented), comments left out.
std::vector<std::string> ReadmeCommands() {
    std::vector<std::string> commands;
    std::istringstream readme(ReadText(fs::path(KESTREL_SOURCE_DIR) / "dist/league/README.md"));
    std::string line;
    while (std::getline(readme, line)) {
        if (line.rfind("       ", 0) != 0) continue;
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line[start] != '#') commands.push_back(line.substr(start));
    }
    return commands;
}

// binkd as binkd.service starts it: `binkd /etc/binkd/binkd.cfg -q -C` as
// ftn:ftn with the service's umask, ended with the test.
class MailerService {
public:
    MailerService(const fs::path& config, const fs::path& output) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ != 0) {
            if (out >= 0) close(out);
            return;
        }
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const gid_t groups[] = {kFtnGroup};
        const int null = open("/dev/null", O_RDONLY);
        if (getppid() != parent || out < 0 || null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
            setgroups(1, groups) != 0 || setgid(kFtnGroup) != 0 || setuid(kFtnUser) != 0 || chdir("/") != 0) {
            _exit(127);
        }
        umask(022);
        execl(kBinkd, kBinkd, config.c_str(), "-q", "-C", static_cast<char*>(nullptr));
        _exit(127);
    }
    ~MailerService() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (ReapWithin(pid_, kCommandMs) < 0) {
            kill(pid_, SIGKILL);
            ReapWithin(pid_, kCommandMs);
        }
    }
    MailerService(const MailerService&) = delete;
    MailerService& operator=(const MailerService&) = delete;
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// One BBS: its own copy of the system's directories under sys.
struct Bbs {
    std::string name;
    int node = 0;
    uid_t user = 0;
    int port = 0;
    fs::path sys;
    fs::path door;  // the door's copy that every user of the test may run
    std::unique_ptr<MailerService> binkd;

    std::string Address() const { return "21:1/" + std::to_string(node); }
    // A path or command of the README on this BBS's system.
    std::string OnSystem(std::string text) const {
        for (const std::string path : {"/var/spool/ftn", "/var/log/binkd", "/etc/binkd", "/bbs/"}) {
            ReplaceAll(text, path, sys.string() + path);
        }
        ReplaceAll(text, "/usr/games/kestrel-golf", door.string());
        ReplaceAll(text, "-o node1 ", "-o " + std::to_string(user) + " ");
        return text;
    }
    fs::path Door() const { return sys / "bbs/doors/kestrel"; }
    fs::path Outbound() const { return sys / "var/spool/ftn/kestrelnet"; }
    fs::path Inbound() const { return sys / "var/spool/ftn/inb"; }
    std::string Log() const { return ReadText(sys / "var/log/binkd/binkd"); }
    std::string Bulletin(const char* suffix = "") const {
        return ReadText(sys / ("bbs/bulletins/KGLEAGUE" + std::string(suffix)));
    }
    size_t PacketsWaiting() const { return FilesMatching(Inbound(), "kg-*.klp").size(); }
    RunIdentity BbsUser() const { return {user, user, {user, kFtnGroup}, 022}; }
};

class LeagueRoles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RunningAsRoot()) {
            GTEST_SKIP() << "binkd runs as ftn and the league as the BBS's user: only root may start them as those";
        }
        ASSERT_EQ(access(kBinkd, X_OK), 0) << "binkd is not installed: scripts/install-deps.sh test";
        char pattern[] = "/tmp/kestrel-roles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Every user of the test must reach its BBS's directories.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        commands_ = ReadmeCommands();
        // The build tree may be out of the other users' reach (a clone in a
        // directory of mode 0700): they run a copy of the door.
        door_ = root_ / "kestrel-golf";
        fs::copy_file(KESTREL_BINARY, door_);
        fs::permissions(door_, fs::perms(0755));
    }
    void TearDown() override {
        for (auto& bbs : bbses_) bbs->binkd.reset();
        if (root_.empty()) return;
        if (HasFailure()) {
            std::printf("the BBSes' directories and binkd logs are kept in %s\n", root_.c_str());
        } else {
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
    }

    // The README's command that starts so; the test fails without it.
    std::string Command(const std::string& start) const {
        for (const std::string& command : commands_) {
            if (command.rfind(start, 0) == 0) return command;
        }
        ADD_FAILURE() << "dist/league/README.md has no command starting \"" << start << "\"";
        return "false";
    }
    std::vector<std::string> Commands(const std::string& start) const {
        std::vector<std::string> found;
        for (const std::string& command : commands_) {
            if (command.rfind(start, 0) == 0) found.push_back(command);
        }
        return found;
    }
    // The line of the README's /etc/cron.d file for the user, its command.
    std::string CronCommand(const std::string& user) const {
        const std::regex line("^[0-9*/,]+ +[0-9*/,]+ +\\* +\\* +\\* +" + user + " +(.*)$");
        std::smatch found;
        for (const std::string& command : commands_) {
            if (std::regex_match(command, found, line)) return found[1].str();
        }
        ADD_FAILURE() << "dist/league/README.md has no cron line for " << user;
        return "false";
    }

    static void AsRoot(const std::string& command, const fs::path& dir) {
        const ProgramRun run = RunProgram({"/bin/sh", "-c", command}, dir, kCommandMs);
        ASSERT_EQ(run.status, 0) << command << "\n" << run.out << run.err;
    }

    // What the Debian packages leave: binkd's spool and log, the BBS's door
    // directory owned by its user.
    Bbs& InstallBbs(const std::string& name, int node) {
        auto bbs = std::make_unique<Bbs>();
        bbs->name = name;
        bbs->node = node;
        bbs->user = kFirstBbsUser + static_cast<uid_t>(bbses_.size());
        bbs->sys = root_ / std::to_string(node);
        bbs->door = door_;
        for (const char* dir :
             {"var/spool/ftn/inb", "var/spool/ftn/outb", "var/log/binkd", "etc/binkd", "bbs/doors/kestrel", "sysop"}) {
            fs::create_directories(bbs->sys / dir);
        }
        for (const fs::path& dir :
             {bbs->sys / "var/spool/ftn", bbs->sys / "var/spool/ftn/inb", bbs->sys / "var/spool/ftn/outb"}) {
            EXPECT_EQ(chown(dir.c_str(), kFtnUser, kFtnGroup), 0);
        }
        EXPECT_EQ(chown((bbs->sys / "var/log/binkd").c_str(), kFtnUser, kAdmGroup), 0);
        EXPECT_EQ(chmod((bbs->sys / "var/log/binkd").c_str(), 0750), 0);
        EXPECT_EQ(chown(bbs->Door().c_str(), bbs->user, bbs->user), 0);
        bbses_.push_back(std::move(bbs));
        return *bbses_.back();
    }

    // dist/league/binkd.cfg as the BBS's sysop edits it: its own address,
    // name and port, the hub's node line (or, on the hub, one for each
    // member, which calls in), and delays short enough for a test.
    std::string BinkdConfig(const Bbs& bbs, const Bbs& hub) const {
        std::string text = ReadText(fs::path(KESTREL_SOURCE_DIR) / "dist/league/binkd.cfg");
        const std::string example = "node 21:1/100@kestrelnet hub.kestrelnet.example.org:24554 Ch4ngeMe-101\n";
        EXPECT_NE(text.find(example), std::string::npos);
        std::string nodes;
        if (&bbs == &hub) {
            for (const auto& member : bbses_) {
                if (member.get() != &hub)
                    nodes += "node " + member->Address() + "@kestrelnet - " + Password(*member) + "\n";
            }
        } else {
            nodes = "node 21:1/100@kestrelnet 127.0.0.1:" + std::to_string(hub.port) + " " + Password(bbs) + "\n";
        }
        ReplaceAll(text, example, nodes);
        ReplaceAll(text, "address 21:1/101@kestrelnet", "address " + bbs.Address() + "@kestrelnet");
        ReplaceAll(text, "sysname \"North Shore BBS\"", "sysname \"" + bbs.name + "\"");
        ReplaceAll(text, "iport 24554", "iport " + std::to_string(bbs.port) + "\nlisten 127.0.0.1");
        ReplaceAll(text, "rescan-delay 1m", "rescan-delay 1");
        ReplaceAll(text, "call-delay 1m", "call-delay 1");
        return bbs.OnSystem(text);
    }
    static std::string Password(const Bbs& member) { return "Ch4ngeMe-" + std::to_string(member.node); }

    // dist/league/KESTRL.LEA with the BBS's own address and name.
    static std::string LeagueSetup(const Bbs& bbs) {
        std::string text = ReadText(fs::path(KESTREL_SOURCE_DIR) / "dist/league/KESTRL.LEA");
        ReplaceAll(text, "Address   = 21:1/101", "Address   = " + bbs.Address());
        ReplaceAll(text, "BbsName   = North Shore BBS", "BbsName   = " + bbs.name);
        return bbs.OnSystem(text);
    }

    // A file the sysop puts in the door directory, the BBS's user's.
    static void PutInDoor(const Bbs& bbs, const std::string& name, const std::string& text) {
        WriteText(bbs.Door() / name, text);
        EXPECT_EQ(chown((bbs.Door() / name).c_str(), bbs.user, bbs.user), 0);
    }

    // The steps of the README on one BBS, up to its member line.
    std::string Join(Bbs& bbs, const Bbs& hub) {
        WriteText(bbs.sys / "sysop/binkd.cfg", BinkdConfig(bbs, hub));
        for (const std::string& command : Commands("install ")) AsRoot(bbs.OnSystem(command), bbs.sys / "sysop");
        for (const std::string& command : Commands("chmod ")) AsRoot(bbs.OnSystem(command), bbs.sys / "sysop");
        PutInDoor(bbs, "KESTRL.LEA", LeagueSetup(bbs));
        const std::string keygen = Command("runuser -u node1 -- ");
        const ProgramRun made =
            RunProgramAs(bbs.BbsUser(),
                         {"/bin/sh", "-c", bbs.OnSystem(keygen.substr(std::strlen("runuser -u node1 -- ")))}, "/",
                         kCommandMs);
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.out.rfind(bbs.Address() + " ", 0), 0u) << made.out;
        return made.out;
    }

    // The cron lines, each as its user with cron's umask.
    static void LeagueRun(const Bbs& bbs, const std::string& command) {
        const ProgramRun run = RunProgramAs(bbs.BbsUser(), {"/bin/sh", "-c", bbs.OnSystem(command)}, "/", kCommandMs);
        EXPECT_EQ(run.status, 0) << bbs.name << ":\n" << run.out << run.err;
        EXPECT_EQ(run.err, "") << bbs.name;
        EXPECT_FALSE(fs::exists(bbs.Door() / "KESTRL.ERR")) << ReadText(bbs.Door() / "KESTRL.ERR");
    }
    static void PollRun(const Bbs& bbs, const std::string& command) {
        const RunIdentity ftn{kFtnUser, kFtnGroup, {kFtnGroup}, 022};
        const ProgramRun run = RunProgramAs(ftn, {"/bin/sh", "-c", bbs.OnSystem(command)}, "/", kCommandMs);
        EXPECT_EQ(run.status, 0) << bbs.name << " poll:\n" << run.out << run.err << bbs.Log();
        EXPECT_EQ(run.out + run.err, "") << "cron would mail it every hour";
    }

    static bool Idle(const Bbs& bbs) {
        return FilesMatching(bbs.Outbound(), "*.bsy").empty() && FilesMatching(bbs.Outbound(), "*.csy").empty();
    }
    static void AwaitPackets(const Bbs& bbs, size_t count) {
        EXPECT_TRUE(WaitUntil([&] { return bbs.PacketsWaiting() >= count && Idle(bbs); }, kArrivalMs))
            << bbs.name << " has " << bbs.PacketsWaiting() << " packets of " << count << "\n"
            << bbs.Log();
    }
    // Every flow file and packet file the door made was sent and removed
    // by binkd.
    static void ExpectOutboundSent(const Bbs& bbs) {
        const auto left = [&] {
            std::vector<fs::path> files = FilesMatching(bbs.Outbound(), "*.?lo");
            std::error_code error;
            for (const auto& entry : fs::recursive_directory_iterator(bbs.Outbound() / "kestrel", error)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            return files;
        };
        EXPECT_TRUE(WaitUntil([&] { return left().empty() && Idle(bbs); }, kArrivalMs))
            << bbs.name << " still holds " << (left().empty() ? "a busy flag" : left().front().string()) << "\n"
            << bbs.Log();
    }

    fs::path root_;
    fs::path door_;
    std::vector<std::string> commands_;
    std::vector<std::unique_ptr<Bbs>> bbses_;
};

TEST_F(LeagueRoles, PacketsLeaveAndEveryBulletinIsEqual) {
    Bbs& hub = InstallBbs("Hub Central", 100);
    Bbs& north = InstallBbs("North Shore BBS", 101);
    Bbs& harbour = InstallBbs("Harbour Lights", 102);
    const std::vector<int> ports = FreeLoopbackPorts(bbses_.size());
    ASSERT_EQ(ports.size(), bbses_.size());
    for (size_t k = 0; k < bbses_.size(); ++k) bbses_[k]->port = ports[k];

    std::string members = "; Kestrel Net Open\n";
    for (const auto& bbs : bbses_) members += Join(*bbs, hub);
    ASSERT_FALSE(HasFailure());
    for (const auto& bbs : bbses_) {
        PutInDoor(*bbs, "MEMBERS.LST", members);
        struct stat key {};
        ASSERT_EQ(stat((bbs->Door() / "league.key").c_str(), &key), 0);
        EXPECT_EQ(key.st_uid, bbs->user);
        EXPECT_EQ(key.st_mode & 0777, 0600u);
    }
    PutInDoor(hub, "KESTRL.SCR", ScoreEntry("12-20-2026", "Hal Hub", " 88"));
    PutInDoor(north, "KESTRL.SCR", ScoreEntry("12-20-2026", "Ann Walker", " 78"));
    PutInDoor(harbour, "KESTRL.SCR",
              ScoreEntry("12-19-2026", "Cy Reed", " 74") + ScoreEntry("12-21-2026", "Di Fox", " 91"));

    for (const auto& bbs : bbses_) {
        bbs->binkd = std::make_unique<MailerService>(bbs->sys / "etc/binkd/binkd.cfg", bbs->sys / "binkd.out");
    }
    for (const auto& bbs : bbses_) {
        const std::string listening = "listen on 127.0.0.1:" + std::to_string(bbs->port);
        ASSERT_TRUE(WaitUntil([&] { return bbs->Log().find(listening) != std::string::npos; }, kArrivalMs))
            << bbs->name << ":\n"
            << bbs->Log() << ReadText(bbs->sys / "binkd.out");
    }

    const std::string leagueRun = CronCommand("node1");
    const std::string poll = CronCommand("ftn");
    // The hub queues its standings for the members; each member's run
    // queues its own for the hub, and its binkd calls the hub at once,
    // sending them and fetching the hub's.
    LeagueRun(hub, leagueRun);
    LeagueRun(north, leagueRun);
    LeagueRun(harbour, leagueRun);
    AwaitPackets(hub, 2);
    for (const Bbs* member : {&north, &harbour}) {
        AwaitPackets(*member, 1);
        ExpectOutboundSent(*member);
    }
    // The hub passes each member's packet on to the other; the members'
    // poll fetches them.
    LeagueRun(hub, leagueRun);
    PollRun(north, poll);
    PollRun(harbour, poll);
    for (const Bbs* member : {&north, &harbour}) AwaitPackets(*member, 2);
    ExpectOutboundSent(hub);
    for (const Bbs* member : {&north, &harbour}) LeagueRun(*member, leagueRun);

    for (const auto& bbs : bbses_) {
        EXPECT_EQ(bbs->PacketsWaiting(), 0u) << bbs->name;
        EXPECT_EQ(bbs->Bulletin(), hub.Bulletin()) << bbs->name << " against the hub";
        EXPECT_EQ(bbs->Bulletin("G"), hub.Bulletin("G")) << bbs->name << " against the hub";
        EXPECT_EQ(bbs->Bulletin(".html"), hub.Bulletin(".html")) << bbs->name << " against the hub";
        EXPECT_TRUE(bbs->binkd->Running()) << bbs->name;
    }
    for (const char* player : {"Hal Hub", "Ann Walker", "Cy Reed", "Di Fox"}) {
        EXPECT_NE(hub.Bulletin().find(player), std::string::npos) << player;
    }
    // binkd never failed to open what the door made.
    for (const auto& bbs : bbses_) EXPECT_EQ(bbs->Log().find("Permission denied"), std::string::npos) << bbs->Log();
}

}  // namespace
}  // namespace kestrel::testing
