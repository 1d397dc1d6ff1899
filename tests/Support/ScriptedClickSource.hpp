#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "SkeinwellRuntime/Desktop/ClickSource.hpp"

namespace skeinwell::fixtures {

// Clicks made by the test, delivered the way a watch's thread delivers them.
class ScriptedClickSource final : public ClickSource {
public:
    struct Watch final : ClickWatch {
        explicit Watch(ScriptedClickSource& source) : source(source) {}
        ~Watch() override { source.receiver = nullptr; }
        ScriptedClickSource& source;
    };

    std::unique_ptr<ClickWatch> watch(ClickReceiver receive) override
    {
        ++installations;
        if (refuse)
            return nullptr;
        receiver = std::move(receive);
        return std::make_unique<Watch>(*this);
    }
    void click(std::optional<ScreenPoint> location)
    {
        if (receiver)
            receiver(location);
    }

    ClickReceiver receiver;
    int installations = 0;
    bool refuse = false;
};

} // namespace skeinwell::fixtures
