#include "SkeinwellCore/Concurrency/ThreadPriority.hpp"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace skeinwell::ThreadPriority {

void lowerTo(int niceness)
{
    // On Linux a thread id addresses that one thread.
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current >= niceness)
        return;
    setpriority(PRIO_PROCESS, thread, niceness);
}

} // namespace skeinwell::ThreadPriority
