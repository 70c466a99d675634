// SPDX-License-Identifier: GPL-2.0-or-later
#include "door/comport.h"

#include "platform/platform.h"
#include "platform/signals.h"

namespace kestrel {

namespace {
struct CarrierEvent {
    bool on = false;
    bool lost = false;  // the kit found the carrier down
    bool notYetOpened = false;  // start-up has not opened the line yet
    CarrierLostHandler handler = nullptr;
};

CarrierEvent& Event() {
    static CarrierEvent event;
    return event;
}
}  // namespace

void ComOpen(int ComPort, int16_t& StatusOrIrq, int DataBits, int Parity, int32_t Baud, int Handshake,
             int UseFossil) {
    Event().lost = false;
    Event().notYetOpened = false;
    CallerLine().ComOpen(ComPort, StatusOrIrq, DataBits, Parity, Baud, Handshake, UseFossil);
}

void ComClose() { CallerLine().ComClose(); }

void ComMarkNotYetOpened() { Event().notYetOpened = true; }

bool ComNotYetOpened() { return Event().notYetOpened; }

void ComPurgeInput() { CallerLine().ComPurgeInput(); }

int ComCharReady() {
    const int ready = CallerLine().ComCharReady();
    if (!ready && CallerLine().ComCarrierLost()) Event().lost = true;
    return ready;
}

int ComReadChar() { return CallerLine().ComReadChar(); }

int ComCarrierLost() {
    const int lost = CallerLine().ComCarrierLost();
    if (lost) Event().lost = true;
    return lost;
}

void ComSend(std::string_view Text) {
    if (!CallerLine().ComSend(Text)) Event().lost = true;
}

SerialPort::OpenFailure ComOpenFailure() { return CallerLine().LastOpenFailure(); }

void ComFlush() {
    if (!CallerLine().ComFlush()) Event().lost = true;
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
