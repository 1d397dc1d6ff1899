// A module catalogue text: it loads whole or not at all, and the lookups
// that run on a loaded catalogue never fail.
#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<ModuleCatalog::Module> catalogue = ModuleCatalog::decodeModules(fuzzing::textOf(data, size));
    for (const ModuleCatalog::Module& module : catalogue) {
        const std::vector<ModuleCatalog::Field> fields = module.configurationFields();
        module.outputFields();
        for (const ModuleCatalog::Field& field : fields)
            ModuleCatalog::field(field.label, fields);
        for (const std::string& alias : module.aliases)
            ModuleCatalog::definition(alias, module.action, "Make", catalogue);
    }
    return 0;
}
