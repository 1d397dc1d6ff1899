// A reply-cache entry as the cache reads it back: every answer type either
// refuses the bytes or decodes to an answer that encodes to the same bytes
// again, and a lookup or a removal by observation over the file never fails
// (the file is only ever served, kept or deleted).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;
namespace fs = std::filesystem;

namespace {

constexpr Date replyFuzzNow{800'000'000.5};
constexpr std::string_view replyFuzzBody = R"({"input":"fuzz"})";

template <class Answer>
void requireStableAnswer(std::string_view text)
{
    using Codec = CachedAnswerCodec<Answer>;
    const JsonWriter writer;
    std::string once;
    try {
        once = writer.write(Codec::encode(Codec::decode(JsonReader::parse(text), replyFuzzNow)));
    } catch (const DecodingError&) {
        return;
    }
    const std::string twice = writer.write(Codec::encode(Codec::decode(JsonReader::parse(once), replyFuzzNow)));
    fuzzing::require(twice == once, "a cached answer encodes to the same bytes again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    requireStableAnswer<ToolEvidenceReport>(text);
    requireStableAnswer<WorkflowReview>(text);
    requireStableAnswer<WorkflowDesignAnswer>(text);
    requireStableAnswer<std::vector<std::uint8_t>>(text);

    const AnalysisResponseCache cache(fuzzing::scratchFolder());
    const fs::path entry = fuzzing::scratchFolder() / (AnalysisResponseCache::key(replyFuzzBody) + ".json");
    std::ofstream(entry, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));
    cache.load<ToolEvidenceReport>(replyFuzzBody);
    cache.load<WorkflowDesignAnswer>(replyFuzzBody);
    cache.removeReferencing({"obs-1"});
    fs::remove(entry);
    return 0;
}
