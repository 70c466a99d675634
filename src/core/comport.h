// SPDX-License-Identifier: GPL-2.0-or-later
// The door's side of the serial-port kit: the Com operations over the
// platform's line, and the carrier-lost event that is delivered between two
// steps of the main thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/line/caller_line.h"

namespace kestrel {

void ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq);
void ComClose();
// Start-up opens the caller's line last of all: it marks the line as not
// yet opened when it begins, and the first ComOpen ends that.
void ComMarkNotYetOpened();
bool ComNotYetOpened();
void ComPurgeInput();
int ComCharReady();
int ComReadChar();
int ComCarrierLost();
void ComSend(std::string_view Text);
// Why the last ComOpen found no port to open (errorNumber 0 when it opened).
CallerLine::OpenFailure ComOpenFailure();
// Sends what the kit held back; every wait does this by itself.
void ComFlush();

// What runs when the carrier goes: it ends the session and does not return.
using CarrierLostHandler = void (*)();

// Arms the carrier-lost event with the handler and switches it on.
void ArmCarrierLostEvent(CarrierLostHandler handler);
// Switches the armed event off (on the way out, while the port is reopened)
// or on again; an event never armed stays silent.
void SetCarrierLostEvent(bool on);
bool CarrierLostEventOn();
// Runs the handler when the event is on and the kit found the carrier down
// (or a hang-up signal came). Called between steps; may not return.
void DeliverCarrierLostEvent();
// Forgets the handler, a pending loss and the line's opening (a new session
// in tests).
void ResetCarrierLostEvent();

}  // namespace kestrel
