#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "Skeinwell/Workspace/ToolImageSource.hpp"
#include "Skeinwell/Workspace/WorkflowIconCache.hpp"
#include "SkeinwellRuntime/Desktop/DesktopEntryIndex.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace {

using namespace skeinwell;

// Forty tools as a guide names them: the brand table's, the symbol rules',
// and unknown ones that fall through to the application lookups.
std::vector<std::string> fortyToolNames()
{
    std::vector<std::string> names = {"You", "Stripe", "Webflow", "Mailchimp", "Google Sheets", "Make", "OpenAI", "Tally",
        "Gmail", "Slack", "Notion", "Airtable", "Zapier", "n8n", "Chrome", "Finder", "Calendar", "Mail", "Local files",
        "Webhook"};
    for (int i = 0; names.size() < 40; ++i)
        names.push_back("Back-office tool " + std::to_string(i));
    return names;
}

// 500 desktop entries in two folders, a tenth of them in a nested one.
void writeBenchDesktopEntries(const std::filesystem::path& root)
{
    for (int i = 0; i < 500; ++i) {
        const std::filesystem::path folder = root / (i % 2 == 0 ? "user" : "system") / (i % 10 == 0 ? "vendor" : "");
        std::filesystem::create_directories(folder);
        std::ofstream(folder / ("org.example.App" + std::to_string(i) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Application " << i << "\nName[de]=Anwendung " << i
            << "\nComment=Does the work of application " << i << "\nExec=app" << i << " %U\nIcon=app" << i
            << "\nStartupWMClass=App" << i << "\nCategories=Office;\n\n[Desktop Action new]\nName=New\nExec=app" << i
            << " --new\n";
    }
}

// Forty styles on an empty cache, with the shipped images and a desktop of
// 500 applications: the cost of a guide's first appearance.
void BM_ToolIconFortyColdStyles(benchmark::State& state)
{
    fixtures::TemporaryFolder desktop("tool-icon-bench");
    writeBenchDesktopEntries(desktop.path());
    const std::vector<std::string> names = fortyToolNames();
    for (auto _ : state) {
        DesktopToolImageSource source(
            std::filesystem::path(SKEINWELL_BRAND_ICONS_DIR), {desktop / "user", desktop / "system"});
        WorkflowIconCache cache(source);
        for (const std::string& name : names)
            benchmark::DoNotOptimize(cache.style(name));
    }
}
BENCHMARK(BM_ToolIconFortyColdStyles)->Unit(benchmark::kMillisecond);

// One round badge's template drawn and tinted at 80 pixels.
void BM_ToolIconDrawEighty(benchmark::State& state)
{
    DesktopToolImageSource source(std::filesystem::path(SKEINWELL_BRAND_ICONS_DIR), {});
    WorkflowIconCache cache(source);
    const WorkflowIconCache::Style style = cache.style("Stripe");
    for (auto _ : state)
        benchmark::DoNotOptimize(style.image->draw(QSize(80, 80), style.foreground));
}
BENCHMARK(BM_ToolIconDrawEighty)->Unit(benchmark::kMicrosecond);

// The installed-applications index over 500 entries, read from disk.
void BM_DesktopEntryIndexFiveHundred(benchmark::State& state)
{
    fixtures::TemporaryFolder desktop("desktop-entry-bench");
    writeBenchDesktopEntries(desktop.path());
    for (auto _ : state) {
        const DesktopEntryIndex index = DesktopEntryIndex::build({desktop / "user", desktop / "system"});
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_DesktopEntryIndexFiveHundred)->Unit(benchmark::kMillisecond);

} // namespace
