// Gives freed memory back to the system (malloc_trim) once no run has ended for the idle time.
#include "base/idletrim.h"

#include <malloc.h>

namespace vantorel::base {

void IdleTrim::RunEnded(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    pendingSince_ = now;
}

bool IdleTrim::TrimIfIdle(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!pendingSince_ || now - *pendingSince_ < idle_) return false;
    pendingSince_.reset();
    ::malloc_trim(0);
    return true;
}

IdleTrim& ProgramMemory() {
    static IdleTrim trim(std::chrono::seconds(10));
    return trim;
}

}  // namespace vantorel::base
