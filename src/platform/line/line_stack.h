// SPDX-License-Identifier: GPL-2.0-or-later
// The caller's line as the door sees it: a base line under two layers.
//
//   character set (code page 437 or UTF-8 for the caller's terminal)
//   Enter key     (on a socket: a bare LF is Enter, as CR is)
//   telnet        (when the door itself holds the caller's connection)
//   base          the serial kit (UART, or the connection on standard I/O),
//                 or a descriptor the BBS handed over: a connected socket or
//                 an open serial line
//
// Start-up chooses the base and the layers once the drop file is read; the
// door's Com operations then go to the top of the stack. With the serial
// kit, no telnet and code page 437 every call passes straight to the kit.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/line/charset.h"
#include "platform/line/caller_line.h"
#include "platform/line/telnet.h"

namespace kestrel {

enum class LineBase { Kit, Socket, SerialDescriptor };

// A raw TCP client sends LF, or CR LF, for Enter where a terminal sends CR
// (telnet clients CR LF or CR NUL): each of them comes up as one CR. The
// LF or NUL after a CR is dropped, so CR LF is one Enter, not two.
class EnterKeyLine final : public LineOver {
public:
    explicit EnterKeyLine(CallerLine& inner) : LineOver(inner) {}
    void ComPurgeInput() override;
    int ComCharReady() override;
    int ComReadChar() override;
    bool HoldsReceivedBytes() const override { return haveNext_ || inner_.HoldsReceivedBytes(); }

private:
    bool afterCr_ = false;
    bool haveNext_ = false;
    int next_ = 0;
};

class CallerLineStack final : public CallerLine {
public:
    // Makes a base line on an inherited descriptor, or fills why and gives
    // null when the descriptor cannot be one.
    using DescriptorOpener = std::function<std::unique_ptr<CallerLine>(LineBase, int fd, std::string& why)>;

    CallerLineStack(CallerLine& kit, DescriptorOpener opener);
    ~CallerLineStack() override;

    // Puts the line on an inherited descriptor (Socket or SerialDescriptor);
    // false, with why filled, when the descriptor cannot be the line.
    bool UseDescriptor(LineBase base, int fd, std::string& why);
    LineBase Base() const { return base_; }
    void SetTelnet(bool on);
    bool Telnet() const { return telnet_ != nullptr; }
    void SetCharset(Charset charset);
    Charset CurrentCharset() const { return charset_; }

    void ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) override { top_->ComOpen(Options, StatusOrIrq); }
    void ComClose() override { top_->ComClose(); }
    void ComPurgeInput() override { top_->ComPurgeInput(); }
    int ComCharReady() override { return top_->ComCharReady(); }
    int ComReadChar() override { return top_->ComReadChar(); }
    int ComCarrierLost() override { return top_->ComCarrierLost(); }
    bool ComSend(std::string_view bytes) override { return top_->ComSend(bytes); }
    bool ComFlush() override { return top_->ComFlush(); }
    int Fd() const override { return top_->Fd(); }
    void NotePolled(short revents, bool askedForData) override { top_->NotePolled(revents, askedForData); }
    bool HoldsReceivedBytes() const override { return top_->HoldsReceivedBytes(); }
    // The layers above the base open nothing of their own.
    OpenFailure LastOpenFailure() const override {
        return descriptorLine_ ? descriptorLine_->LastOpenFailure() : kit_.LastOpenFailure();
    }

private:
    CallerLine& BaseLine() { return descriptorLine_ ? *descriptorLine_ : kit_; }
    void Rebuild();

    CallerLine& kit_;
    DescriptorOpener opener_;
    LineBase base_ = LineBase::Kit;
    std::unique_ptr<CallerLine> descriptorLine_;
    std::unique_ptr<TelnetLine> telnet_;
    std::unique_ptr<EnterKeyLine> enterKey_;  // only on a socket
    Charset charset_ = Charset::Cp437;
    std::unique_ptr<CharsetLine> charsetLine_;  // only for a UTF-8 caller
    CallerLine* top_ = nullptr;
};

}  // namespace kestrel
