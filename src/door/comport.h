// The door's side of the serial-port kit: the Com operations over the
// platform's line, and the carrier-lost event that is delivered between two
// steps of the main thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrel {

void ComOpen(int ComPort, int16_t& StatusOrIrq, int DataBits, int Parity, int32_t Baud, int Handshake,
             int UseFossil);
void ComClose();
void ComPurgeInput();
int ComCharReady();
int ComReadChar();
int ComCarrierLost();
void ComSend(std::string_view Text);

// Arms the carrier-lost event with HandleCarrierLoss as its handler and
// switches it on or off.
void SetCarrierLostEvent(bool on);
bool CarrierLostEventOn();
// Runs HandleCarrierLoss when the event is on and the kit found the carrier
// down (or a hang-up signal came). Called between steps; may not return.
void DeliverCarrierLostEvent();
// Forgets a pending loss (a new session in tests).
void ResetCarrierLostEvent();

}  // namespace kestrel
