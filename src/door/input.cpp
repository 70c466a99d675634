#include "door/input.h"

#include "door/session_state.h"

namespace kestrel {

// Placeholder until the input loop lands.
void GetInput(int, int32_t, int, int, int, std::string_view, int, int, int, int, int) { Session().InputText = "-1"; }

void ComputeKeyCode(std::string_view Key) {
    const int first = Key.size() > 0 ? static_cast<unsigned char>(Key[0]) : 0;
    const int second = Key.size() > 1 ? static_cast<unsigned char>(Key[1]) : 0;
    Session().KeyCode = first + 256 * second;
}

}  // namespace kestrel
