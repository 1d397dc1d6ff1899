#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

const Date captureTime{800'000'000};

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

Activity capture(std::string_view text, std::string_view title = "Deals")
{
    return Activity("A1B2", captureTime, "CRM", "com.example.crm", title, text);
}

ObservationControl popup(std::string label, std::string value)
{
    ObservationControl control;
    control.role = "popup";
    control.label = std::move(label);
    control.value = std::move(value);
    return control;
}

TEST(ActivityTest, ConstructorCapsTheRedactedTextInCharacters)
{
    const std::string combined = "e\xCC\x81"; // one character, three bytes
    const std::string secretTail = " password: " + std::string(149, 'x');
    struct Case {
        std::string raw;
        std::size_t redactedCharacters;
        bool truncated;
    };
    const Case cases[] = {
        {repeated(combined, 3500), 3500, false},
        {repeated(combined, 3501), 3501, true},
        {std::string(3440, 'a') + secretTail, 3461, false}, // 3600 raw, redaction shortens it first
        {std::string(4000, 'b'), 4000, true},
        {"", 0, false},
    };
    EXPECT_EQ(Text::graphemeCount(Activity::truncationNotice), 58u);
    for (const Case& c : cases) {
        const Activity activity = capture(c.raw);
        const std::string redacted = Privacy::redact(c.raw);
        EXPECT_EQ(activity.capturedTextCharacterCount, static_cast<std::int64_t>(c.redactedCharacters));
        EXPECT_EQ(activity.textWasTruncated, c.truncated);
        if (c.truncated) {
            EXPECT_EQ(activity.text, Text::graphemePrefix(redacted, 3442) + std::string(Activity::truncationNotice));
            EXPECT_EQ(Text::graphemeCount(activity.text), 3500u);
            EXPECT_EQ(activity.fullTextDigest, sha256Hex(redacted));
        } else {
            EXPECT_EQ(activity.text, redacted);
            EXPECT_FALSE(activity.fullTextDigest);
        }
    }
}

TEST(ActivityTest, ConstructorRedactsTitleWithTheScopeKeyAndStartsFresh)
{
    std::vector<std::uint8_t> key(32, 7);
    const Activity activity(
        "id", captureTime, "Mail", "org.gnome.Evolution", "Re: ann@example.com", "From ANN@example.com", key);
    const std::string pseudonym = Privacy::redact("ann@example.com", key);
    EXPECT_EQ(activity.title, "Re: " + pseudonym);
    EXPECT_EQ(activity.text, "From " + pseudonym);
    EXPECT_EQ(activity.timestamp, captureTime);
    EXPECT_EQ(activity.lastSeen, captureTime);
    EXPECT_EQ(activity.samples, 1);
    EXPECT_FALSE(activity.visualDigest || activity.ocrConfidence || activity.lowConfidenceFieldOCR
        || activity.visualEvidenceNeeded || activity.controls || activity.interactions);
}

Activity fullyPopulated()
{
    Activity activity = capture(std::string(3600, 'z'));
    activity.lastSeen = captureTime + 42.5;
    activity.samples = 3;
    activity.visualDigest = "v1/abc";
    activity.ocrConfidence = 0.9f;
    activity.lowConfidenceFieldOCR = true;
    activity.visualEvidenceNeeded = false;
    ObservationControl control = popup("Status", "Paid");
    control.selected = true;
    control.enabled = false;
    control.observedAt = captureTime + 0.25;
    activity.controls = std::vector{control, ObservationControl{"button", "Save", {}, {}, {}, {}}};
    activity.interactions = std::vector{ObservationInteraction{"mouseClick", captureTime + 1}};
    return activity;
}

TEST(ActivityTest, JsonRoundTripsAndOmitsAbsentFields)
{
    fixtures::expectRoundTrip(fullyPopulated());
    fixtures::expectRoundTrip(capture("short"));

    const Activity original = fullyPopulated();
    const nlohmann::json parsed = JsonReader::parse(JsonWriter().write(original.toJson()));
    EXPECT_EQ(Activity::fromJson(JsonReader(parsed)), original);

    const std::string written = JsonWriter().write(capture("short").toJson());
    EXPECT_EQ(written.find("null"), std::string::npos);
    EXPECT_EQ(written.find("fullTextDigest"), std::string::npos);
    EXPECT_NE(written.find("\"textWasTruncated\":false"), std::string::npos);
}

TEST(ActivityTest, JsonReadingIsStrict)
{
    const nlohmann::json base = {{"id", "x"}, {"timestamp", 10}, {"lastSeen", 12.5}, {"app", "A"}, {"bundleID", "a.b"},
        {"title", "T"}, {"text", "body"}, {"samples", 1}};
    struct Case {
        const char* name;
        const char* removedKey; // or nullptr
        nlohmann::json patch; // merged into the base object
        bool decodes;
    };
    const Case cases[] = {
        {"base", nullptr, nlohmann::json::object(), true},
        {"unknown key ignored", nullptr, {{"legacyField", 1}}, true},
        {"null optional reads absent", nullptr, {{"visualDigest", nullptr}}, true},
        {"control with role only", nullptr, {{"controls", {{{"role", "button"}}}}}, true},
        {"missing id", "id", nlohmann::json::object(), false},
        {"missing samples", "samples", nlohmann::json::object(), false},
        {"null required key", nullptr, {{"title", nullptr}}, false},
        {"id of wrong type", nullptr, {{"id", 5}}, false},
        {"fractional samples", nullptr, {{"samples", 1.5}}, false},
        {"timestamp as text", nullptr, {{"timestamp", "10"}}, false},
        {"mistyped optional", nullptr, {{"textWasTruncated", "yes"}}, false},
        {"fractional count", nullptr, {{"capturedTextCharacterCount", 3.5}}, false},
        {"control without role", nullptr, {{"controls", {{{"label", "x"}}}}}, false},
        {"cue without timestamp", nullptr, {{"interactions", {{{"kind", "mouseClick"}}}}}, false},
    };
    for (const Case& c : cases) {
        nlohmann::json json = base;
        if (c.removedKey)
            json.erase(c.removedKey);
        for (auto it = c.patch.begin(); it != c.patch.end(); ++it)
            json[it.key()] = it.value();
        if (c.decodes)
            EXPECT_NO_THROW(Activity::fromJson(JsonReader(json))) << c.name;
        else
            EXPECT_THROW(Activity::fromJson(JsonReader(json)), DecodingError) << c.name;
    }

    nlohmann::json withNull = base;
    withNull["visualDigest"] = nullptr;
    withNull["controls"] = {{{"role", "button"}}};
    const Activity decoded = Activity::fromJson(JsonReader(withNull));
    EXPECT_FALSE(decoded.visualDigest);
    EXPECT_EQ(decoded.timestamp, Date{10});
    ASSERT_TRUE(decoded.controls);
    EXPECT_EQ(decoded.controls->front(), (ObservationControl{"button", {}, {}, {}, {}, {}}));
}

TEST(ActivityTest, EqualityComparesEveryField)
{
    const Activity base = fullyPopulated();
    std::vector<Activity> variants(6, base);
    variants[0].app = "Other";
    variants[1].lastSeen = base.lastSeen + 0.001;
    variants[2].ocrConfidence.reset();
    variants[3].visualEvidenceNeeded = true;
    variants[4].controls->back().enabled = true;
    variants[5].interactions.reset();
    for (const Activity& variant : variants)
        EXPECT_NE(variant, base);
    EXPECT_EQ(fullyPopulated(), base);
}

TEST(ActivityTest, ReadableTextIgnoresTheUnreadableNotice)
{
    const std::pair<const char*, bool> cases[] = {
        {"[No readable text in this work window.]", false},
        {" \n[no readable text]\t", false},
        {"[NO READABLE TEXT IN THIS WORK WINDOW.][no readable text]", false},
        {"", false},
        {"[No readable text in this work window.] Invoice 12", true},
        {"[no readable text in this window.]", true},
        {"Invoice", true},
        {" \t\r\n\v\f", false},
        {"\xC2\xA0\xE2\x80\x83 ", false}, // white space outside ASCII
        {" Invoice", true},
        {"\xE2\x80\x83Invoice", true},
        {"\x1F", true}, // a control character is not white space
        {"\xFF", true},  // ill-formed: read as its replacement
    };
    for (const auto& [text, readable] : cases) {
        Activity activity = capture("");
        activity.text = text;
        EXPECT_EQ(activity.hasReadableText(), readable) << text;
    }
}

TEST(ActivityTest, ObservedContentCountsSurvivingControls)
{
    Activity activity = capture(Activity::unreadableTextNotice);
    EXPECT_FALSE(activity.hasObservedContent());
    activity.controls = std::vector{ObservationControl{"AXButton", {}, {}, {}, true, {}}};
    EXPECT_FALSE(activity.hasObservedContent()); // only an enabled flag
    activity.controls->push_back(popup("Status", "Paid"));
    EXPECT_TRUE(activity.hasObservedContent());
}

// Worked out by hand from the framing: "15:com.example.crm5:Deals10:Open
// deals0:visual:3:abccontrol:48:{"label":"Status","role":"popup","value":"Paid"}".
TEST(ActivityTest, FingerprintsOfAFixedObservation)
{
    Activity activity = capture("Open deals");
    activity.visualDigest = "abc";
    activity.controls = std::vector{popup("Status", "Paid")};
    EXPECT_EQ(activity.fingerprint(), "46706164ffb46d2fb7643bb880dd0f62d206b6425f42adb6c9a91cd49bdf0507");
    EXPECT_EQ(activity.textEvidenceFingerprint(), "6c07abf77ff2a2d5615a2002eafd8518021aec7243054c42591c9c0d1fa7ce44");
    EXPECT_EQ(activity.evidenceFingerprint(true), "861360d4af8bc6c5471df48e115a81f01720ecd07d001955c7739d42ac82aac1");
}

TEST(ActivityTest, FingerprintsFollowWhatTheyIdentify)
{
    const Activity base = capture("Open deals");

    Activity otherApp = base;
    otherApp.app = "Other CRM";
    EXPECT_EQ(otherApp.fingerprint(), base.fingerprint());
    EXPECT_NE(otherApp.textEvidenceFingerprint(), base.textEvidenceFingerprint());

    Activity withVisual = base;
    withVisual.visualDigest = "abc";
    EXPECT_NE(withVisual.fingerprint(), base.fingerprint());
    EXPECT_EQ(withVisual.textEvidenceFingerprint(), base.textEvidenceFingerprint());
    EXPECT_NE(withVisual.evidenceFingerprint(true), base.evidenceFingerprint(true));

    Activity lowConfidence = base;
    lowConfidence.lowConfidenceFieldOCR = false;
    EXPECT_EQ(lowConfidence.textEvidenceFingerprint(), base.textEvidenceFingerprint());
    lowConfidence.lowConfidenceFieldOCR = true;
    EXPECT_NE(lowConfidence.textEvidenceFingerprint(), base.textEvidenceFingerprint());

    // Controls count without their read time and in any order.
    Activity a = base;
    Activity b = base;
    ObservationControl status = popup("Status", "Paid");
    ObservationControl owner = popup("Owner", "Jana");
    a.controls = std::vector{status, owner};
    status.observedAt = captureTime + 1;
    b.controls = std::vector{owner, status};
    EXPECT_EQ(a.fingerprint(), b.fingerprint());
    EXPECT_EQ(a.evidenceFingerprint(true), b.evidenceFingerprint(true));
    EXPECT_NE(a.fingerprint(), base.fingerprint());
}

TEST(ActivityTest, AttachObservationContextSanitisesAndWindows)
{
    std::vector<std::uint8_t> key(32, 3);
    const std::vector<ObservationControl> raw = {
        popup("Owner ann@example.com", "Jana"),
        ObservationControl{"AXTextField", "Password", "hunter2", {}, {}, {}},
    };
    const std::vector<ObservationInteraction> clicks = {
        {"mouseClick", captureTime - 5},
        {"mouseClick", captureTime + 0.5},
        {"keyPress", captureTime},
    };

    Activity work = capture("Open deals");
    work.attachObservationContext(raw, clicks, key);
    ASSERT_TRUE(work.controls);
    ASSERT_EQ(work.controls->size(), 1u);
    EXPECT_EQ(work.controls->front().label, "Owner " + Privacy::redact("ann@example.com", key));
    EXPECT_EQ(work.interactions, (std::vector<ObservationInteraction>{{"mouseClick", captureTime + 0.5}}));

    Activity none = capture("Open deals");
    none.attachObservationContext({}, std::vector<ObservationInteraction>{{"mouseClick", captureTime + 60}}, key);
    EXPECT_FALSE(none.controls);
    EXPECT_FALSE(none.interactions);

    Activity excluded = capture("Open deals", "Billing");
    excluded.attachObservationContext(raw, clicks, key);
    EXPECT_FALSE(excluded.controls);
    EXPECT_FALSE(excluded.interactions);
}

} // namespace
} // namespace skeinwell
