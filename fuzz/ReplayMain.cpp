// Entry point of the replay runs: `fuzz-replay <target> <folder>...` feeds
// every file of the folders (a target's seeds and saved findings) to the
// named target once, so each target is compiled and exercised by the
// ordinary test build without libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "fuzz/ReplayTargets.hpp"

namespace {

std::vector<std::filesystem::path> replayInputsUnder(const std::filesystem::path& root)
{
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_regular_file(root))
        inputs.push_back(root);
    else
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

const skeinwell::fuzzing::ReplayTarget* replayTargetNamed(std::string_view name)
{
    for (const auto& target : skeinwell::fuzzing::replayTargets())
        if (target.name == name)
            return &target;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const skeinwell::fuzzing::ReplayTarget* target = argc > 1 ? replayTargetNamed(argv[1]) : nullptr;
    if (target == nullptr) {
        std::fprintf(stderr, "usage: fuzz-replay <target> <corpus>...; no target named %s\n", argc > 1 ? argv[1] : "");
        return 1;
    }
    std::size_t replayed = 0;
    for (int i = 2; i < argc; ++i) {
        if (!std::filesystem::exists(argv[i])) {
            std::fprintf(stderr, "no corpus at %s\n", argv[i]);
            return 1;
        }
        for (const std::filesystem::path& input : replayInputsUnder(argv[i])) {
            std::ifstream file(input, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            std::fprintf(stderr, "replaying %s\n", input.c_str());
            target->testOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    std::fprintf(stderr, "replayed %zu inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
