#pragma once

#include <stop_token>
#include <utility>

#include "SkeinwellCore/Concurrency/Liveness.hpp"
#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"

namespace skeinwell {

// Runs `call(stop)` on a thread of its own, for a call that may wait for
// long (the network, or the keyring's unlock prompt, which waits on the
// user), and hands its outcome to `then` on the GUI thread while the owner
// of `alive` lives. The call's token stops when `ownerStop` does or the
// application quits.
template <class Call, class Then>
void runDetachedCall(
    WorkerPool& workers, MainExecutor& main, Liveness::Token alive, std::stop_token ownerStop, Call call, Then then)
{
    auto task = workers.startDetached([call = std::move(call), ownerStop](std::stop_token own) mutable {
        std::stop_source stop;
        const std::stop_callback fromOwner(ownerStop, [&stop] { stop.request_stop(); });
        const std::stop_callback fromTask(own, [&stop] { stop.request_stop(); });
        return call(stop.get_token());
    });
    task.outcome().then(main, [alive, then = std::move(then)](auto outcome) mutable {
        if (alive.isAlive())
            then(std::move(outcome));
    });
}

} // namespace skeinwell
