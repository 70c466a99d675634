// SPDX-License-Identifier: GPL-2.0-or-later
// A file size limit (RLIMIT_FSIZE) for the length of one test: a write past
// it fails with EFBIG, as a BBS's limit for its doors makes it, and stands in
// for a full disk at a chosen size.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace kestrel::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace kestrel::testing
