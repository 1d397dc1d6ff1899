// A stored setup guide, read the tolerant way (defaults for keys older
// versions did not write): whatever decodes encodes to the same bytes
// again, and the rules that show, check and classify a guide neither fail
// nor change it.
#include "SkeinwellCore/Guides/GuideDelivery.hpp"
#include "SkeinwellCore/Guides/GuideRequirementsCheck.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

ResearchedSetup readFuzzedGuide(const JsonReader& reader) { return ResearchedSetup::fromJson(reader, Date{800'000'000.5}); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    fuzzing::requireStableEncoding(text, readFuzzedGuide);
    try {
        const nlohmann::json parsed = JsonReader::parse(text);
        const ResearchedSetup guide = readFuzzedGuide(JsonReader(parsed));
        guide.ready();
        for (const ResearchedSetup::Step& step : guide.steps)
            ResearchedSetup::displayLines(step);
        // A stored guide is checked against the snapshot it carries, with
        // whatever step numbers and bindings it holds.
        if (guide.requirements)
            failedGuideCheck(*guide.requirements, guide);
        deliveryKind(guide);
        GuidePublication::canPublish(guide);
    } catch (const DecodingError&) {
    }
    return 0;
}
