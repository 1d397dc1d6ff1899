#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Activity.hpp"
#include "SkeinwellCore/AnalysisInput.hpp"
#include "SkeinwellCore/ObservationCompression.hpp"
#include "SkeinwellCore/ObservationControl.hpp"

namespace {

using skeinwell::Activity;
using skeinwell::Date;

struct Window {
    const char* app;
    const char* bundleID;
    const char* title;
    const char* line;
};

// Five windows the user moves between; each visit shows a few screens of the
// same window, so most records after the first of a visit are deltas.
constexpr Window windows[] = {
    {"Firefox", "firefox", "Deals \xE2\x80\x93 CRM \xE2\x80\x94 Mozilla Firefox",
        "Deal 2024-118 \xE2\x80\x93 M\xC3\xBC"
        "ller GmbH, Stage: Proposal, Amount 4,200.00 EUR, Owner Jana"},
    {"Thunderbird", "thunderbird", "Inbox - Thunderbird",
        "From: orders@example.com Subject: Order confirmation https://shop.example.com/orders/118"},
    {"LibreOffice Calc", "libreoffice-calc", "Orders.ods - LibreOffice Calc",
        "118 | M\xC3\xBCller GmbH | 4,200.00 | open | 2026-03-04 | invoice pending"},
    {"Slack", "slack", "sales - Acme - Slack", "Jana: can someone send the quote for deal 118 today?"},
    {"Files", "org.gnome.Nautilus", "Documents", "Quote-118.pdf  Invoice-117.pdf  Contract-Mueller.odt"},
};

// About 3000 characters of screen text; `revision` changes one line in the
// middle and appends status lines, as a screen being edited does.
std::string screen(const Window& window, std::size_t visit, std::size_t revision)
{
    std::string text = std::string(window.title) + " visit " + std::to_string(visit) + "\n";
    for (std::size_t line = 0; text.size() < 3000; ++line) {
        text += window.line;
        text += line == 12 ? " edited " + std::to_string(revision) : " row " + std::to_string(line);
        text += '\n';
    }
    for (std::size_t i = 0; i < revision; ++i)
        text += "Status: saved change " + std::to_string(i) + "\n";
    return text;
}

std::vector<Activity> observations(std::size_t count)
{
    std::vector<Activity> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t visit = i / 4;
        const Window& window = windows[visit % std::size(windows)];
        Activity activity;
        activity.id = "3f2504e0-4f89-11d3-9a0c-" + std::to_string(100000000000 + i);
        activity.timestamp = Date{800'000'000.0 + static_cast<double>(i) * 15};
        activity.lastSeen = activity.timestamp + 10;
        activity.app = window.app;
        activity.bundleID = window.bundleID;
        activity.title = window.title;
        activity.text = screen(window, visit, i % 4);
        activity.controls = std::vector<skeinwell::ObservationControl>{
            {"popup", "Stage", "Proposal", true, true, activity.timestamp},
        };
        activity.interactions = std::vector<skeinwell::ObservationInteraction>{{"mouseClick", activity.timestamp + 1}};
        list.push_back(std::move(activity));
    }
    return list;
}

void BM_ObservationCompressionText(benchmark::State& state)
{
    const std::vector<Activity> entries = observations(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = skeinwell::ObservationCompression::text(entries);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObservationCompressionText)->Arg(68)->Arg(2000)->Unit(benchmark::kMillisecond);

// The review sheet's plan and the background scheduler's: a 24,000-byte
// budget over the whole list.
void BM_AnalysisPlan(benchmark::State& state)
{
    const std::vector<Activity> entries = observations(static_cast<std::size_t>(state.range(0)));
    std::size_t batches = 0;
    for (auto _ : state) {
        const skeinwell::AnalysisPlan plan(entries, 24'000, "Only the order confirmations matter.");
        batches = plan.batches.size();
        benchmark::DoNotOptimize(plan.batches.data());
    }
    state.counters["batches"] = static_cast<double>(batches);
}
BENCHMARK(BM_AnalysisPlan)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
