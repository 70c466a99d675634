// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/outbound.h"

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

#include "core/text.h"
#include "league/packet.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_ownership.h"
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
            made_ = FileFailed("making the busy flag", path_, errno);
        }
    }
    ~BusyFlag() {
        if (held_) ::unlink(path_.c_str());
    }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;
    bool Held() const { return held_; }
    const FileResult& Made() const { return made_; }

private:
    std::string path_;
    bool held_ = false;
    FileResult made_;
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

// A flow file's text; a missing one is empty. The mailer's file is opened
// by its exact name (no search without regard to case: the outbound holds
// one flow file for every node), never through a link, and only when it is
// a regular file: a FIFO planted in its place would hold the run for ever.
bool ReadFlowFile(const std::string& flowFile, std::string& text, FileResult& result) {
    text.clear();
    const int fd = OpenRegularFile(flowFile, O_RDONLY | O_NOFOLLOW, "reading", result);
    if (fd < 0) {
        if (result.failure.systemError != ENOENT) return false;
        result = {};
        return true;
    }
    const int err = ReadAllBytes(fd, text, kLongestWholeFile);
    ::close(fd);
    if (err != 0) result = FileFailed("reading", flowFile, err);
    return err == 0;
}

// The path a flow file's line names, whatever the sign in front of it and
// whatever its line end.
std::string ListedPath(const std::string& line) {
    std::string path = Trim(std::string_view(line).substr(0, line.find('\r')));
    if (!path.empty() && std::strchr("^#~-!@", path[0]) != nullptr) path.erase(0, 1);
    return path;
}

// The paths a flow file lists.
bool ListedPaths(const std::string& flowFile, std::set<std::string>& listed, FileResult& result) {
    std::string text;
    if (!ReadFlowFile(flowFile, text, result)) return false;
    auto reader = LineReader::FromText(std::move(text));
    std::string line;
    while (reader->ReadLine(line)) {
        std::string path = ListedPath(line);
        if (!path.empty()) listed.insert(std::move(path));
    }
    return true;
}

// Appends to the flow file without waiting for the disk: a line lost in a
// crash is written again by the next run, which lists every queued file
// the flow file does not name. (With a thousand members, waiting for each
// flow file would cost most of a run.)
bool AppendLines(const std::string& flowFile, std::string_view lines, FileResult& result) {
    const int fd = OpenRegularFile(flowFile, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, "adding to", result, 0666);
    if (fd < 0) return false;
    // The mailer rewrites the lines it has sent: it needs to write the file.
    ShareWithDirectoryGroup(fd, flowFile);
    const bool written = WriteAllBytes(fd, lines);
    const int err = errno;
    if (::close(fd) != 0 || !written) {
        result = FileFailed("adding to", flowFile, written ? errno : err);
        return false;
    }
    return true;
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
    std::string text;
    FileResult read;
    if (!ReadFlowFile(flowFile, text, read)) return read;
    std::string kept;
    bool dropped = false;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (paths.count(ListedPath(line)) != 0) {
            dropped = true;
            continue;
        }
        kept += line + "\n";
    }
    if (!dropped) return {};
    FileResult written = WriteFileAtomic(flowFile, kept, Links::Refuse);
    if (!written.Failed()) ShareWithDirectoryGroup(flowFile);
    return written;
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

FileResult MakeQueueDirectory(const std::string& outbound, const FtnAddress& destination) {
    for (const std::string& directory : {outbound + "/kestrel", QueueDirectory(outbound, destination)}) {
        const FileResult made = MakeSharedDirectory(directory);
        if (made.Failed()) return Worded(made, "cannot make " + directory + ": " + FailureReason(made.failure));
    }
    return {};
}

FileResult QueuePacket(const std::string& outbound, const FtnAddress& destination, std::string_view fileName,
                       std::string_view bytes) {
    const FileResult made = MakeQueueDirectory(outbound, destination);
    if (made.Failed()) return made;
    const std::string path = QueueDirectory(outbound, destination) + "/" + std::string(fileName);
    FileResult written = WriteFileAtomic(path, bytes, Links::Refuse);
    // Listed in a flow file only later, so the mailer never sees it before
    // its group may read it.
    if (!written.Failed()) written = ShareWithDirectoryGroup(path);
    if (written.Failed()) return Worded(written, "cannot write " + path + ": " + FailureReason(written.failure));
    return {};
}

BusyFlagModel::BusyFlagModel(const std::string& outbound) {
    path_ = outbound + "/kestrel/busy." + std::to_string(::getpid());
    made_ = MakeSharedDirectory(outbound + "/kestrel");
    const int fd = made_.Failed() ? -1
                                  : OpenRegularFile(path_, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW,
                                                    "making the busy flag", made_, 0666);
    if (fd < 0) {
        path_.clear();
        return;
    }
    // The mailer removes a flag left by a run that was killed.
    ShareWithDirectoryGroup(fd, path_);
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
        result.failed = Worded(model.Made(), "cannot make the busy flag in " + outbound +
                                                 "/kestrel: " + FailureReason(model.Made().failure));
        return result;
    }
    const BusyFlag busy(model.Path(), BusyFlagPath(outbound, destination));
    if (!busy.Held()) {
        const int err = busy.Made().failure.systemError;
        result.outcome = err == EEXIST ? AttachOutcome::Busy : AttachOutcome::Failed;
        result.failed = Worded(busy.Made(), "cannot make the busy flag " + BusyFlagPath(outbound, destination) + ": " +
                                                std::strerror(err));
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
            result.failed = Worded(rewritten, "cannot rewrite " + flowFile + ": " + FailureReason(rewritten.failure));
            return result;
        }
        for (const std::string& path : superseded) ::unlink(path.c_str());
    }
    std::set<std::string> listed;
    FileResult read;
    if (!ListedPaths(flowFile, listed, read)) {
        result.outcome = AttachOutcome::Failed;
        result.failed = Worded(read, "cannot read " + flowFile + ": " + FailureReason(read.failure));
        return result;
    }
    std::string lines;
    for (const std::string& path : queued) {
        if (listed.count(path) == 0) lines += "^" + path + "\n";
    }
    result.outcome = AttachOutcome::Attached;
    if (lines.empty()) return result;
    FileResult appended;
    if (!AppendLines(flowFile, lines, appended)) {
        result.outcome = AttachOutcome::Failed;
        result.failed = Worded(appended, "cannot add to " + flowFile + ": " + FailureReason(appended.failure));
    }
    return result;
}

}  // namespace kestrel
