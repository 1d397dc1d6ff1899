#include "SkeinwellCore/Guides/SetupFingerprint.hpp"

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompilerRevision.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"

namespace skeinwell::SetupResearch {

std::string fingerprint(const WorkflowRequirements& requirements, std::string_view model)
{
    const std::string trimmedModel = Text::trimmed(model);
    std::string text;
    for (std::string_view line : {FingerprintScheme::current, std::string_view(trimmedModel), ModuleCatalog::revision,
             SetupCapabilityCompiler::revision, sourcePolicyRevision}) {
        text += line;
        text += '\n';
    }
    text += semanticFingerprint(requirements);
    return sha256Hex(text);
}

} // namespace skeinwell::SetupResearch
