// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/comport.h"

#include "platform/platform.h"
#include "platform/host/signals.h"

namespace kestrel {

namespace {
struct CarrierEvent {
    bool on = false;
    bool lost = false;          // the kit found the carrier down
    bool notYetOpened = false;  // start-up has not opened the line yet
    CarrierLostHandler handler = nullptr;
};

CarrierEvent& Event() {
    static CarrierEvent event;
    return event;
}
}  // namespace

void ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) {
    Event().lost = false;
    Event().notYetOpened = false;
    CurrentLine().ComOpen(Options, StatusOrIrq);
}

void ComClose() { CurrentLine().ComClose(); }

void ComMarkNotYetOpened() { Event().notYetOpened = true; }

bool ComNotYetOpened() { return Event().notYetOpened; }

void ComPurgeInput() { CurrentLine().ComPurgeInput(); }

int ComCharReady() {
    const int ready = CurrentLine().ComCharReady();
    if (!ready && CurrentLine().ComCarrierLost()) Event().lost = true;
    return ready;
}

int ComReadChar() { return CurrentLine().ComReadChar(); }

int ComCarrierLost() {
    const int lost = CurrentLine().ComCarrierLost();
    if (lost) Event().lost = true;
    return lost;
}

void ComSend(std::string_view Text) {
    if (!CurrentLine().ComSend(Text)) Event().lost = true;
}

CallerLine::OpenFailure ComOpenFailure() { return CurrentLine().LastOpenFailure(); }

void ComFlush() {
    if (!CurrentLine().ComFlush()) Event().lost = true;
}

void ArmCarrierLostEvent(CarrierLostHandler handler) {
    Event().handler = handler;
    Event().on = handler != nullptr;
}

void SetCarrierLostEvent(bool on) { Event().on = on && Event().handler != nullptr; }

bool CarrierLostEventOn() { return Event().on; }

void DeliverCarrierLostEvent() {
    CarrierEvent& event = Event();
    if (!event.on) return;
    if (!event.lost && !HangupSignalled()) return;
    // The handler ends the session; switch the event off so that the output
    // it makes on the way out cannot raise it again.
    event.on = false;
    event.handler();
}

void ResetCarrierLostEvent() { Event() = CarrierEvent{}; }

}  // namespace kestrel
