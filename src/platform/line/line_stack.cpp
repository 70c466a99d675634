// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line/line_stack.h"

namespace kestrel {

namespace {
constexpr int kCr = '\r';
constexpr int kLf = '\n';
}  // namespace

void EnterKeyLine::ComPurgeInput() {
    inner_.ComPurgeInput();
    haveNext_ = false;
    afterCr_ = false;
}

int EnterKeyLine::ComCharReady() {
    while (!haveNext_ && inner_.ComCharReady()) {
        const int byte = inner_.ComReadChar();
        const bool endOfEnter = afterCr_ && (byte == kLf || byte == 0);
        afterCr_ = byte == kCr;
        if (endOfEnter) continue;
        next_ = byte == kLf ? kCr : byte;
        haveNext_ = true;
    }
    return haveNext_ ? 1 : 0;
}

int EnterKeyLine::ComReadChar() {
    if (!ComCharReady()) return 0;
    haveNext_ = false;
    return next_;
}

CallerLineStack::CallerLineStack(CallerLine& kit, DescriptorOpener opener)
    : kit_(kit), opener_(std::move(opener)), top_(&kit) {}

CallerLineStack::~CallerLineStack() = default;

bool CallerLineStack::UseDescriptor(LineBase base, int fd, std::string& why) {
    std::unique_ptr<CallerLine> line = opener_ ? opener_(base, fd, why) : nullptr;
    if (!line) {
        if (why.empty()) why = "no line can be made on a descriptor here";
        return false;
    }
    const bool telnet = Telnet();
    telnet_.reset();  // a new connection negotiates afresh
    enterKey_.reset();
    charsetLine_.reset();
    descriptorLine_ = std::move(line);
    base_ = base;
    SetTelnet(telnet);
    Rebuild();
    return true;
}

void CallerLineStack::SetTelnet(bool on) {
    if (on == Telnet()) return;
    charsetLine_.reset();
    enterKey_.reset();
    telnet_ = on ? std::make_unique<TelnetLine>(BaseLine()) : nullptr;
    Rebuild();
}

void CallerLineStack::SetCharset(Charset charset) {
    charset_ = charset;
    Rebuild();
}

void CallerLineStack::Rebuild() {
    CallerLine* line = &BaseLine();
    if (telnet_) line = telnet_.get();
    if (base_ != LineBase::Socket) {
        enterKey_.reset();
    } else if (!enterKey_) {
        enterKey_ = std::make_unique<EnterKeyLine>(*line);
    }
    if (enterKey_) line = enterKey_.get();
    if (charset_ == Charset::Cp437) {
        charsetLine_.reset();
    } else if (!charsetLine_) {
        charsetLine_ = std::make_unique<CharsetLine>(*line);
        charsetLine_->SetCharset(charset_);
    }
    top_ = charsetLine_ ? charsetLine_.get() : line;
}

}  // namespace kestrel
