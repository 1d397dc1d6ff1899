#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"

namespace skeinwell {

class JsonReader;

// The typed plan a research answer may carry: which catalogue modules the
// automation uses in scenario order, how each configuration field is
// filled, and which invocations carry each field mapping of the
// requirements. The capability compiler turns a plan it accepts into a
// guide without a second model request. Reading checks only the shape: a
// plan that breaks the compiler's rules (an unknown kind, a bad position)
// still decodes and is refused there.
struct SetupCapabilityPlan {
    struct Argument {
        std::string path; // a configuration field of the module, nested names joined by "."
        std::string kind; // "literal", "accountChoice" or "mapped"
        std::string value; // the literal; empty for the other kinds
        std::optional<std::int64_t> fromModule; // mapped: position of the earlier invocation
        std::optional<std::string> outputPath; // mapped: output field of that invocation

        bool operator==(const Argument&) const = default;
        // Omits the two optionals when absent.
        nlohmann::json toJson() const;
        // Every key required except the two optionals, which read absent when
        // missing or null.
        static Argument fromJson(const JsonReader& reader);
    };

    struct Invocation {
        std::string moduleID; // a catalogue module id
        std::vector<Argument> arguments; // one setup page each

        bool operator==(const Invocation&) const = default;
        nlohmann::json toJson() const;
        static Invocation fromJson(const JsonReader& reader);
    };

    struct Coverage {
        std::string mappingID; // a field mapping of the requirements
        std::int64_t sourceModule = 0; // invocation whose output supplies the value
        std::int64_t destinationModule = 0; // invocation whose field receives it
        std::string inputPath;
        std::string outputPath;

        bool operator==(const Coverage&) const = default;
        nlohmann::json toJson() const;
        static Coverage fromJson(const JsonReader& reader);
    };

    std::string mode; // "event", "scheduled" or "manual"
    std::vector<Invocation> modules; // referred to by 0-based position
    std::vector<Coverage> coverage;

    // Field by field, lists in order.
    bool operator==(const SetupCapabilityPlan&) const = default;
    nlohmann::json toJson() const;
    static SetupCapabilityPlan fromJson(const JsonReader& reader);

    // The strict answer schema: closed objects requiring every property, the
    // module ids of `catalogue` in its order. No count or length limits: the
    // compiler enforces those. Equal catalogues give equal bytes.
    static nlohmann::json schema(const std::vector<ModuleCatalog::Module>& catalogue = ModuleCatalog::modules());
};

} // namespace skeinwell
