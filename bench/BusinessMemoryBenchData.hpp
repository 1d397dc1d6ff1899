#pragma once

#include <string>
#include <vector>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

// A full business memory, shared by the benchmarks of everything that reads
// one.
namespace skeinwell::benchdata {

inline BusinessFact benchRule(std::size_t index, double at)
{
    const std::string n = std::to_string(index);
    return {
        .id = "fact-" + n,
        .key = "field " + n,
        .kind = BusinessFact::Kind::schemaField,
        .statement = "Tool" + n + " stores field " + n + " and links it to Tool" + std::to_string(index + 1) + ".",
        .tools = {"Tool" + n, "Tool" + std::to_string(index + 1)},
        .source = BusinessFact::Source::ownerConfirmation,
        .sourceReference = "Confirmed in Business knowledge",
        .createdAt = Date{at},
        .lastConfirmedAt = Date{at},
    };
}

// 6,000 characters of notes in short paragraphs about catalogue and own
// tools, and 512 facts with two tools each.
inline BusinessMemory benchMemory()
{
    const std::string paragraph = "Stripe stores the customer id. It is linked to Mailchimp.\n"
                                  "- Google Sheets has one row per charge.\n"
                                  "Previously we used Webflow for the blog. Tool7 might hold the VAT id.\n\n";
    std::string notes;
    while (Text::graphemeCount(notes + paragraph) <= 6000)
        notes += paragraph;
    std::vector<BusinessFact> facts;
    for (std::size_t i = 0; i < 512; ++i)
        facts.push_back(benchRule(i, static_cast<double>(i)));
    return {.notes = Text::trimmed(notes), .updatedAt = Date{0}, .facts = std::move(facts)};
}

} // namespace skeinwell::benchdata
