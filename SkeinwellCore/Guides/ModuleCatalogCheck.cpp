#include "SkeinwellCore/Guides/ModuleCatalogCheck.hpp"

#include <algorithm>
#include <span>

#include "SkeinwellCore/Catalog/ModuleCatalogSearch.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::ModuleCatalog {

namespace {

using Step = ResearchedSetup::Step;
using Binding = ResearchedSetup::Binding;

[[noreturn]] void fail(std::string_view code, const Field& field)
{
    throw AnalysisError("The guide needs a correction before it can be shown. Check: " + std::string(code) + " (" +
                        field.label + ").");
}

// Filter, retry and settings pages configure something other than the module.
std::vector<const Step*> configuringPages(const std::vector<Step>& pages)
{
    std::vector<const Step*> kept;
    for (const Step& page : pages)
        if (!page.target || page.target->kind == "module" || page.target->kind == "external")
            kept.push_back(&page);
    return kept;
}

std::string pageText(const std::vector<const Step*>& pages)
{
    std::string text;
    bool first = true;
    const auto append = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            if (!first)
                text += '\n';
            text += line;
            first = false;
        }
    };
    for (const Step* page : pages) {
        append(page->inputs);
        append(page->lines);
    }
    return text;
}

std::span<const Binding> bindingsOf(const Step& page)
{
    return page.bindings ? std::span<const Binding>(*page.bindings) : std::span<const Binding>();
}

// Without white space, line ends and punctuation (general category P) at
// either end: "Email:" ends with "email".
std::string trimmedOfPunctuation(std::string_view text)
{
    static const Regex edges("^[\\p{Z}\\p{P}\\t-\\r\\x{85}]+|[\\p{Z}\\p{P}\\t-\\r\\x{85}]+$");
    return edges.replaceAll(text, "");
}

// The pieces of an instruction line that each say one thing.
std::vector<std::string_view> clauses(std::string_view line)
{
    return Text::splitAt(line, ".;\n");
}

// "map" as a verb: "Turn Map off" and "map on" toggle the editor's mapping
// switch and declare nothing.
const Regex& mappingVerb()
{
    static const Regex pattern("\\bmap\\s+(?!off\\b|on\\b|switch\\b)", Regex::caseInsensitive);
    return pattern;
}

class ConfigurationCheck {
public:
    ConfigurationCheck(const Module& module, const std::vector<Step>& pages)
        : m_pages(configuringPages(pages)), m_text(pageText(m_pages)), m_fields(module.configurationFields())
    {
    }

    void run()
    {
        for (const Field& field : m_fields)
            if (applies(field))
                check(field);
    }

private:
    bool applies(const Field& field)
    {
        return field.required &&
               std::all_of(field.conditions.begin(), field.conditions.end(),
                           [this](const Condition& condition) { return holds(condition); }) &&
               elementMentioned(field);
    }

    // A condition holds when the guide sets the controlling field to the
    // value (or its visible label): as a value the owner supplies, or on an
    // instruction line that names the controlling field.
    bool holds(const Condition& condition)
    {
        std::vector<const Field*> controlling;
        for (const Field& field : m_fields)
            if (field.path == condition.field)
                controlling.push_back(&field);
        std::vector<std::string> valueNames{condition.value};
        for (const Field* field : controlling)
            for (const Choice& choice : field->choices)
                if (choice.value == condition.value && choice.title)
                    valueNames.push_back(*choice.title);

        const auto showsValue = [&](std::string_view evidence) {
            return std::any_of(valueNames.begin(), valueNames.end(),
                               [&](const std::string& name) { return m_mentions(evidence, name); });
        };
        for (const Step* page : m_pages) {
            for (const Binding& binding : bindingsOf(*page))
                if (binding.fromStep == -1 && namesAny(binding.input, controlling) && showsValue(binding.output))
                    return true;
            for (const std::string& line : page->lines)
                if (std::any_of(controlling.begin(), controlling.end(),
                                [&](const Field* field) { return m_mentions(line, field->label) || m_mentions(line, field->path); }) &&
                    showsValue(line))
                    return true;
        }
        return false;
    }

    static bool namesAny(const std::string& input, const std::vector<const Field*>& fields)
    {
        return std::any_of(fields.begin(), fields.end(),
                           [&input](const Field* field) { return ModuleCatalog::field(input, {*field}).has_value(); });
    }

    // An element field of an array applies only when the guide mentions the array.
    bool elementMentioned(const Field& field)
    {
        if (field.path.find("[]") == std::string::npos)
            return true;
        return std::any_of(m_fields.begin(), m_fields.end(), [&](const Field& array) {
            return array.type == "array" && field.path.starts_with(array.path + "[]") &&
                   (m_mentions(m_text, array.label) || m_mentions(m_text, array.path));
        });
    }

    void check(const Field& field)
    {
        const std::string_view names[] = {field.label, field.path, lastPathComponent(field.path)};
        const auto mentionsName = [&](std::string_view text) {
            return std::any_of(std::begin(names), std::end(names), [&](std::string_view name) { return m_mentions(text, name); });
        };
        if (!mentionsName(m_text))
            fail("required-field-missing", field);

        std::vector<std::string_view> mentioningInputs;
        for (const Step* page : m_pages)
            for (const std::string& input : page->inputs)
                if (mentionsName(input))
                    mentioningInputs.push_back(input);

        for (const Step* page : m_pages)
            for (const std::string& line : page->lines)
                for (std::string_view clause : clauses(line))
                    for (const RegexMatch& match : mappingVerb().allMatches(clause))
                        if (declaresMapping(clause, match, names)) {
                            requireMapping(field, mentioningInputs);
                            return;
                        }
    }

    // "map the email from step 1" or "Email: map …": the field is named
    // after the verb, or is what the text before it ends with.
    bool declaresMapping(std::string_view clause, const RegexMatch& match, std::span<const std::string_view> names)
    {
        const std::string_view after = clause.substr(match.end);
        const std::string before = Text::lowercased(trimmedOfPunctuation(clause.substr(0, match.begin)));
        return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
            return !name.empty() && (m_mentions(after, name) || before.ends_with(Text::lowercased(name)));
        });
    }

    // A mapped field needs its input wired from an earlier step, never from
    // a value the owner types.
    void requireMapping(const Field& field, const std::vector<std::string_view>& mentioningInputs) const
    {
        std::vector<const Binding*> wires;
        for (const Step* page : m_pages)
            for (const Binding& binding : bindingsOf(*page))
                if (std::find(mentioningInputs.begin(), mentioningInputs.end(), binding.input) != mentioningInputs.end())
                    wires.push_back(&binding);
        if (wires.empty() || std::any_of(wires.begin(), wires.end(), [](const Binding* wire) { return wire->fromStep < 0; }))
            fail("required-mapping-missing", field);
    }

    std::vector<const Step*> m_pages;
    std::string m_text;
    std::vector<Field> m_fields;
    WordMentions m_mentions;
};

} // namespace

void validateConfiguration(const Module& module, const std::vector<ResearchedSetup::Step>& pages)
{
    ConfigurationCheck(module, pages).run();
}

} // namespace skeinwell::ModuleCatalog
