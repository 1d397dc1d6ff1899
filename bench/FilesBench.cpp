#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "SkeinwellCore/Files/LocalFiles.hpp"

namespace {

// The state document is rewritten after every capture, with both fsyncs,
// and may hold tens of megabytes.
void BM_ReplaceAtomically(benchmark::State& state)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "replace-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    const skeinwell::LocalFiles files;
    for (auto _ : state)
        files.replaceAtomically(folder / "activity.json", bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ReplaceAtomically)->Arg(1 << 10)->Arg(1 << 20)->Arg(40 << 20)->Unit(benchmark::kMillisecond);

} // namespace
