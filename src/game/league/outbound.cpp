// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/league/outbound.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "door/core/text.h"
#include "game/league/packet.h"
#include "platform/files/file_errors.h"
#include "platform/files/line_readers.h"
#include "platform/files/regular_files.h"
#include "platform/files/replacements.h"

namespace kestrel {

namespace {

namespace fs = std::filesystem;

// "<net><node>" as four lower-case hex digits each.
std::string NodeBase(const FtnAddress& address) {
    char text[9];
    std::snprintf(text, sizeof text, "%04x%04x", static_cast<unsigned>(address.net),
                  static_cast<unsigned>(address.node));
    return text;
}

// The busy flag: whoever makes it owns the destination until it is
// removed. It is made as a hard link to one file of this run that holds
// our process number: a link, like an open with O_EXCL, fails when the
// name exists, and a thousand flags then cost no thousand new files.
class BusyFlag {
public:
    BusyFlag(const std::string& model, std::string path) : path_(std::move(path)) {
        if (::link(model.c_str(), path_.c_str()) == 0) {
            held_ = true;
        } else {
            error_ = errno;
        }
    }
    ~BusyFlag() {
        if (held_) ::unlink(path_.c_str());
    }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;
    bool Held() const { return held_; }
    int Error() const { return error_; }

private:
    std::string path_;
    bool held_ = false;
    int error_ = 0;
};

// The packet files lying in a queue directory, in name order.
std::vector<std::string> QueuedFiles(const std::string& directory) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        FtnAddress origin;
        uint64_t sequence = 0;
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(error) && ParsePacketFileName(name, origin, sequence)) {
            files.push_back(it->path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A flow file's text by its exact name; a missing or unreadable one lists
// nothing. (File streams would bring the whole locale machinery into the
// door for two small reads.)
std::string FlowFileText(const std::string& flowFile) {
    std::string text;
    FileResult result;
    const int fd = OpenRegularFile(flowFile, O_RDONLY | O_CLOEXEC, "reading", result);
    if (fd < 0) return text;
    if (ReadAllBytes(fd, text, kLongestWholeFile) != 0) text.clear();
    ::close(fd);
    return text;
}

// The next line of rest without its LF (a last line may lack one); false
// once rest is used up.
bool NextFlowLine(std::string_view& rest, std::string& line) {
    if (rest.empty()) return false;
    const size_t end = rest.find('\n');
    line.assign(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return true;
}

// The paths a flow file lists, whatever the sign in front of them.
// The mailer's file is opened by its exact name (no search without regard
// to case: the outbound holds one flow file for every node).
std::set<std::string> ListedPaths(const std::string& flowFile) {
    std::set<std::string> listed;
    const std::string text = FlowFileText(flowFile);
    std::string_view rest = text;
    std::string line;
    while (NextFlowLine(rest, line)) {
        std::string path = Trim(line);
        if (!path.empty() && std::strchr("^#~-!@", path[0]) != nullptr) path.erase(0, 1);
        if (!path.empty()) listed.insert(path);
    }
    return listed;
}

// Appends to the flow file without waiting for the disk: a line lost in a
// crash is written again by the next run, which lists every queued file
// the flow file does not name. (With a thousand members, waiting for each
// flow file would cost most of a run.)
bool AppendLines(const std::string& flowFile, std::string_view lines) {
    const int fd = ::open(flowFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    while (!lines.empty()) {
        const ssize_t written = ::write(fd, lines.data(), lines.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        lines.remove_prefix(static_cast<size_t>(written));
    }
    return ::close(fd) == 0;
}

// Of the packets queued for one destination only the newest of each origin
// is worth sending: a member takes in nothing older than what it has. The
// older ones are taken out of queued and handed back.
std::vector<std::string> TakeSuperseded(std::vector<std::string>& queued) {
    std::map<FtnAddress, std::pair<uint64_t, std::string>> newest;
    std::vector<std::string> superseded;
    for (const std::string& path : queued) {
        FtnAddress origin;
        uint64_t sequence = 0;
        ParsePacketFileName(fs::path(path).filename().string(), origin, sequence);
        auto [entry, first] = newest.try_emplace(origin, sequence, path);
        if (first) continue;
        if (entry->second.first < sequence) {
            superseded.push_back(entry->second.second);
            entry->second = {sequence, path};
        } else {
            superseded.push_back(path);
        }
    }
    queued.clear();
    for (const auto& [origin, kept] : newest) queued.push_back(kept.second);
    std::sort(queued.begin(), queued.end());
    return superseded;
}

// Rewrites the flow file without the lines of the given paths, keeping
// every other line (other mail for the node) as it stands.
FileResult DropListedLines(const std::string& flowFile, const std::set<std::string>& paths) {
    const std::string text = FlowFileText(flowFile);
    std::string_view rest = text;
    std::string kept;
    std::string line;
    bool dropped = false;
    while (NextFlowLine(rest, line)) {
        std::string path = Trim(line);
        if (!path.empty() && std::strchr("^#~-!@", path[0]) != nullptr) path.erase(0, 1);
        if (paths.count(TrimRight(std::string_view(path).substr(0, path.find('\r')))) != 0) {
            dropped = true;
            continue;
        }
        kept += line + "\n";
    }
    if (!dropped) return {};
    return WriteFileAtomic(flowFile, kept, Links::Refuse);
}

}  // namespace

std::string QueueDirectory(const std::string& outbound, const FtnAddress& destination) {
    return outbound + "/kestrel/" + std::to_string(destination.zone) + "-" + std::to_string(destination.net) + "-" +
           std::to_string(destination.node);
}

std::string FlowFilePath(const std::string& outbound, const FtnAddress& destination) {
    return outbound + "/" + NodeBase(destination) + ".flo";
}

std::string BusyFlagPath(const std::string& outbound, const FtnAddress& destination) {
    return outbound + "/" + NodeBase(destination) + ".bsy";
}

ErrorCode QueuePacket(const std::string& outbound, const FtnAddress& destination, std::string_view fileName,
                      std::string_view bytes, std::string& why) {
    const std::string directory = QueueDirectory(outbound, destination);
    std::error_code made;
    fs::create_directories(directory, made);
    if (made) {
        why = "cannot make " + directory + ": " + made.message();
        return DosErrorFromErrno(made.value());
    }
    const std::string path = directory + "/" + std::string(fileName);
    const FileResult written = WriteFileAtomic(path, bytes, Links::Refuse);
    if (written.Failed()) {
        why = "cannot write " + path + ": " + FailureReason(written.failure);
    }
    return written.code;
}

BusyFlagModel::BusyFlagModel(const std::string& outbound) {
    path_ = outbound + "/kestrel/busy." + std::to_string(::getpid());
    std::error_code ignored;
    fs::create_directories(outbound + "/kestrel", ignored);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error_ = errno;
        path_.clear();
        return;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    (void)!::write(fd, pid.data(), pid.size());
    ::close(fd);
}

BusyFlagModel::~BusyFlagModel() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

AttachResult AttachQueuedPackets(const std::string& outbound, const FtnAddress& destination,
                                 const BusyFlagModel& model) {
    AttachResult result;
    std::vector<std::string> queued = QueuedFiles(QueueDirectory(outbound, destination));
    if (queued.empty()) return result;
    if (model.Path().empty()) {
        result.outcome = AttachOutcome::Failed;
        result.why = "cannot make the busy flag in " + outbound + "/kestrel: " + std::strerror(model.Error());
        return result;
    }
    const BusyFlag busy(model.Path(), BusyFlagPath(outbound, destination));
    if (!busy.Held()) {
        result.outcome = busy.Error() == EEXIST ? AttachOutcome::Busy : AttachOutcome::Failed;
        result.why = "cannot make the busy flag " + BusyFlagPath(outbound, destination) + ": " +
                     std::strerror(busy.Error());
        return result;
    }
    const std::string flowFile = FlowFilePath(outbound, destination);
    const std::vector<std::string> superseded = TakeSuperseded(queued);
    if (!superseded.empty()) {
        // The mailer never finds a line for a file that is gone: the lines
        // go first, then the files.
        const FileResult rewritten = DropListedLines(flowFile, {superseded.begin(), superseded.end()});
        if (rewritten.Failed()) {
            result.outcome = AttachOutcome::Failed;
            result.why = "cannot rewrite " + flowFile + ": " + FailureReason(rewritten.failure);
            return result;
        }
        for (const std::string& path : superseded) ::unlink(path.c_str());
        result.dropped = static_cast<int>(superseded.size());
    }
    const std::set<std::string> listed = ListedPaths(flowFile);
    std::string lines;
    for (const std::string& path : queued) {
        if (listed.count(path) == 0) {
            lines += "^" + path + "\n";
            ++result.files;
        }
    }
    result.outcome = AttachOutcome::Attached;
    if (lines.empty()) return result;
    if (!AppendLines(flowFile, lines)) {
        result.outcome = AttachOutcome::Failed;
        result.files = 0;
        result.why = "cannot add to " + flowFile + ": " + std::strerror(errno);
    }
    return result;
}

}  // namespace kestrel
