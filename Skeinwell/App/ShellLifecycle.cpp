#include "Skeinwell/App/ShellLifecycle.hpp"

#include <string>

#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell::ShellLifecycle {

void prepareToQuit(AppModel& model)
{
    model.pause(false);
    model.cancelAnalysis();
    model.persist();
}

void restart(AppModel& model, const std::function<void()>& spawnReplacement, const std::function<void()>& quit)
{
    prepareToQuit(model);
    try {
        spawnReplacement();
    } catch (...) {
        // Why it failed is of no use to the owner; what to do instead is.
        model.setError(std::string(restartFailedMessage));
        return;
    }
    quit();
}

} // namespace skeinwell::ShellLifecycle
