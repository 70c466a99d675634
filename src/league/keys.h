// SPDX-License-Identifier: GPL-2.0-or-later
// The league's signing keys: Ed25519 from libsodium. Each member signs its
// packets with its secret key; the others check them against the public
// key in the member list.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/files/file_errors.h"

namespace kestrel {

using PublicKey = std::array<unsigned char, 32>;
using Signature = std::array<unsigned char, 64>;

// The secret half, wiped when it goes out of scope.
class SigningKey {
public:
    SigningKey() = default;
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // A new random key pair.
    static bool Generate(SigningKey& key);
    // The key pair from the 32-byte seed that the key file keeps.
    bool FromSeed(const unsigned char* seed);

    const PublicKey& Public() const { return public_; }
    Signature Sign(std::string_view message) const;
    // The key file's text: a comment and the seed in hex.
    std::string FileText() const;

private:
    std::array<unsigned char, 64> secret_{};
    PublicKey public_{};
};

// False when the library cannot start (no random source).
bool StartCrypto();

bool ParsePublicKey(std::string_view hex, PublicKey& key);
std::string PublicKeyText(const PublicKey& key);
bool ParseSignature(std::string_view hex, Signature& signature);
std::string SignatureText(const Signature& signature);
bool SignatureMatches(std::string_view message, const Signature& signature, const PublicKey& key);

// Writes a new secret key file (owner read and write only) and hands back
// its key; never replaces an existing file. A failure's reason is what the
// sysop is told (FailureReason).
FileResult CreateKeyFile(const std::string& path, SigningKey& key);
// Reads the key file that CreateKeyFile wrote.
FileResult ReadKeyFile(const std::string& path, SigningKey& key);

}  // namespace kestrel

namespace kestrel {

// A short fingerprint of a text (BLAKE2b, 32 hex digits): tells whether
// standings changed since they were last sent.
std::string ContentDigest(std::string_view text);

}  // namespace kestrel
