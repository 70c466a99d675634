// A caller's line for the tests of the line's layers: bytes put in
// arrive, what is sent is kept. The bytes of one Arrive are one read.
#pragma once

#include <string>
#include <string_view>

#include "platform/serial.h"

namespace kestrel::testing {

class ScriptLine final : public SerialPort {
public:
    void Arrive(std::string_view bytes) { incoming += bytes; }

    void ComOpen(int, int16_t& StatusOrIrq, int, int, int32_t, int, int UseFossil) override {
        ++opens;
        if (UseFossil == 1) StatusOrIrq = 6484;
    }
    void ComClose() override {}
    void ComPurgeInput() override { incoming.clear(); }
    int ComCharReady() override { return incoming.empty() ? 0 : 1; }
    int ComReadChar() override {
        if (incoming.empty()) return 0;
        const auto byte = static_cast<unsigned char>(incoming[0]);
        incoming.erase(0, 1);
        return byte;
    }
    int ComCarrierLost() override { return lost ? 1 : 0; }
    bool ComSend(std::string_view bytes) override {
        if (lost) return false;
        sent += bytes;
        return true;
    }
    int Fd() const override { return -1; }

    std::string incoming;
    std::string sent;
    bool lost = false;
    int opens = 0;
};

// Everything a line lets through now, byte by byte.
inline std::string ReadAll(SerialPort& line) {
    std::string out;
    while (line.ComCharReady()) out += static_cast<char>(line.ComReadChar());
    return out;
}

}  // namespace kestrel::testing
