// SPDX-License-Identifier: GPL-2.0-or-later
// The end of a session whose caller has hung up: the carrier-lost screen for
// the sysop, then the orderly end without the goodbye.
#pragma once

namespace kestrel {

[[noreturn]] void HandleCarrierLoss();

}  // namespace kestrel
