#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

using R = WorkflowRequirements;
using Strings = std::vector<std::string>;

const std::string decomposedE = "e\xCC\x81"; // "e" + COMBINING ACUTE ACCENT
const std::string precomposedE = "\xC3\xA9"; // "é"

TEST(WorkflowRequirementsText, ToolKeysFollowTheAliasGroups)
{
    struct Case {
        std::string name;
        std::string key;
        std::string legacyKey;
    };
    const Case cases[] = {
        {"  ChatGPT  (OpenAI) ", "openai", "openai"},
        {"OpenAI", "openai", "openai"},
        {"Google   Sheets", "google sheets", "google sheets"},
        {"Sheets", "google sheets", "google sheets"},
        {"Google Sheets API", "google sheets api", "google sheets api"},
        {"", "", ""},
        {"Make", "make", "make"},
        {"MAKE.com", "make", "make"},
        {"Webflow CMS", "webflow", "webflow"},
        {"Premiere", "adobe premiere pro", "premiere"},
        {"Adobe Premiere", "adobe premiere pro", "adobe premiere"},
        {"Photoshop", "adobe photoshop", "photoshop"},
        {"After  Effects", "adobe after effects", "after effects"},
        {"Excel", "microsoft excel", "excel"},
        {"Microsoft 365 Excel", "microsoft excel", "microsoft 365 excel"},
        {"Microsoft 365 Email", "microsoft outlook", "microsoft 365 email"},
        {"Google Mail", "gmail", "google mail"},
        {"Gmail.", "gmail.", "gmail."}, // punctuation is part of the name
        {"Drive", "google drive", "drive"},
        {"Shortcuts", "apple shortcuts", "shortcuts"},
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"}, // final sigma
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(R::toolKey(c.name), c.key);
        EXPECT_EQ(R::legacyToolKey(c.name), c.legacyKey);
    }
    // However the accent was encoded, it is the same tool.
    EXPECT_EQ(R::toolKey("Caf" + decomposedE), R::toolKey("CAF" + precomposedE));
}

TEST(WorkflowRequirementsText, NormalizedAndCompactCollapseWhiteSpace)
{
    struct Case {
        std::string text;
        std::string normalized;
        std::string compact;
    };
    const Case cases[] = {
        {"  Lead   Status\n", "lead status", "Lead Status"},
        {" \t\n\xC2\xA0", "", ""},
        {"A\xE2\x80\xA8" "B", "a b", "A B"}, // line separator
        {"\xC3\x84rger", "\xC3\xA4rger", "\xC3\x84rger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(R::normalized(c.text), c.normalized);
        EXPECT_EQ(R::compact(c.text), c.compact);
    }
    EXPECT_EQ(R::digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(WorkflowRequirementsText, UniqueKeepsTheSmallestSpellingOrderedByNormalisedForm)
{
    struct Case {
        Strings input;
        Strings expected;
    };
    const Case cases[] = {
        {{"Lead", "lead ", "", "Company"}, {"Company", "Lead"}},
        {{"lead ", "Lead", "Company", ""}, {"Company", "Lead"}},
        {{"b", "B", "a"}, {"a", "B"}},
        {{"lead status", "Lead  Status"}, {"Lead  Status"}},
        {{"", ""}, {}},
        {{"Zeta", "alpha", "Beta"}, {"alpha", "Beta", "Zeta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        EXPECT_EQ(R::unique(c.input), c.expected);
    }
    // Two encodings of one text are one entry.
    EXPECT_EQ(R::unique(Strings{"Caf" + precomposedE, "Caf" + decomposedE}).size(), 1u);
}

TEST(WorkflowRequirementsText, FieldMeaningDropsTagWords)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Tag", ""},
        {"tags", ""},
        {"Lead-Status Tag", "lead status"},
        {"Contact Tags", "contact"},
        {"contact-tag", "contact"},
        {"contact", "contact"},
        {"Tagline", "tagline"},
        {"  E-mail  (primary) ", "e mail primary"},
        {"Caf" + decomposedE + " tag", "caf" + decomposedE},
    };
    for (const auto& [label, meaning] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(R::fieldMeaning(label), meaning);
    }
}

TEST(WorkflowRequirementsText, ContainsIsAWholeWordTestThatTreatsTheNeedleLiterally)
{
    struct Case {
        std::string needle;
        std::string haystack;
        bool literal;
        bool expected;
    };
    const Case cases[] = {
        {"Sheet", "Google Sheets", false, false},
        {"sheets", "google  sheets!", false, true},
        {"", "anything", false, false},
        {" \n ", "anything", true, false},
        {"ABC", "abc", true, false},
        {"ABC", "abc", false, true},
        {"Lead Status", "the lead\n   status field", false, true},
        {"Lead", "Leads", false, false},
        {"2", "v2", false, false},
        {"gmail", "gmail_draft", false, true},
        // Metacharacters match only themselves.
        {"C++", "uses c++ daily", false, true},
        {"a.b", "axb", false, false},
        {"(", "a ( b", false, true},
        {"x\\Ey", "x\\Ey here", false, true},
        {"\\E.*", "anything at all", false, false},
        {"$1|a", "b a", false, false},
        // Canonically equivalent texts are the same text.
        {"Caf" + precomposedE, "CAF" + decomposedE + " au lait", false, true},
        {"cafe", "caf" + decomposedE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle + " in " + c.haystack);
        EXPECT_EQ(R::contains(c.needle, c.haystack, c.literal), c.expected);
    }
}

TEST(WorkflowRequirementsText, SafeMasksAddressesAndHomePaths)
{
    const std::pair<std::string, std::string> cases[] = {
        {"  see https://example.com/a?b=1, then /Users/jane/Documents/report.pdf \n",
         "see [URL] then [LOCAL PATH]"},
        {"open /home/jane/notes.md now", "open [LOCAL PATH] now"},
        {"/root/.config/app", "[LOCAL PATH]"},
        {"/home/a/Users/b c", "[LOCAL PATH] c"},
        {"http://x and https://y", "[URL] and [URL]"},
        {"HTTPS://example.com and /users/jane", "HTTPS://example.com and /users/jane"},
        {"/usr/share/doc and /homework/x", "/usr/share/doc and /homework/x"},
        // Wherever a home path stands: after any punctuation and inside a
        // longer path.
        {"path=/home/jane/x (/root/y) '/Users/z' \"/home/q\" dir:/home/w",
            "path=[LOCAL PATH] ([LOCAL PATH] '[LOCAL PATH] \"[LOCAL PATH] dir:[LOCAL PATH]"},
        {"\xE2\x80\x9C/home/jane/a.txt\xE2\x80\x9D", "\xE2\x80\x9C[LOCAL PATH]"},
        {"open file:///home/jane/report.pdf", "open file://[LOCAL PATH]"},
        {"[/home/jane/a] </Users/jane/b> {/root/c} x,/home/d >/home/e", "[[LOCAL PATH] <[LOCAL PATH] {[LOCAL PATH] x,[LOCAL PATH] >[LOCAL PATH]"},
        {"cp /mnt/c/Users/alice/Desktop/x.csv /media/bob/Users/carol/y", "cp /mnt/c[LOCAL PATH] /media/bob[LOCAL PATH]"},
        {"x//home/a and ./home/b and ~/root/c", "x/[LOCAL PATH] and .[LOCAL PATH] and ~[LOCAL PATH]"},
        {"/srv/www.acme.com/home/jane", "/srv/www.acme.com[LOCAL PATH]"}, // a folder named like a host
        // The path of a web address without its scheme keeps "/home/" and
        // "/root/"; "/Users/" is masked wherever it stands.
        {"Open acme.com/home/pricing, www.acme.co.uk:8080/root/x, //cdn.acme.io/home/y",
            "Open acme.com/home/pricing, www.acme.co.uk:8080/root/x, //cdn.acme.io/home/y"},
        {"see docs.example.org/Users/guide", "see docs.example.org[LOCAL PATH]"},
        {"/Users/ and /home/", "/Users/ and /home/"}, // no folder after the home
        // A placeholder in a path or an address is taken whole.
        {"https://acme.com/cb?code=" + std::string(39, 'a') + "7 x", "[URL] x"},
        {"/home/jane/" + std::string(39, 'a') + "7 y", "[LOCAL PATH] y"},
        {"  nothing to mask  ", "nothing to mask"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(R::safe(text), expected);
    }
    // Redaction runs first: secrets and addresses never reach a snapshot.
    const std::string masked = R::safe("write to jane.doe@example.com");
    EXPECT_EQ(masked.find("jane.doe"), std::string::npos);
    EXPECT_NE(masked.find("[EMAIL]"), std::string::npos);
}

// A snapshot with every field set, the optional ones included.
R fullSnapshot(std::int64_t version)
{
    R r;
    r.snapshotVersion = version;
    r.accountScope = std::string(64, 'a');
    r.taskID = "task-1";
    r.task = "Tag new contacts";
    r.outcome = "Contacts carry their interest";
    r.manualWork = "Copies answers by hand";
    r.earlierProposalTrigger = "New form answer";
    r.tools = {{"Tally", "reference", {"Interest"}}, {"Mailchimp", "destination", {"Tags"}}};
    r.fieldMappings = {{std::string(64, 'b'), "Interest", "Design", "Tags", "design", "copy", {"Tally"}, {"Mailchimp"},
                        std::string(64, 'c')},
                       {std::string(64, 'd'), "Email", "", "Email", "", "match", {"Tally"}, {"Mailchimp"}, std::nullopt}};
    r.requiredResults = {{std::string(64, 'e'), "tag", "Mailchimp", "Tags", "design", "Tag the contact", {"obs-1"},
                          {std::string(64, 'b')},
                          {{"in-1", "Tally", "Interest", {"obs-1"}, std::nullopt}, {"in-2", "Tally", "Plan", {}, "fact-1"}}}};
    r.unresolvedResults = {"Which list"};
    r.uncertainties = {"Double opt-in"};
    r.userContext = "Only existing contacts";
    r.userContextHash = R::digest(R::compact(r.userContext));
    r.needsClarification = true;
    return r;
}

nlohmann::json written(const R& r) { return JsonReader::parse(JsonWriter().write(r.toJson())); }

R read(const nlohmann::json& json) { return R::fromJson(JsonReader(json)); }

TEST(WorkflowRequirementsJson, RoundTripsEveryVersionAndRecord)
{
    for (std::int64_t version : {1, 2, 3, 4}) {
        SCOPED_TRACE(version);
        fixtures::expectRoundTrip(fullSnapshot(version));
    }
    const R v4 = fullSnapshot(4);
    EXPECT_EQ(read(written(v4)), v4);
    fixtures::expectRoundTrip(WorkflowRequirementBinding{"map-1", 0, 2, "Map Interest to Tags"});
    fixtures::expectRoundTrip(WorkflowResultBinding{"res-1", 2, "Add the tag", {"Interest"}, {"Tags"}, {"map-1"}, {"in-1"}});
}

TEST(WorkflowRequirementsJson, ResultsAreWrittenOnlyFromVersionThree)
{
    R v2 = fullSnapshot(2);
    v2.requiredResults.clear();
    const nlohmann::json json2 = written(v2);
    EXPECT_FALSE(json2.contains("requiredResults"));
    EXPECT_FALSE(json2.contains("unresolvedResults")); // present in the record, never in its JSON
    EXPECT_TRUE(json2.contains("uncertainties"));

    R v3 = fullSnapshot(3);
    v3.requiredResults.clear();
    v3.unresolvedResults.clear();
    const nlohmann::json json3 = written(v3);
    EXPECT_EQ(json3.at("requiredResults"), nlohmann::json::array());
    EXPECT_EQ(json3.at("unresolvedResults"), nlohmann::json::array());

    // Optional keys appear only with a value.
    const nlohmann::json json4 = written(fullSnapshot(4));
    EXPECT_TRUE(json4["fieldMappings"][0].contains("literalValueHash"));
    EXPECT_FALSE(json4["fieldMappings"][1].contains("literalValueHash"));
    EXPECT_FALSE(json4["requiredResults"][0]["sourceInputs"][0].contains("confirmationID"));
    EXPECT_EQ(json4["requiredResults"][0]["sourceInputs"][1]["confirmationID"], "fact-1");
}

TEST(WorkflowRequirementsJson, OldestFormReadsWithDefaults)
{
    const nlohmann::json json = {
        {"accountScope", ""}, {"taskID", "t"}, {"task", "Copy leads"}, {"outcome", ""},
        {"tools", {{{"name", "Sheets"}, {"role", "uncertain"}, {"visibleFields", nlohmann::json::array()}}}},
        {"fieldMappings", nlohmann::json::array()},
        {"userContext", "  Only   paid\nplans "},
    };
    const R r = read(json);
    EXPECT_EQ(r.snapshotVersion, 1);
    EXPECT_EQ(r.manualWork, "Copy leads");
    EXPECT_EQ(r.earlierProposalTrigger, "");
    EXPECT_TRUE(r.requiredResults.empty());
    EXPECT_TRUE(r.unresolvedResults.empty());
    EXPECT_TRUE(r.uncertainties.empty());
    EXPECT_EQ(r.userContextHash, R::digest("Only paid plans"));
    EXPECT_FALSE(r.needsClarification);
    ASSERT_EQ(r.tools.size(), 1u);
    EXPECT_EQ(r.tools[0].name, "Sheets");

    const nlohmann::json bare = {{"accountScope", ""}, {"taskID", "t"}, {"task", "x"}, {"outcome", ""},
                                 {"tools", nlohmann::json::array()}, {"fieldMappings", nlohmann::json::array()}};
    EXPECT_EQ(read(bare).userContextHash, R::digest(""));
}

TEST(WorkflowRequirementsJson, MissingOrMistypedRequiredKeysFailTheDocument)
{
    const nlohmann::json good = written(fullSnapshot(4));
    const auto withChange = [&good](const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json copy = good;
        change(copy);
        return copy;
    };
    const std::pair<std::string, nlohmann::json> cases[] = {
        {"no tools", withChange([](nlohmann::json& j) { j.erase("tools"); })},
        {"no task", withChange([](nlohmann::json& j) { j.erase("task"); })},
        {"version as text", withChange([](nlohmann::json& j) { j["snapshotVersion"] = "4"; })},
        {"tool without role", withChange([](nlohmann::json& j) { j["tools"][0].erase("role"); })},
        {"mapping without tools", withChange([](nlohmann::json& j) { j["fieldMappings"][0].erase("sourceTools"); })},
        {"result without inputs", withChange([](nlohmann::json& j) { j["requiredResults"][0].erase("sourceInputs"); })},
        {"input without evidence", withChange([](nlohmann::json& j) { j["requiredResults"][0]["sourceInputs"][0].erase("evidenceIDs"); })},
        {"hash as number", withChange([](nlohmann::json& j) { j["fieldMappings"][0]["literalValueHash"] = 7; })},
        {"clarification as text", withChange([](nlohmann::json& j) { j["needsClarification"] = "yes"; })},
    };
    for (const auto& [name, json] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(read(json), DecodingError);
    }
    const nlohmann::json binding = {{"mappingID", "m"}, {"fromStep", 1.5}, {"toStep", 2}, {"instruction", ""}};
    EXPECT_THROW(WorkflowRequirementBinding::fromJson(JsonReader(binding)), DecodingError);
}

TEST(WorkflowRequirementsJson, EqualityComparesCanonicallyComposedText)
{
    R a = fullSnapshot(3);
    R b = a;
    a.task = "Caf" + precomposedE;
    b.task = "Caf" + decomposedE;
    b.tools[0].visibleFields = {"Caf" + decomposedE};
    a.tools[0].visibleFields = {"Caf" + precomposedE};
    EXPECT_EQ(a, b);
    b.requiredResults[0].sourceInputs[1].confirmationID.reset();
    EXPECT_NE(a, b);
    b = a;
    b.fieldMappings[0].literalValueHash = "other";
    EXPECT_NE(a, b);
    b = a;
    b.uncertainties.push_back("another");
    EXPECT_NE(a, b);
}

// A webhook step calling Stripe's API from a Make scenario.
struct WebhookStep {
    std::string app = "Webhooks";
    std::optional<std::string> providerApp = "Stripe";
    std::optional<std::string> targetKind;
    Strings sourceURLs = {"https://docs.stripe.com/api/customers", "https://help.make.com/webhooks"};
    Strings lines = {"Call the customers endpoint"};
    Strings inputs = {"Email"};
    Strings outputs = {"Stripe customer id"};

    std::optional<std::string> provider(std::string_view platform = "Make") const
    {
        R::ProviderStepFacts step{app,
                                  providerApp ? std::optional<std::string_view>(*providerApp) : std::nullopt,
                                  targetKind ? std::optional<std::string_view>(*targetKind) : std::nullopt,
                                  sourceURLs,
                                  lines,
                                  inputs,
                                  outputs};
        return R::providerTool(step, platform);
    }
};

TEST(WorkflowRequirementsProviderTool, NamesTheProviderWhenSourcesAndTextBackItUp)
{
    WebhookStep step;
    EXPECT_EQ(step.provider(), "Stripe");
    step.targetKind = "external";
    step.app = "HTTP";
    step.sourceURLs = {"https://help.make.com/http", "https://docs.stripe.com/api/customers"};
    EXPECT_EQ(step.provider(), "Stripe");
}

TEST(WorkflowRequirementsProviderTool, RefusesEachMissingCondition)
{
    const std::pair<std::string, std::function<void(WebhookStep&)>> cases[] = {
        {"no provider", [](WebhookStep& t) { t.providerApp.reset(); }},
        {"empty provider", [](WebhookStep& t) { t.providerApp = ""; }},
        {"not a generic app", [](WebhookStep& t) { t.app = "Stripe"; }},
        {"filter target", [](WebhookStep& t) { t.targetKind = "filter"; }},
        {"no provider documentation", [](WebhookStep& t) { t.sourceURLs = {"https://help.make.com/webhooks"}; }},
        {"no platform documentation", [](WebhookStep& t) { t.sourceURLs = {"https://docs.stripe.com/api"}; }},
        {"unofficial provider page", [](WebhookStep& t) { t.sourceURLs[0] = "http://docs.stripe.com/api"; }},
        {"provider not named as a word",
         [](WebhookStep& t) {
             t.outputs = {"Stripes"};
         }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        WebhookStep step;
        change(step);
        EXPECT_EQ(step.provider(), std::nullopt);
    }
    // The platform decides which built-in app pages count for the step.
    EXPECT_EQ(WebhookStep().provider("Zapier"), std::nullopt);
}

} // namespace
} // namespace skeinwell
