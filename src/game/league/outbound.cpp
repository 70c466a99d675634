#include "game/league/outbound.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "door/text.h"
#include "game/league/packet.h"
#include "platform/files.h"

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

// The busy flag, made with O_EXCL: whoever makes it owns the destination
// until it is removed.
class BusyFlag {
public:
    explicit BusyFlag(std::string path) : path_(std::move(path)) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        const std::string pid = std::to_string(::getpid()) + "\n";
        (void)!::write(fd, pid.data(), pid.size());
        ::close(fd);
        held_ = true;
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

// The paths a flow file lists, whatever the sign in front of them.
std::set<std::string> ListedPaths(const std::string& flowFile) {
    std::set<std::string> listed;
    ErrorCode error = ErrorCode::None;
    const auto reader = LineReader::Open(flowFile, error);
    if (!reader) return listed;
    std::string line;
    while (reader->ReadLine(line)) {
        std::string path = Trim(line);
        if (!path.empty() && std::strchr("^#~-!@", path[0]) != nullptr) path.erase(0, 1);
        if (!path.empty()) listed.insert(path);
    }
    return listed;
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
        return NoteFileFailure("making", directory, made.value());
    }
    const std::string path = directory + "/" + std::string(fileName);
    const ErrorCode error = WriteFileAtomic(path, bytes, Links::Refuse);
    if (error != ErrorCode::None) {
        why = "cannot write " + path + ": " + std::strerror(LastFileFailure().systemError);
    }
    return error;
}

AttachResult AttachQueuedPackets(const std::string& outbound, const FtnAddress& destination) {
    AttachResult result;
    const std::vector<std::string> queued = QueuedFiles(QueueDirectory(outbound, destination));
    if (queued.empty()) return result;
    const BusyFlag busy(BusyFlagPath(outbound, destination));
    if (!busy.Held()) {
        result.outcome = busy.Error() == EEXIST ? AttachOutcome::Busy : AttachOutcome::Failed;
        result.why = "cannot make the busy flag " + BusyFlagPath(outbound, destination) + ": " +
                     std::strerror(busy.Error());
        return result;
    }
    const std::string flowFile = FlowFilePath(outbound, destination);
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
    if (AppendToFile(flowFile, lines, Links::Refuse) != ErrorCode::None) {
        result.outcome = AttachOutcome::Failed;
        result.files = 0;
        result.why = "cannot add to " + flowFile + ": " + std::strerror(LastFileFailure().systemError);
    }
    return result;
}

}  // namespace kestrel
