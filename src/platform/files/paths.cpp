// SPDX-License-Identifier: GPL-2.0-or-later
// Resolving DOS-style names on a case-sensitive file system, and the
// spellings pinned for the run.
#include "platform/files/paths.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrel {

namespace {

std::string WithSlashes(std::string_view dosPath) {
    std::string path(dosPath);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name matches name without regard to case, or "".
// When several do (a stale DOOR.SYS beside the door.sys a BBS just wrote),
// the one changed last.
std::string FindCaseless(const std::string& dir, const std::string& name) {
    const std::string where = dir.empty() ? "." : dir;
    DIR* d = opendir(where.c_str());
    if (!d) return {};
    std::string found;
    timespec foundTime{};
    while (dirent* entry = readdir(d)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        struct stat st {};
        const std::string path = where + "/" + entry->d_name;
        if (::stat(path.c_str(), &st) != 0) continue;
        const timespec changed = st.st_mtim;
        const bool newer = found.empty() || changed.tv_sec > foundTime.tv_sec ||
                           (changed.tv_sec == foundTime.tv_sec && changed.tv_nsec > foundTime.tv_nsec);
        if (newer) {
            found = entry->d_name;
            foundTime = changed;
        }
    }
    closedir(d);
    return found;
}

// Paths fixed by PinSpelling: the caseless key and the file it opens.
struct PinnedPath {
    std::string key;
    std::string path;
};

std::vector<PinnedPath>& PinnedPaths() {
    static std::vector<PinnedPath> pinned;
    return pinned;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

std::string FullPath(std::string_view path) {
    if (!path.empty() && path[0] == '/') return std::string(path);
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::string(path);
    return JoinPath(cwd, std::string(path));
}

void PinSpelling(std::string_view spelledPath) {
    const std::string key = WithSlashes(spelledPath);
    std::erase_if(PinnedPaths(), [&](const PinnedPath& pin) { return strcasecmp(pin.key.c_str(), key.c_str()) == 0; });
    PinnedPaths().push_back(PinnedPath{key, ResolvePath(key)});
}

void ForgetPinnedSpellings() { PinnedPaths().clear(); }

std::string ResolvePath(std::string_view dosPath) {
    std::string path = WithSlashes(dosPath);
    for (const PinnedPath& pin : PinnedPaths()) {
        if (strcasecmp(pin.key.c_str(), path.c_str()) == 0) return pin.path;
    }
    if (path.empty() || Exists(path)) return path;
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t start = path[0] == '/' ? 1 : 0;
    bool matching = true;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string element = path.substr(start, end - start);
        if (!element.empty()) {
            std::string candidate = JoinPath(resolved, element);
            if (matching && !Exists(candidate)) {
                std::string match = FindCaseless(resolved, element);
                if (!match.empty()) {
                    candidate = JoinPath(resolved, match);
                } else {
                    matching = false;
                }
            }
            resolved = candidate;
        }
        start = end + 1;
    }
    return resolved;
}

bool FileExists(std::string_view dosPath) {
    struct stat st {};
    return ::stat(ResolvePath(dosPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CurrentDirectory() {
    // getcwd without a buffer allocates one as long as the path needs.
    const std::unique_ptr<char, void (*)(void*)> here(::getcwd(nullptr, 0), &std::free);
    return here ? std::string(here.get()) : std::string(".");
}

}  // namespace kestrel
