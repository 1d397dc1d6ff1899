#include "SkeinwellStorage/SavedState.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Concurrency/ParallelWork.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Identical.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/JsonStream.hpp"

namespace skeinwell {

namespace {

using Observations = SavedState::Observations;

// One property of the document: an observation list, written from its
// entries' stored bytes, or any other value, written as its own small tree.
struct StateProperty {
    std::string_view key;
    const Observations* (*observations)(const SavedState&) = nullptr; // null when absent
    std::optional<nlohmann::json> (*value)(const SavedState&) = nullptr; // none when absent
    // Whether two states hold values of this property that the document
    // writes alike.
    bool (*same)(const SavedState&, const SavedState&) = nullptr;
    // Whether two states hold values of this property that are the same
    // member by member.
    bool (*identical)(const SavedState&, const SavedState&) = nullptr;
};

template <class T>
std::optional<nlohmann::json> propertyJson(const std::optional<T>& value)
{
    if (!value)
        return std::nullopt;
    nlohmann::json holder = nlohmann::json::object();
    setIfPresent(holder, "value", value);
    return std::move(holder["value"]);
}

std::optional<nlohmann::json> propertyJson(const std::optional<std::map<std::string, Date>>& times)
{
    if (!times)
        return std::nullopt;
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, time] : *times)
        object[key] = time.seconds;
    return object;
}

// Identical values are written alike, and comparing them member by member
// costs far less than building both trees: each merged capture compares task
// memory and the result with the written document's. Values that differ may
// still be written alike, which only the trees tell.
template <class T>
bool sameValue(const T& a, const T& b)
{
    return identicalValues(a, b) || propertyJson(a) == propertyJson(b);
}

template <auto member>
StateProperty valueProperty(std::string_view key)
{
    return {key, nullptr, [](const SavedState& s) { return propertyJson(s.*member); },
        [](const SavedState& a, const SavedState& b) { return sameValue(a.*member, b.*member); },
        [](const SavedState& a, const SavedState& b) { return identicalValues(a.*member, b.*member); }};
}

const Observations* presentList(const std::optional<Observations>& list) { return list ? &*list : nullptr; }

// The observation list a key names, when the state holds it.
Observations* presentList(SavedState& state, std::string_view key)
{
    if (key == "activities")
        return &state.activities;
    std::optional<Observations>* list = key == "pendingActivities" ? &state.pendingActivities
        : key == "reviewedActivities"                               ? &state.reviewedActivities
                                                                    : nullptr;
    return list && *list ? &**list : nullptr;
}

// The 30 properties in declaration order.
const std::array<StateProperty, 30>& declaredProperties()
{
    using S = SavedState;
    static const std::array<StateProperty, 30> properties{{
        {"activities", [](const S& s) { return &s.activities; }},
        {"pendingActivities", [](const S& s) { return presentList(s.pendingActivities); }},
        {"reviewedActivities", [](const S& s) { return presentList(s.reviewedActivities); }},
        valueProperty<&S::businessMemory>("businessMemory"),
        valueProperty<&S::taskMemory>("taskMemory"),
        valueProperty<&S::lastAnalysisUsage>("lastAnalysisUsage"),
        valueProperty<&S::lastSetupUsage>("lastSetupUsage"),
        valueProperty<&S::lastBackgroundUsage>("lastBackgroundUsage"),
        valueProperty<&S::automaticObservationIDs>("automaticObservationIDs"),
        valueProperty<&S::automaticSharingScope>("automaticSharingScope"),
        valueProperty<&S::backgroundReviewedScope>("backgroundReviewedScope"),
        valueProperty<&S::backgroundReviewCheckpoint>("backgroundReviewCheckpoint"),
        valueProperty<&S::backgroundLastReviewAttemptAt>("backgroundLastReviewAttemptAt"),
        valueProperty<&S::backgroundLastReviewedTimestamp>("backgroundLastReviewedTimestamp"),
        valueProperty<&S::automaticReviewCompletedAt>("automaticReviewCompletedAt"),
        valueProperty<&S::lastAutomaticReviewFoundWorkflow>("lastAutomaticReviewFoundWorkflow"),
        valueProperty<&S::backgroundRetryAt>("backgroundRetryAt"),
        valueProperty<&S::backgroundHoldCode>("backgroundHoldCode"),
        valueProperty<&S::backgroundFailureCount>("backgroundFailureCount"),
        valueProperty<&S::backgroundNeedsAttention>("backgroundNeedsAttention"),
        valueProperty<&S::backgroundFailureMessage>("backgroundFailureMessage"),
        valueProperty<&S::backgroundFailureDiagnostic>("backgroundFailureDiagnostic"),
        valueProperty<&S::setupAttempts>("setupAttempts"),
        valueProperty<&S::setupFailures>("setupFailures"),
        valueProperty<&S::result>("result"),
        valueProperty<&S::lastAnalyzed>("lastAnalyzed"),
        valueProperty<&S::analysisVersion>("analysisVersion"),
        valueProperty<&S::analyzedIDs>("analyzedIDs"),
        valueProperty<&S::analyzedBatchCount>("analyzedBatchCount"),
        valueProperty<&S::removedWorkflowObservationIDs>("removedWorkflowObservationIDs"),
    }};
    return properties;
}

// The same properties in the order the sorted document writes them.
const std::array<StateProperty, 30>& sortedProperties()
{
    static const std::array<StateProperty, 30> properties = [] {
        std::array<StateProperty, 30> sorted = declaredProperties();
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
        return sorted;
    }();
    return properties;
}

// Every rule that looks an observation up by its id finds only one entry, so
// an id that occurs twice in one list is a damaged document, refused like
// any other decoding failure rather than repaired by guessing which copy is
// the right one. The same id in two different lists is normal: the queue
// holds its own entries of saved observations.
std::vector<Activity> withDistinctIDs(const JsonReader& reader, std::string_view key, std::vector<Activity> list)
{
    if (const std::size_t i = firstRepeatedID(list); i < list.size())
        reader.fail(std::string(key) + '[' + std::to_string(i) + "].id",
            "the observation id \"" + list[i].id + "\" occurs more than once");
    return list;
}

Observations observations(const JsonReader& reader, std::string_view key)
{
    return sharedActivities(withDistinctIDs(reader, key, reader.objects(key, Activity::fromJson)));
}

std::optional<Observations> optionalObservations(const JsonReader& reader, std::string_view key)
{
    if (!reader.has(key))
        return std::nullopt;
    return observations(reader, key);
}

std::optional<std::map<std::string, Date>> optionalDateMap(const JsonReader& reader, std::string_view key)
{
    const std::optional<JsonReader> object = reader.optionalObject(key);
    if (!object)
        return std::nullopt;
    std::map<std::string, Date> times;
    for (const auto& item : object->json().items())
        times.emplace(item.key(), object->date(item.key()));
    return times;
}

std::optional<std::map<std::string, std::string>> optionalTextMap(const JsonReader& reader, std::string_view key)
{
    const std::optional<JsonReader> object = reader.optionalObject(key);
    if (!object)
        return std::nullopt;
    std::map<std::string, std::string> texts;
    for (const auto& item : object->json().items())
        texts.emplace(item.key(), object->string(item.key()));
    return texts;
}

// Gathers the small pieces between observations; entries' bytes go to the
// sink as they are, without another copy.
class StateStream {
public:
    explicit StateStream(const std::function<void(std::string_view)>& write) : m_write(write) {}

    void append(std::string_view text)
    {
        m_pending += text;
        if (m_pending.size() >= flushBytes)
            flush();
    }
    void appendEntry(std::string_view bytes)
    {
        flush();
        m_write(bytes);
    }
    void flush()
    {
        if (m_pending.empty())
            return;
        m_write(m_pending);
        m_pending.clear();
    }

private:
    static constexpr std::size_t flushBytes = 64 * 1024;
    const std::function<void(std::string_view)>& m_write;
    std::string m_pending;
};

} // namespace

nlohmann::json SavedState::toJson() const
{
    nlohmann::json document = nlohmann::json::object();
    for (const StateProperty& property : declaredProperties()) {
        if (property.observations) {
            if (const Observations* list = property.observations(*this)) {
                nlohmann::json array = nlohmann::json::array();
                for (const SharedActivity& entry : *list)
                    array.push_back(entry->toJson());
                document[std::string(property.key)] = std::move(array);
            }
        } else if (std::optional<nlohmann::json> value = property.value(*this)) {
            document[std::string(property.key)] = std::move(*value);
        }
    }
    return document;
}

void SavedState::encode(const std::function<void(std::string_view)>& write) const
{
    const JsonWriter writer;
    StateStream out(write);
    bool first = true;
    const auto appendKey = [&](std::string_view key) {
        out.append(first ? "\"" : ",\"");
        first = false;
        out.append(key);
        out.append("\":");
    };
    out.append("{");
    for (const StateProperty& property : sortedProperties()) {
        if (property.observations) {
            const Observations* list = property.observations(*this);
            if (!list)
                continue;
            appendKey(property.key);
            out.append("[");
            for (std::size_t i = 0; i < list->size(); ++i) {
                if (i > 0)
                    out.append(",");
                out.appendEntry((*list)[i].storedJson());
            }
            out.append("]");
        } else if (const std::optional<nlohmann::json> value = property.value(*this)) {
            appendKey(property.key);
            out.append(writer.write(*value));
        }
    }
    out.append("}");
    out.flush();
}

std::string SavedState::encoded() const
{
    std::string text;
    encode([&text](std::string_view piece) { text += piece; });
    return text;
}

namespace {

bool sameEntry(const SharedActivity& entry, const SharedActivity& base) { return entry.sharesEntryWith(base); }
bool sameID(const SharedActivity& entry, const SharedActivity& base) { return entry.id() == base.id(); }
bool sameEntry(const SharedActivity& entry, const SavedState::EntryMark& base) { return &*entry == base.entry; }
bool sameID(const SharedActivity& entry, const SavedState::EntryMark& base) { return entry.idHash() == base.idHash; }

// The place of an observation list among the three, in declaration order.
std::size_t listPlace(std::string_view key)
{
    std::size_t place = 0;
    for (const StateProperty& property : declaredProperties()) {
        if (!property.observations)
            continue;
        if (property.key == key)
            return place;
        ++place;
    }
    throw std::logic_error("not an observation list: " + std::string(key));
}

// The observation list at a place among the three, in declaration order.
const StateProperty& listProperty(std::size_t place)
{
    std::size_t at = 0;
    for (const StateProperty& property : declaredProperties())
        if (property.observations && at++ == place)
            return property;
    throw std::logic_error("no observation list at place " + std::to_string(place));
}

const Observations* listAt(const SavedState& state, std::size_t place)
{
    return listProperty(place).observations(state);
}

// How many of `base`'s first entries `list` no longer holds, found by the
// id `list` starts with: all of them when `base` does not hold it.
template <class Base>
std::size_t droppedFromStart(const Observations& list, const Base& base)
{
    std::size_t at = 0;
    while (at < base.size() && (list.empty() || !sameID(list.front(), base[at])))
        ++at;
    return at;
}

// Adds what turns `base` into `list` to `changes`: its replaced entries,
// and, when `mayGrow`, the entries it dropped from its start and took at
// its end. False when it changed in any other way.
template <class Base>
bool addListChanges(
    std::string_view key, const Observations& list, const Base& base, bool mayGrow, SavedState::EntryChanges& changes)
{
    std::size_t dropped = 0;
    const bool sameStart = !list.empty() && !base.empty() && sameID(list.front(), base.front());
    if (list.size() != base.size() || (!list.empty() && !sameStart)) {
        if (!mayGrow)
            return false;
        dropped = droppedFromStart(list, base);
    }
    const std::size_t kept = base.size() - dropped;
    if (list.size() < kept)
        return false;
    for (std::size_t i = 0; i < kept; ++i) {
        const SharedActivity& entry = list[i];
        if (sameEntry(entry, base[i + dropped]))
            continue;
        if (!sameID(entry, base[i + dropped]))
            return false;
        changes.replaced.push_back({std::string(key), i, entry});
    }
    if (dropped > 0 || list.size() > kept)
        changes.grown.push_back(
            {std::string(key), dropped, Observations(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end())});
    return true;
}

// The entries of `state`'s lists that differ from the base's, whose lists
// `baseList` gives by place (null when absent), as entries or as marks.
template <class BaseList>
std::optional<SavedState::EntryChanges> changedEntries(const SavedState& state, BaseList baseList, bool mayGrow)
{
    SavedState::EntryChanges changes;
    std::size_t place = 0;
    for (const StateProperty& property : declaredProperties()) {
        if (!property.observations)
            continue;
        const Observations* list = property.observations(state);
        const auto* base = baseList(place++);
        if ((list == nullptr) != (base == nullptr))
            return std::nullopt;
        if (list && !addListChanges(property.key, *list, *base, mayGrow, changes))
            return std::nullopt;
    }
    return changes;
}

} // namespace

std::optional<std::vector<SavedState::ReplacedEntry>> SavedState::replacedEntriesSince(const SavedState& base) const
{
    std::optional<EntryChanges> changes = changedEntries(
        *this, [&](std::size_t at) { return listAt(base, at); }, false);
    if (!changes)
        return std::nullopt;
    return std::move(changes->replaced);
}

std::optional<SavedState::EntryChanges> SavedState::changedEntriesSince(const SavedState& base) const
{
    return changedEntries(
        *this, [&](std::size_t at) { return listAt(base, at); }, true);
}

std::vector<SavedState::ReplacedEntry> SavedState::replacedEntriesAt(
    const SavedState& base, std::vector<EntryPlace> places) const
{
    // Sorted, each place once: the order replacedEntriesSince finds them in.
    std::ranges::sort(places);
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<ReplacedEntry> entries;
    for (const EntryPlace& place : places) {
        const Observations* list = listAt(*this, place.list);
        const Observations* baseList = listAt(base, place.list);
        if (!list || !baseList || place.index >= list->size() || place.index >= baseList->size())
            throw std::logic_error("a replaced entry's place is not in both states");
        const SharedActivity& entry = (*list)[place.index];
        const SharedActivity& baseEntry = (*baseList)[place.index];
        if (sameEntry(entry, baseEntry))
            continue;
        if (!sameID(entry, baseEntry))
            throw std::logic_error("a replaced entry's place holds another observation");
        entries.push_back({std::string(listProperty(place.list).key), place.index, entry});
    }
    return entries;
}

SavedState::EntryPlace SavedState::EntryPlace::of(const ReplacedEntry& entry)
{
    return {listPlace(entry.list), entry.index};
}

std::optional<SavedState::EntryChanges> SavedState::changedEntriesSince(const ListMarks& base) const
{
    return changedEntries(
        *this,
        [&](std::size_t at) {
            const std::optional<std::vector<EntryMark>>& marks = base.lists.at(at);
            return marks ? &*marks : nullptr;
        },
        true);
}

SavedState::ListMarks SavedState::listMarks() const
{
    ListMarks marks;
    std::size_t place = 0;
    for (const StateProperty& property : declaredProperties()) {
        if (!property.observations)
            continue;
        std::optional<std::vector<EntryMark>>& listMarks = marks.lists.at(place++);
        if (const Observations* list = property.observations(*this)) {
            listMarks.emplace();
            listMarks->reserve(list->size());
            for (const SharedActivity& entry : *list)
                listMarks->push_back({&*entry, entry.idHash()});
        }
    }
    return marks;
}

namespace {

// Drops the first `grown.dropped` entries of `list` and puts
// `grown.appended` after the rest, each made into the list's own kind by
// `make`.
template <class Entry, class Make>
void grow(std::vector<Entry>& list, const SavedState::GrownList& grown, Make make)
{
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(grown.dropped));
    list.reserve(list.size() + grown.appended.size());
    for (const SharedActivity& entry : grown.appended)
        list.push_back(make(entry));
}

// The entry at `index` of `list` once `growth`, if any, has grown it; null
// past its end.
const SharedActivity* entryOnceGrown(const Observations& list, const SavedState::GrownList* growth, std::size_t index)
{
    const std::size_t dropped = growth ? growth->dropped : 0;
    const std::size_t kept = list.size() - dropped;
    if (index < kept)
        return &list[index + dropped];
    if (growth && index - kept < growth->appended.size())
        return &growth->appended[index - kept];
    return nullptr;
}

} // namespace

void SavedState::ListMarks::apply(const EntryChanges& changes)
{
    const auto mark = [](const SharedActivity& entry) { return EntryMark{&*entry, entry.idHash()}; };
    for (const GrownList& grown : changes.grown)
        grow(lists.at(listPlace(grown.list)).value(), grown, mark);
    for (const ReplacedEntry& entry : changes.replaced)
        lists.at(listPlace(entry.list)).value().at(entry.index) = mark(entry.entry);
}

SavedState::Observations SavedState::applyEntryChanges(const EntryChanges& changes)
{
    const std::span<const GrownList> grown = changes.grown;
    const std::span<const ReplacedEntry> replaced = changes.replaced;
    // Everything is checked before anything changes, each replaced place
    // against its list as it will be once grown.
    std::array<const GrownList*, 3> grownAt{};
    for (std::size_t i = 0; i < grown.size(); ++i) {
        const Observations* list = presentList(*this, grown[i].list);
        if (!list || grown[i].dropped > list->size() || grownAt.at(listPlace(grown[i].list)))
            throw DecodingError(
                "grown[" + std::to_string(i) + "]", "does not grow an observation list of the document");
        grownAt.at(listPlace(grown[i].list)) = &grown[i];
    }
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        const Observations* list = presentList(*this, replaced[i].list);
        const SharedActivity* there
            = list ? entryOnceGrown(*list, grownAt.at(listPlace(replaced[i].list)), replaced[i].index) : nullptr;
        if (!there || there->id() != replaced[i].entry.id())
            throw DecodingError("entries[" + std::to_string(i) + "]",
                "does not replace an observation of the document at its place");
    }
    Observations putAside;
    for (const GrownList& growth : grown) {
        Observations& list = *presentList(*this, growth.list);
        putAside.insert(putAside.end(), list.begin(), list.begin() + static_cast<std::ptrdiff_t>(growth.dropped));
        grow(list, growth, std::identity{});
    }
    putAside.reserve(putAside.size() + replaced.size());
    for (const ReplacedEntry& entry : replaced)
        putAside.push_back(std::exchange((*presentList(*this, entry.list))[entry.index], entry.entry));
    return putAside;
}

SavedState SavedState::withoutObservations(SavedState& state)
{
    // The lists step aside while the rest is copied, and come back however
    // the copy ends.
    struct Aside {
        SavedState& state;
        Observations activities = std::move(state.activities);
        std::optional<Observations> pending = std::exchange(state.pendingActivities, std::nullopt);
        std::optional<Observations> reviewed = std::exchange(state.reviewedActivities, std::nullopt);
        ~Aside()
        {
            state.activities = std::move(activities);
            state.pendingActivities = std::move(pending);
            state.reviewedActivities = std::move(reviewed);
        }
    } aside{state};
    state.activities.clear();
    return state;
}

std::optional<SavedState::InPlaceChanges> SavedState::inPlaceChangesSince(const SavedState& base) const
{
    std::optional<std::vector<ReplacedEntry>> entries = replacedEntriesSince(base);
    if (!entries)
        return std::nullopt;
    return InPlaceChanges{std::move(*entries), changedPropertiesSince(base)};
}

namespace {

bool skippedProperty(const StateProperty& property, SavedState::QueuedIDs queuedIDs)
{
    return property.observations
        || (queuedIDs == SavedState::QueuedIDs::skipped && property.key == "automaticObservationIDs");
}

} // namespace

std::vector<SavedState::ChangedProperty> SavedState::changedPropertiesSince(
    const SavedState& base, QueuedIDs queuedIDs) const
{
    std::vector<ChangedProperty> changed;
    for (const StateProperty& property : declaredProperties()) {
        if (skippedProperty(property, queuedIDs) || property.same(*this, base))
            continue;
        const std::optional<nlohmann::json> value = property.value(*this);
        changed.push_back({std::string(property.key), value ? JsonWriter().write(*value) : "null"});
    }
    return changed;
}

bool SavedState::identicalProperties(const SavedState& a, const SavedState& b, QueuedIDs queuedIDs)
{
    return std::ranges::all_of(declaredProperties(), [&](const StateProperty& property) {
        return skippedProperty(property, queuedIDs) || property.identical(a, b);
    });
}

void SavedState::applyInPlaceChanges(const InPlaceChanges& changes, Date now)
{
    SavedState changed = *this;
    const auto& properties = declaredProperties();
    const auto named = [&properties](std::string_view key) {
        return std::ranges::find(properties, key, &StateProperty::key);
    };
    changed.applyEntryChanges({.grown = {}, .replaced = changes.entries});
    if (!changes.properties.empty()) {
        nlohmann::json others = nlohmann::json::object();
        for (const StateProperty& property : properties)
            if (!property.observations)
                if (std::optional<nlohmann::json> value = property.value(changed))
                    others[std::string(property.key)] = std::move(*value);
        for (const ChangedProperty& change : changes.properties) {
            const auto property = named(change.key);
            if (property == properties.end() || property->observations)
                throw DecodingError("properties." + change.key, "is not a property of the document");
            nlohmann::json value = JsonReader::parse(change.json);
            if (value.is_null())
                others.erase(change.key);
            else
                others[change.key] = std::move(value);
        }
        changed.readProperties(JsonReader(others), now);
    }
    *this = std::move(changed);
}

SavedState SavedState::fromJson(const JsonReader& reader, Date now)
{
    SavedState state;
    state.activities = observations(reader, "activities");
    state.pendingActivities = optionalObservations(reader, "pendingActivities");
    state.reviewedActivities = optionalObservations(reader, "reviewedActivities");
    state.readProperties(reader, now);
    return state;
}

void SavedState::readProperties(const JsonReader& reader, Date now)
{
    const auto readTaskMemory = [now](const JsonReader& nested) { return TaskMemory::fromJson(nested, now); };
    const auto readResult = [now](const JsonReader& nested) { return AnalysisResult::fromJson(nested, now); };
    businessMemory = reader.optionalObject("businessMemory", BusinessMemory::fromJson);
    taskMemory = reader.optionalObject("taskMemory", readTaskMemory);
    lastAnalysisUsage = reader.optionalObject("lastAnalysisUsage", AnalysisUsage::fromJson);
    lastSetupUsage = reader.optionalObject("lastSetupUsage", AnalysisUsage::fromJson);
    lastBackgroundUsage = reader.optionalObject("lastBackgroundUsage", AnalysisUsage::fromJson);
    automaticObservationIDs = reader.optionalStrings("automaticObservationIDs");
    automaticSharingScope = reader.optionalString("automaticSharingScope");
    backgroundReviewedScope = reader.optionalString("backgroundReviewedScope");
    backgroundReviewCheckpoint
        = reader.optionalObject("backgroundReviewCheckpoint", BackgroundReviewCheckpoint::fromJson);
    backgroundLastReviewAttemptAt = reader.optionalDate("backgroundLastReviewAttemptAt");
    backgroundLastReviewedTimestamp = reader.optionalDate("backgroundLastReviewedTimestamp");
    automaticReviewCompletedAt = reader.optionalDate("automaticReviewCompletedAt");
    lastAutomaticReviewFoundWorkflow = reader.optionalBoolean("lastAutomaticReviewFoundWorkflow");
    backgroundRetryAt = reader.optionalDate("backgroundRetryAt");
    backgroundHoldCode = reader.optionalString("backgroundHoldCode");
    backgroundFailureCount = reader.optionalInteger("backgroundFailureCount");
    backgroundNeedsAttention = reader.optionalBoolean("backgroundNeedsAttention");
    backgroundFailureMessage = reader.optionalString("backgroundFailureMessage");
    backgroundFailureDiagnostic
        = reader.optionalObject("backgroundFailureDiagnostic", BackgroundFailureDiagnostic::fromJson);
    setupAttempts = optionalDateMap(reader, "setupAttempts");
    setupFailures = optionalTextMap(reader, "setupFailures");
    result = reader.optionalObject("result", readResult);
    lastAnalyzed = reader.optionalDate("lastAnalyzed");
    analysisVersion = reader.optionalInteger("analysisVersion");
    analyzedIDs = reader.optionalStrings("analyzedIDs");
    analyzedBatchCount = reader.optionalInteger("analyzedBatchCount");
    removedWorkflowObservationIDs = reader.optionalStrings("removedWorkflowObservationIDs");
}

namespace {

// The observations of a list, read on a few threads at once: each entry
// stands alone, and a full history holds tens of thousands of them. Each
// becomes its shared entry where it is read, so the list is not held a
// second time as plain observations, and works out its size estimate there
// too, while it is in that thread's cache: the load adds up the estimates
// of the whole queue.
Observations observationsAtOnce(const JsonStream::Member& member)
{
    const std::vector<std::string_view> texts = member.objectTexts();
    std::vector<std::optional<SharedActivity>> read(texts.size());
    ParallelWork::forEachIndex(texts.size(), [&](std::size_t index) {
        JsonStream::readElement(texts[index], member.key() + '[' + std::to_string(index) + ']',
            [&](const JsonReader& reader) { read[index].emplace(Activity::fromJson(reader)).estimatedBytes(); });
    });
    Observations entries;
    entries.reserve(read.size());
    for (std::optional<SharedActivity>& entry : read)
        entries.push_back(std::move(*entry));
    return entries;
}

// The list a key of the document names, if it is one of the three.
Observations* observationList(SavedState& state, std::string_view key)
{
    if (key == "activities")
        return &state.activities;
    if (key == "pendingActivities")
        return &state.pendingActivities.emplace();
    if (key == "reviewedActivities")
        return &state.reviewedActivities.emplace();
    return nullptr;
}

} // namespace

// The stream's reading of a document it can read; anything else (a failing
// property among them) is left to the tree, which reports the first failure
// in declaration order, as it always has.
SavedState SavedState::streamed(JsonStream& stream, Date now)
{
    SavedState state;
    bool historyRead = false;
    std::string others;
    JsonBuffer othersOut(others);
    othersOut.beginObject();
    // The queue's ids, read here when they are plain: the tree would hold
    // each of tens of thousands of them as a value of its own.
    std::optional<std::vector<std::string>> queuedIDs;
    stream.forEachMember([&](JsonStream::Member& member) {
        const bool history = member.key() == "activities";
        if (member.key() == "automaticObservationIDs" && (queuedIDs = member.plainStrings()))
            return;
        if (!history && member.key() != "pendingActivities" && member.key() != "reviewedActivities") {
            othersOut.key(member.key()).raw(member.json());
            return;
        }
        if (!member.isArray()) {
            if (history || !member.isNull())
                throw JsonStream::Unreadable("an observation list is not an array");
            return; // an absent queue or reviewed list
        }
        historyRead = historyRead || history;
        Observations& list = *observationList(state, member.key());
        list = observationsAtOnce(member);
        // A repeated id is damage: the tree names the entry.
        if (firstRepeatedID(list) < list.size())
            throw JsonStream::Unreadable("an observation id occurs twice in one list");
    });
    othersOut.endObject();
    if (!historyRead)
        throw JsonStream::Unreadable("the history is missing");
    const nlohmann::json parsed = JsonReader::parse(others);
    state.readProperties(JsonReader(parsed), now);
    if (queuedIDs)
        state.automaticObservationIDs = std::move(*queuedIDs);
    return state;
}

SavedState SavedState::decode(std::string text, Date now)
{
    JsonStream stream(std::move(text));
    return decode(stream, now);
}

SavedState SavedState::decode(JsonStream& stream, Date now)
{
    try {
        return streamed(stream, now);
    } catch (const JsonStream::Unreadable&) {
    } catch (const DecodingError&) {
    }
    const nlohmann::json parsed = JsonReader::parse(stream.text());
    return fromJson(JsonReader(parsed), now);
}

} // namespace skeinwell
