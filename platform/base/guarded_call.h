#pragma once
#include "platform/base/log.h"

namespace platform {

// Runs `call` at a boundary that no exception may cross (a thread's body, a
// queued call, a callback from an event loop). One that escapes is logged as
// one line, "<where>: <what it says>", without allocating, and the call counts
// as dropped. Returns whether the call ran to its end.
template <typename Call>
bool runGuarded(const char* where, Call&& call) noexcept {
    try {
        call();
        return true;
    } catch (...) {
        logCaughtException(where);
    }
    return false;
}

}  // namespace platform
