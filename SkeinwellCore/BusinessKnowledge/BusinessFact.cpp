#include "SkeinwellCore/BusinessKnowledge/BusinessFact.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

// Raw values in declaration order; they are stored, so they never change.
constexpr std::array<std::string_view, 5> factKindRawValues = {
    "schemaField", "recordLink", "businessRule", "workflowAnswer", "observationHint"};
constexpr std::array<std::string_view, 3> factSourceRawValues = {"ownerConfirmation", "workflowAnswer", "observedSchema"};
constexpr std::array<std::string_view, 3> factStatusRawValues = {"confirmed", "tentative", "superseded"};

template <class Enum, std::size_t N>
Enum readFactEnumeration(const JsonReader& reader, std::string_view key, const std::array<std::string_view, N>& raws)
{
    const std::string raw = reader.string(key);
    const auto found = std::find(raws.begin(), raws.end(), raw);
    if (found == raws.end())
        reader.fail(key, "unknown value \"" + raw + "\"");
    return static_cast<Enum>(found - raws.begin());
}

} // namespace

std::string_view rawValue(BusinessFact::Kind kind) { return factKindRawValues.at(static_cast<std::size_t>(kind)); }
std::string_view rawValue(BusinessFact::Source source) { return factSourceRawValues.at(static_cast<std::size_t>(source)); }
std::string_view rawValue(BusinessFact::Status status) { return factStatusRawValues.at(static_cast<std::size_t>(status)); }

nlohmann::json BusinessFact::InputBinding::toJson() const
{
    return {
        {"resultID", resultID},
        {"destinationTool", destinationTool},
        {"destinationField", destinationField},
        {"sourceTool", sourceTool},
        {"sourceField", sourceField},
    };
}

BusinessFact::InputBinding BusinessFact::InputBinding::fromJson(const JsonReader& reader)
{
    return {
        .resultID = reader.string("resultID"),
        .destinationTool = reader.string("destinationTool"),
        .destinationField = reader.string("destinationField"),
        .sourceTool = reader.string("sourceTool"),
        .sourceField = reader.string("sourceField"),
    };
}

bool BusinessFact::isOwnerConfirmed() const
{
    if (status != Status::confirmed || supersededByID)
        return false;
    if (source == Source::observedSchema || kind == Kind::observationHint)
        return false;
    if (source == Source::workflowAnswer && kind == Kind::workflowAnswer)
        return workflowID.has_value();
    return source == Source::ownerConfirmation && kind != Kind::workflowAnswer && !tools.empty();
}

std::string BusinessFact::semanticFingerprint() const
{
    std::vector<std::string> toolForms;
    toolForms.reserve(tools.size());
    for (const std::string& tool : tools)
        toolForms.push_back(normalized(tool));
    std::sort(toolForms.begin(), toolForms.end()); // byte order of UTF-8 is code-point order

    std::string bindingLine;
    if (inputBinding)
        bindingLine = Text::joined({inputBinding->resultID, normalized(inputBinding->destinationTool),
                                          normalized(inputBinding->destinationField), normalized(inputBinding->sourceTool),
                                          normalized(inputBinding->sourceField)},
            "|");

    return digest(Text::joined(
        {
            normalized(key),
            std::string(rawValue(kind)),
            statement,
            Text::joined(toolForms, "|"),
            workflowID.value_or(""),
            accountScope.value_or(""),
            std::string(rawValue(source)),
            std::string(rawValue(status)),
            bindingLine,
        },
        "\n"));
}

std::string BusinessFact::normalized(std::string_view text) { return Text::collapsedWhitespace(Text::lowercased(text)); }

std::string BusinessFact::digest(std::string_view text) { return sha256Hex(text); }

std::string BusinessFact::questionKey(std::string_view question) { return "answer-" + digest(normalized(question)); }

nlohmann::json BusinessFact::toJson() const
{
    nlohmann::json json = {
        {"id", id},
        {"key", key},
        {"kind", rawValue(kind)},
        {"statement", statement},
        {"tools", tools},
        {"source", rawValue(source)},
        {"sourceReference", sourceReference},
        {"evidenceIDs", evidenceIDs},
        {"createdAt", createdAt.seconds},
        {"lastConfirmedAt", lastConfirmedAt.seconds},
        {"status", rawValue(status)},
    };
    setIfPresent(json, "workflowID", workflowID);
    setIfPresent(json, "accountScope", accountScope);
    setIfPresent(json, "supersededByID", supersededByID);
    setIfPresent(json, "inputBinding", inputBinding);
    setIfPresent(json, "mirroredInNotes", mirroredInNotes);
    return json;
}

BusinessFact BusinessFact::fromJson(const JsonReader& reader)
{
    // Braced initialisers run in order, so the first bad key in field order
    // is the one reported.
    return {
        .id = reader.string("id"),
        .key = reader.string("key"),
        .kind = readFactEnumeration<Kind>(reader, "kind", factKindRawValues),
        .statement = reader.string("statement"),
        .tools = reader.strings("tools"),
        .workflowID = reader.optionalString("workflowID"),
        .accountScope = reader.optionalString("accountScope"),
        .source = readFactEnumeration<Source>(reader, "source", factSourceRawValues),
        .sourceReference = reader.string("sourceReference"),
        .evidenceIDs = reader.strings("evidenceIDs"),
        .createdAt = reader.date("createdAt"),
        .lastConfirmedAt = reader.date("lastConfirmedAt"),
        .status = readFactEnumeration<Status>(reader, "status", factStatusRawValues),
        .supersededByID = reader.optionalString("supersededByID"),
        .inputBinding = reader.optionalObject("inputBinding", InputBinding::fromJson),
        .mirroredInNotes = reader.optionalBoolean("mirroredInNotes"),
    };
}

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::BusinessFact>;
