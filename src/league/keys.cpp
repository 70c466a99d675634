// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "platform/files/file_errors.h"
#include "platform/files/line_readers.h"
#include "platform/files/regular_files.h"

namespace kestrel {

namespace {

constexpr const char* kKeyFileComment = "; Kestrel Golf league secret key: keep it on this BBS only\n";

template <size_t N>
bool FromHex(std::string_view hex, std::array<unsigned char, N>& bytes) {
    if (hex.size() != 2 * N) return false;
    size_t length = 0;
    const char* end = nullptr;
    return sodium_hex2bin(bytes.data(), N, hex.data(), hex.size(), nullptr, &length, &end) == 0 && length == N &&
           end == hex.data() + hex.size();
}

template <size_t N>
std::string ToHex(const std::array<unsigned char, N>& bytes) {
    std::string hex(2 * N + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), N);
    hex.pop_back();
    return hex;
}

// A key file that cannot be used, told as the sysop reads it: the system's
// errno when it failed there, else the door's own refusal.
FileResult KeyFileFailure(std::string_view operation, const std::string& path, int err, std::string told,
                          ErrorCode refusal = ErrorCode::DeviceIoError) {
    return Worded(err != 0 ? FileFailed(operation, path, err) : FileRefused(operation, path, {}, refusal),
                  std::move(told));
}

FileResult CannotWrite(const std::string& path, int err) {
    return KeyFileFailure("writing", path, err, "cannot write " + path + ": " + std::strerror(err));
}

}  // namespace

SigningKey::~SigningKey() { sodium_memzero(secret_.data(), secret_.size()); }

bool SigningKey::Generate(SigningKey& key) {
    if (!StartCrypto()) return false;
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    randombytes_buf(seed.data(), seed.size());
    const bool made = key.FromSeed(seed.data());
    sodium_memzero(seed.data(), seed.size());
    return made;
}

bool SigningKey::FromSeed(const unsigned char* seed) {
    return StartCrypto() && crypto_sign_seed_keypair(public_.data(), secret_.data(), seed) == 0;
}

Signature SigningKey::Sign(std::string_view message) const {
    Signature signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_.data());
    return signature;
}

std::string SigningKey::FileText() const {
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    crypto_sign_ed25519_sk_to_seed(seed.data(), secret_.data());
    std::string text = kKeyFileComment + ToHex(seed) + "\n";
    sodium_memzero(seed.data(), seed.size());
    return text;
}

bool StartCrypto() {
    static const bool started = sodium_init() >= 0;
    return started;
}

bool ParsePublicKey(std::string_view hex, PublicKey& key) { return FromHex(hex, key); }
std::string PublicKeyText(const PublicKey& key) { return ToHex(key); }
// Only as written (lower case): one packet has one spelling, so a copy
// whose bytes differ is never taken for the same packet.
bool ParseSignature(std::string_view hex, Signature& signature) {
    for (const char c : hex) {
        if (c >= 'A' && c <= 'F') return false;
    }
    return FromHex(hex, signature);
}
std::string SignatureText(const Signature& signature) { return ToHex(signature); }

bool SignatureMatches(std::string_view message, const Signature& signature, const PublicKey& key) {
    return StartCrypto() &&
           crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

// The key is written whole to a temporary file of mode 0600 and then linked
// to its name: a link never replaces an existing file, and nobody ever sees
// half a key.
FileResult CreateKeyFile(const std::string& path, SigningKey& key) {
    if (!SigningKey::Generate(key)) {
        return KeyFileFailure("writing", path, 0, "the cryptography library could not start",
                              ErrorCode::DeviceUnavailable);
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return CannotWrite(temporary, errno);
    std::string text = key.FileText();
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAllBytes(fd, text) && ::fsync(fd) == 0;
    sodium_memzero(text.data(), text.size());
    const int writeErrno = errno;
    ::close(fd);
    FileResult result;
    if (!written) {
        result = CannotWrite(temporary, writeErrno);
    } else if (::link(temporary.c_str(), path.c_str()) != 0) {
        result = errno == EEXIST ? KeyFileFailure("writing", path, EEXIST,
                                                  path + " exists already; it is left as it is (a BBS keeps its key)")
                                 : CannotWrite(path, errno);
    }
    ::unlink(temporary.c_str());
    return result;
}

namespace {

// The key file, opened only when this user alone may read it, as ssh takes
// a private key: a key others could read may be anyone's by now, and a link
// may lead to a file that is not the BBS's key at all. -1 with opened
// telling why otherwise.
int OpenPrivateKeyFile(const std::string& path, FileResult& opened) {
    const int fd = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW, "reading", opened);
    if (fd < 0) {
        const std::string told = opened.failure.systemError == ELOOP
                                     ? "the secret key " + path +
                                           " is a symbolic link; it is not used: put the key file itself there"
                                     : "cannot read the secret key " + path + ": " + FailureReason(opened.failure);
        opened = Worded(opened, told);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (info.st_mode & 077) == 0) return fd;
    ::close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    opened = KeyFileFailure("reading", path, 0,
                            "the secret key " + path + " may be read by other users (mode " + mode +
                                "); it is not used: make it private with chmod 600 " + path,
                            ErrorCode::PermissionDenied);
    return -1;
}

}  // namespace

FileResult ReadKeyFile(const std::string& path, SigningKey& key) {
    FileResult opened;
    const int fd = OpenPrivateKeyFile(path, opened);
    if (fd < 0) return opened;
    std::string text;
    const int err = ReadAllBytes(fd, text, kLongestWholeFile);
    ::close(fd);
    if (err != 0) {
        sodium_memzero(text.data(), text.size());
        return KeyFileFailure("reading", path, err, "cannot read the secret key " + path + ": " + std::strerror(err));
    }
    auto reader = LineReader::FromText(text);
    sodium_memzero(text.data(), text.size());
    std::string line;
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    bool found = false;
    while (!found && reader->ReadLine(line)) {
        const std::string content = Trim(line);
        if (content.empty() || content[0] == ';') continue;
        found = FromHex(content, seed);
        if (!found) break;
    }
    sodium_memzero(line.data(), line.size());
    const bool made = found && key.FromSeed(seed.data());
    sodium_memzero(seed.data(), seed.size());
    if (made) return {};
    return KeyFileFailure("reading", path, 0,
                          "the secret key " + path + " is damaged (it holds no key of 64 hex digits)");
}

}  // namespace kestrel

namespace kestrel {

std::string ContentDigest(std::string_view text) {
    std::array<unsigned char, 16> digest{};
    StartCrypto();
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       nullptr, 0);
    return ToHex(digest);
}

}  // namespace kestrel
