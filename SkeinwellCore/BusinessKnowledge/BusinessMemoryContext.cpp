#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/BusinessKnowledge/BusinessNotes.hpp"
#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell {

using ToolKeys = std::set<std::string>;

struct BusinessMemory::Statement {
    std::string text;
    ToolKeys tools;
    bool supporting = false;
};

namespace {

using Fact = BusinessFact;

const Regex& historyExpression()
{
    static const Regex pattern(BusinessNotes::historyPattern, Regex::caseInsensitive);
    return pattern;
}

const Regex& instructionExpression()
{
    static const Regex pattern(BusinessNotes::instructionPattern, Regex::caseInsensitive);
    return pattern;
}

const Regex& sentenceExpression()
{
    static const Regex pattern(BusinessNotes::sentencePattern);
    return pattern;
}

const Regex& listMarkerExpression()
{
    static const Regex pattern(BusinessNotes::listMarkerPattern);
    return pattern;
}

const Regex& continuationExpression()
{
    static const Regex pattern(BusinessNotes::continuationPattern, Regex::caseInsensitive);
    return pattern;
}

const Regex& hedgeExpression()
{
    static const Regex pattern(BusinessNotes::hedgePattern, Regex::caseInsensitive);
    return pattern;
}

const Regex& possessionExpression()
{
    static const Regex pattern(BusinessNotes::possessionPattern, Regex::caseInsensitive);
    return pattern;
}

const Regex& storageExpression()
{
    static const Regex pattern(BusinessNotes::storagePattern, Regex::caseInsensitive);
    return pattern;
}

// The whole-word pattern of one tool name, compiled once per name and shared
// read-only by every thread. Names come from the owner, the model and the
// catalogue: every metacharacter is escaped. The cache is emptied when it
// grows past a bound, so names from many memories cannot pile up.
std::shared_ptr<const Regex> toolNamePattern(const std::string& name)
{
    static std::shared_mutex guard;
    static std::unordered_map<std::string, std::shared_ptr<const Regex>> cache;
    constexpr std::size_t maximumCachedNames = 16384;
    {
        std::shared_lock lock(guard);
        if (const auto found = cache.find(name); found != cache.end())
            return found->second;
    }
    auto pattern = std::make_shared<const Regex>("\\b" + Regex::escape(name) + "\\b", Regex::caseInsensitive);
    std::unique_lock lock(guard);
    if (cache.size() >= maximumCachedNames)
        cache.clear();
    return cache.try_emplace(name, std::move(pattern)).first->second;
}

bool mentionsToolName(std::string_view text, const std::string& name)
{
    // An empty name names nothing; its pattern would match every text.
    return !name.empty() && toolNamePattern(name)->search(text);
}

bool isPlatformWord(std::string_view tool)
{
    const std::string lower = Text::lowercased(tool);
    return lower == "make" || lower == "zapier" || lower == "n8n" || lower == KnownHosts::make;
}

bool sharesToolKey(const ToolKeys& a, const ToolKeys& b)
{
    return std::any_of(a.begin(), a.end(), [&](const std::string& key) { return b.contains(key); });
}

// Tool keys with the names that mention them: the catalogue's applications
// first, then the workflow's and the facts' own tools under their lower-case
// form. Patterns are resolved once per table.
class ToolAliasTable {
public:
    ToolAliasTable() : m_entries(catalogueEntries())
    {
        for (const Entry& entry : m_entries)
            for (const Name& name : entry.names)
                m_lowerNames.insert(Text::lowercased(name.text));
    }

    // Adds `tool` under its own key unless some name already spells it.
    void addUnknownTool(const std::string& tool)
    {
        std::string lower = Text::lowercased(tool);
        if (!m_lowerNames.insert(lower).second)
            return;
        const auto entry = std::find_if(
            m_entries.begin(), m_entries.end(), [&](const Entry& candidate) { return candidate.key == lower; });
        Name name = namedPattern(tool);
        if (entry != m_entries.end())
            entry->names.push_back(std::move(name));
        else
            m_entries.push_back({std::move(lower), {std::move(name)}});
    }

    ToolKeys mentionedTools(std::string_view text) const
    {
        // Most names do not occur at all: the cheap folded search rules them
        // out before the pattern runs, with the same result.
        const std::string folded = Text::caseFolded(text);
        ToolKeys keys;
        for (const Entry& entry : m_entries)
            for (const Name& name : entry.names)
                if (name.pattern && folded.find(name.folded) != std::string::npos && name.pattern->search(text)) {
                    keys.insert(entry.key);
                    break;
                }
        return keys;
    }

private:
    struct Name {
        std::string text;
        std::string folded; // Text::caseFolded of the name
        std::shared_ptr<const Regex> pattern; // absent for an empty name
    };

    static Name namedPattern(const std::string& name)
    {
        return {name, Text::caseFolded(name), name.empty() ? nullptr : toolNamePattern(name)};
    }
    struct Entry {
        std::string key;
        std::vector<Name> names;
    };

    // Built once from the catalogue and shared read-only.
    static const std::vector<Entry>& catalogueEntries()
    {
        static const std::vector<Entry> entries = [] {
            std::map<std::string, std::set<std::string>> names;
            for (const ModuleCatalog::Module& module : ModuleCatalog::modules()) {
                std::set<std::string>& spelled = names[Text::lowercased(module.app)];
                spelled.insert(module.app);
                spelled.insert(module.aliases.begin(), module.aliases.end());
            }
            std::vector<Entry> out;
            for (auto& [key, spelled] : names) {
                Entry entry{key, {}};
                for (const std::string& name : spelled)
                    entry.names.push_back(namedPattern(name));
                out.push_back(std::move(entry));
            }
            return out;
        }();
        return entries;
    }

    std::vector<Entry> m_entries;
    std::set<std::string> m_lowerNames;
};

std::string trimmedSpacesAndTabs(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    return std::string(text.substr(begin, text.find_last_not_of(" \t") - begin + 1));
}

// A line cut into sentences, unless it is an example, history or
// instruction as a whole.
std::vector<std::string_view> piecesOfLine(std::string_view line)
{
    const std::string bare = trimmedSpacesAndTabs(line);
    if (historyExpression().search(bare) || instructionExpression().search(bare))
        return {line};
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (const RegexMatch& cut : sentenceExpression().allMatches(line)) {
        pieces.push_back(line.substr(start, cut.begin - start));
        start = cut.end;
    }
    pieces.push_back(line.substr(start));
    return pieces;
}

// The stored facts; none when the list is absent.
const std::vector<Fact>& storedFacts(const std::optional<std::vector<Fact>>& facts)
{
    static const std::vector<Fact> none;
    return facts ? *facts : none;
}

ToolKeys factTools(const Fact& fact, const ToolAliasTable& table)
{
    ToolKeys keys = table.mentionedTools(fact.statement);
    for (const std::string& tool : fact.tools)
        keys.merge(table.mentionedTools(tool));
    return keys;
}

} // namespace

bool BusinessMemory::isSupportingStatement(std::string_view text)
{
    if (hedgeExpression().search(text))
        return false;
    return possessionExpression().search(text) || storageExpression().search(text);
}

std::vector<std::string> BusinessMemory::unique(const std::vector<std::string>& texts)
{
    std::vector<std::string> out;
    std::set<std::string_view> seen;
    for (const std::string& text : texts)
        if (seen.insert(text).second)
            out.push_back(text);
    return out;
}

std::vector<const BusinessFact*> BusinessMemory::applicableFacts(
    std::string_view workflowID, const std::optional<std::string>& accountScope) const
{
    std::vector<const Fact*> candidates;
    for (const Fact& fact : storedFacts(facts)) {
        const bool active = fact.status != Fact::Status::superseded && !fact.supersededByID;
        const bool inScope = !fact.accountScope || (accountScope && *fact.accountScope == *accountScope);
        const bool forWorkflow = fact.kind == Fact::Kind::workflowAnswer
            ? fact.workflowID && *fact.workflowID == workflowID
            : !fact.workflowID || *fact.workflowID == workflowID;
        if (active && inScope && forWorkflow)
            candidates.push_back(&fact);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Fact* a, const Fact* b) {
        if (a->lastConfirmedAt != b->lastConfirmedAt)
            return a->lastConfirmedAt < b->lastConfirmedAt;
        return a->id < b->id;
    });

    std::vector<const Fact*> kept;
    std::map<std::string, std::size_t> keptByIdentity;
    for (const Fact* fact : candidates) {
        const std::string identity =
            Fact::normalized(fact->key) + '\x1f' + fact->workflowID.value_or("") + '\x1f' + fact->accountScope.value_or("");
        const auto [slot, inserted] = keptByIdentity.try_emplace(identity, kept.size());
        if (inserted)
            kept.push_back(fact);
        else if (!(kept[slot->second]->isOwnerConfirmed() && !fact->isOwnerConfirmed()))
            kept[slot->second] = fact;
    }
    std::vector<std::pair<std::string, const Fact*>> byKey;
    byKey.reserve(kept.size());
    for (const Fact* fact : kept)
        byKey.emplace_back(Fact::normalized(fact->key), fact);
    std::stable_sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second->id < b.second->id;
    });
    std::vector<const Fact*> out;
    out.reserve(byKey.size());
    for (const auto& [key, fact] : byKey)
        out.push_back(fact);
    return out;
}

BusinessMemory::Context BusinessMemory::scopedContext(
    std::string_view workflowID, std::span<const std::string> tools, const std::optional<std::string>& accountScope) const
{
    const std::vector<const Fact*> applicable = applicableFacts(workflowID, accountScope);

    std::vector<std::string> workflowTools;
    for (const std::string& tool : tools)
        if (!isPlatformWord(tool))
            workflowTools.push_back(tool);
    ToolAliasTable table;
    for (const std::string& tool : workflowTools)
        table.addUnknownTool(tool);
    for (const Fact* fact : applicable)
        for (const std::string& tool : fact->tools)
            table.addUnknownTool(tool);
    ToolKeys relevant;
    for (const std::string& tool : workflowTools)
        relevant.merge(table.mentionedTools(tool));

    std::set<std::string> answerKeys;
    for (const Fact& fact : storedFacts(facts))
        if (fact.kind == Fact::Kind::workflowAnswer && fact.workflowID && *fact.workflowID == workflowID)
            answerKeys.insert(Fact::normalized(fact.key));

    Context result;
    std::vector<Statement> statements;
    const std::string answerFirstLine = std::string(BusinessNotes::workflowContextPrefix) + std::string(workflowID);
    for (std::string_view paragraph : BusinessNotes::paragraphs(notes)) {
        if (BusinessNotes::startsAnswerParagraph(paragraph)) {
            const std::vector<std::string_view> lines = Text::lines(paragraph);
            if (lines.front() != answerFirstLine)
                continue;
            const auto question = BusinessNotes::afterFirstLineStarting(lines, BusinessNotes::questionPrefix);
            if (question && answerKeys.contains(Fact::questionKey(*question)))
                continue; // the answer fact stands for it
            result.workflowAnswers.emplace_back(paragraph);
            continue;
        }
        if (BusinessNotes::startsUntiedAnswer(paragraph))
            continue;
        ToolKeys previousTools;
        bool underHeading = false;
        for (std::string_view line : BusinessNotes::linesAtLineBreaks(paragraph)) {
            for (std::string_view rawPiece : piecesOfLine(line)) {
                std::string piece = trimmedSpacesAndTabs(rawPiece);
                if (piece.empty())
                    continue;
                const std::string core = listMarkerExpression().replaceAll(piece, std::string());
                const bool marked = historyExpression().search(core) || instructionExpression().search(core);
                if (marked && core.ends_with(':'))
                    underHeading = true;
                ToolKeys own = table.mentionedTools(core);
                const bool continuation = continuationExpression().search(core);
                ToolKeys pieceTools = own;
                if (continuation)
                    pieceTools.insert(previousTools.begin(), previousTools.end());
                else if (own.empty())
                    pieceTools = previousTools;
                previousTools = pieceTools;
                const bool supporting =
                    !marked && !underHeading && (continuation || !own.empty()) && isSupportingStatement(core);
                statements.push_back({std::move(piece), std::move(pieceTools), supporting});
            }
        }
    }

    std::vector<ToolKeys> toolsOfFact(applicable.size());
    for (std::size_t i = 0; i < applicable.size(); ++i) {
        toolsOfFact[i] = factTools(*applicable[i], table);
        if (applicable[i]->kind != Fact::Kind::workflowAnswer && applicable[i]->isOwnerConfirmed())
            statements.push_back({applicable[i]->statement, toolsOfFact[i], true});
    }

    for (bool grew = true; grew;) {
        grew = false;
        for (const Statement& statement : statements) {
            if (!statement.supporting || !sharesToolKey(statement.tools, relevant))
                continue;
            const std::size_t before = relevant.size();
            relevant.insert(statement.tools.begin(), statement.tools.end());
            grew = grew || relevant.size() != before;
        }
    }

    std::vector<std::string> supporting;
    std::vector<std::string> background;
    for (const Statement& statement : statements) {
        if (!sharesToolKey(statement.tools, relevant))
            continue;
        (statement.supporting ? supporting : background).push_back(statement.text);
    }
    for (std::size_t i = 0; i < applicable.size(); ++i) {
        const Fact& fact = *applicable[i];
        if (!fact.isOwnerConfirmed() && fact.status == Fact::Status::tentative && sharesToolKey(toolsOfFact[i], relevant))
            background.push_back(std::string(Context::hintPrefix) + fact.statement);
    }
    result.supportingFacts = unique(supporting);
    result.historicalNotes = unique(background);

    std::vector<BusinessFact> answers;
    std::vector<BusinessFact> bound;
    for (std::size_t i = 0; i < applicable.size(); ++i) {
        const Fact& fact = *applicable[i];
        if (!fact.isOwnerConfirmed())
            continue;
        if (fact.kind != Fact::Kind::workflowAnswer && sharesToolKey(toolsOfFact[i], relevant))
            result.confirmedFacts.push_back(fact);
        if (fact.kind == Fact::Kind::workflowAnswer && !fact.inputBinding) {
            answers.push_back(fact);
            result.workflowAnswers.push_back(std::string(BusinessNotes::questionPrefix) + fact.sourceReference + "\n"
                + std::string(BusinessNotes::answerPrefix) + fact.statement);
        }
        if (fact.inputBinding)
            bound.push_back(fact);
    }
    result.confirmedFacts.insert(result.confirmedFacts.end(), answers.begin(), answers.end());
    result.confirmedFacts.insert(result.confirmedFacts.end(), bound.begin(), bound.end());
    return result;
}

std::string BusinessMemory::Context::requirementsContext() const
{
    using Text::joined;
    std::vector<std::string> blocks;
    if (!supportingFacts.empty())
        blocks.push_back(std::string(supportingHeader) + "\n" + joined(supportingFacts, "\n"));
    if (!workflowAnswers.empty())
        blocks.push_back(std::string(answersHeader) + "\n" + joined(workflowAnswers, "\n\n"));
    return joined(blocks, "\n\n");
}

std::string BusinessMemory::recognitionContext(std::span<const Activity> entries, const std::string& accountScope) const
{
    std::set<std::string> names; // ascending byte order of UTF-8 is code-point order
    for (const Activity& entry : entries) {
        names.insert(entry.app);
        if (std::string surface = EvidencePolicy::surface(entry, EvidencePolicy::role(entry)); !surface.empty())
            names.insert(std::move(surface));
    }
    const std::vector<std::string> tools(names.begin(), names.end());
    std::string out;
    std::size_t used = 0;
    for (const std::string& statement : scopedContext("", tools, accountScope).supportingFacts) {
        const std::string line = Privacy::redact(statement);
        if (line.empty() || used + line.size() + 1 > recognitionContextBytes)
            continue;
        used += line.size() + 1;
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out;
}

std::string BusinessMemory::context(std::string_view workflowID, std::span<const std::string> tools) const
{
    std::vector<std::string> names;
    for (const std::string& tool : tools) {
        const std::string lower = Text::lowercased(tool);
        if (lower == "make" || lower == "zapier" || lower == "n8n")
            continue;
        names.push_back(tool);
        for (const ModuleCatalog::Module& module : ModuleCatalog::modules())
            if (std::any_of(module.aliases.begin(), module.aliases.end(),
                    [&](const std::string& alias) { return Text::lowercased(alias) == lower; }))
                names.insert(names.end(), module.aliases.begin(), module.aliases.end());
    }
    const std::string answerFirstLine = std::string(BusinessNotes::workflowContextPrefix) + std::string(workflowID);
    std::vector<std::string> included;
    for (std::string_view paragraph : BusinessNotes::paragraphs(notes)) {
        bool include = false;
        if (BusinessNotes::startsAnswerParagraph(paragraph))
            include = BusinessNotes::firstLine(paragraph) == answerFirstLine;
        else if (!BusinessNotes::startsUntiedAnswer(paragraph))
            include = std::any_of(
                names.begin(), names.end(), [&](const std::string& name) { return mentionsToolName(paragraph, name); });
        if (include)
            included.emplace_back(paragraph);
    }
    return BusinessNotes::joinedParagraphs(included);
}

} // namespace skeinwell
