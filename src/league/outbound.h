// SPDX-License-Identifier: GPL-2.0-or-later
// Sending packets through a BinkleyTerm-style outbound, as binkd and the
// other binkp mailers read it: each destination's packet files are listed
// in its flow file "<net><node>.flo" (four lower-case hex digits each) with
// a '^' in front, so the mailer deletes a file once it is sent. While a
// flow file is changed its busy flag "<net><node>.bsy" is held; a flag held
// by the mailer (a session with that node is running) leaves the
// destination for the next run.
#pragma once

#include <string>
#include <string_view>

#include "league/address.h"
#include "platform/files/file_errors.h"

namespace kestrel {

// Where the packet files for one destination wait until the mailer has
// sent them: "<outbound>/kestrel/<zone>-<net>-<node>".
std::string QueueDirectory(const std::string& outbound, const FtnAddress& destination);
std::string FlowFilePath(const std::string& outbound, const FtnAddress& destination);
std::string BusyFlagPath(const std::string& outbound, const FtnAddress& destination);

// Makes the destination's queue directory where it is missing. Everything
// the league makes in the outbound is given the outbound's group, with group
// read and write, when that group may write the outbound: the mailer runs
// as a user of its own in that group. A failure's reason is the sentence
// the sysop is told.
FileResult MakeQueueDirectory(const std::string& outbound, const FtnAddress& destination);
// Puts a copy of a packet into the destination's queue directory (made when
// missing). A failure's reason is the sentence the sysop is told.
FileResult QueuePacket(const std::string& outbound, const FtnAddress& destination, std::string_view fileName,
                       std::string_view bytes);

enum class AttachOutcome { Attached, NothingWaiting, Busy, Failed };
struct AttachResult {
    AttachOutcome outcome = AttachOutcome::NothingWaiting;
    FileResult failed;  // for Failed: its reason is the sentence the sysop is told
};
// The file every busy flag of a run is linked to (it holds the process
// number, as mailers write in their flags); removed with the object.
class BusyFlagModel {
public:
    explicit BusyFlagModel(const std::string& outbound);
    ~BusyFlagModel();
    BusyFlagModel(const BusyFlagModel&) = delete;
    BusyFlagModel& operator=(const BusyFlagModel&) = delete;
    const std::string& Path() const { return path_; }  // "" when it could not be made
    const FileResult& Made() const { return made_; }   // what failed, when it could not

private:
    std::string path_;
    FileResult made_;
};

// Lists every queued packet file of the destination that its flow file does
// not list yet, under the destination's busy flag. A packet that a newer
// one of the same origin follows in the queue is removed unsent, with its
// line in the flow file.
AttachResult AttachQueuedPackets(const std::string& outbound, const FtnAddress& destination,
                                 const BusyFlagModel& model);

}  // namespace kestrel
