#include "scheduler.h"

namespace zentrova {

void Scheduler::dispatch(const Task &callback) noexcept {
    if (!callback)
        return;
    try {
        callback();
    } catch (...) {
        if (m_errorHandler) {
            // A handler that throws itself has nowhere left to report to.
            try {
                m_errorHandler(std::current_exception());
            } catch (...) {
            }
        }
    }
}

} // namespace zentrova
