#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

const Date readTime{800'000'000};

ObservationControl control(std::string role, std::optional<std::string> label, std::optional<std::string> value = {},
    std::optional<bool> selected = {}, std::optional<bool> enabled = {})
{
    return ObservationControl{std::move(role), std::move(label), std::move(value), selected, enabled, readTime};
}

TEST(ObservationControlTest, RolesNormaliseThroughTheTable)
{
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"AXCheckBox", "checkbox"},
        {" \tax_check_box \n", "checkbox"},
        {"AXRadioButton", "radio"},
        {"AXPopUpButton", "popup"},
        {"AXMenuItem", "menuItem"},
        {"AXTextField", "textField"},
        {"AXTextArea", "textArea"},
        {"combo box", "comboBox"},
        {"AXTabButton", "tab"},
        {"AXLink", "link"},
        {"AXAXButton", std::nullopt},
        {"AXStaticText", std::nullopt},
        {"AXGroup", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [raw, role] : cases)
        EXPECT_EQ(ObservationContext::normalizedRole(raw), role) << raw;
}

TEST(ObservationControlTest, SensitiveMetadata)
{
    const std::pair<const char*, bool> cases[] = {
        {"Password", true},
        {"API key", true},
        {"refresh-token", true},
        {"One time code", true},
        {"one-time code", true},
        {"Card Number", true},
        {"Secret Santa list", true},
        {"AUTH_TOKEN", true},
        {"Passwords", false},
        {"Secretary", false},
        {"Customer", false},
        {"", false},
    };
    for (const auto& [text, sensitive] : cases)
        EXPECT_EQ(ObservationContext::isSensitiveControlMetadata(text), sensitive) << text;
}

// The cheap test before the pattern only ever rules out texts the pattern
// cannot match: characters outside ASCII that fold into ASCII letters (long
// s, Kelvin sign, sharp s, ligatures, dotted I), case, separators, words
// that only contain a fragment, invalid UTF-8, long texts.
TEST(ObservationControlTest, SensitiveMetadataGivesThePatternsAnswer)
{
    const std::string longMiss(2000, 'x');
    const std::string texts[] = {
        "Customer",
        "Stage",
        "Proposal",
        "M\u00FCller GmbH, Stra\u00DFe 12",
        "PASSWORD",
        "pa\u00DFword",
        "PA\u1E9EWORD",
        "pass word",
        "\u017Fecret",
        "\u017Feed phra\u017Fe",
        "API \u212AEY",
        "api\u212Aey",
        "veri\uFB01cation code",
        "one\u2010time code",
        "one time\u00A0code",
        "pr\u0130vate key",
        "PR\u0130VATE KEY",
        "\u01F0",
        "\uFF50\uFF41\uFF53\uFF53\uFF57\uFF4F\uFF52\uFF44",
        "Card numbers",
        "Credit card",
        "Keyboard",
        "Monkey token",
        "token",
        "access_token",
        "accesstoken",
        "access--token",
        "CVV2",
        "cvv",
        "Passcode:",
        "seed\tphrase",
        "Secret\u0301",
        "pass\xFFword",
        "\xC3password",
        "\xFF",
        longMiss + " auth key",
        longMiss,
    };
    for (const std::string& text : texts)
        EXPECT_EQ(ObservationContext::isSensitiveControlMetadata(text),
            ObservationContext::sensitiveLabelPattern().search(text))
            << text;
}

TEST(ObservationControlTest, SanitisingKeepsOnlySafeReadings)
{
    const std::string longLabel(300, 'L');
    struct Case {
        const char* name;
        ObservationControl raw;
        std::optional<ObservationControl> kept;
    };
    const Case cases[] = {
        {"text field loses its value", control("AXTextField", "Customer", "Jana Berg"),
            control("textField", "Customer")},
        {"pop-up keeps label and value", control("AXPopUpButton", "Status", "Paid"),
            control("popup", "Status", "Paid")},
        {"sensitive label with a state role", control("AXCheckBox", "API key", "1", true), std::nullopt},
        {"one-time code", control("AXTextField", "One-time code", "123456"), std::nullopt},
        {"sensitive value of a state role", control("AXCheckBox", "Remember me", "password saved", true),
            control("checkbox", "Remember me", {}, true)},
        {"blank label only", control("AXButton", "   "), std::nullopt},
        {"enabled only", control("AXButton", {}, {}, {}, true), std::nullopt},
        {"unknown role", control("AXStaticText", "Total"), std::nullopt},
        {"label cut to 120 characters", control("AXButton", longLabel), control("button", longLabel.substr(0, 120))},
        {"label trimmed after redaction", control("AXButton", "  token: Bearer abc \n"),
            control("button", "token: Bearer [TOKEN]")},
        {"value trimmed to nothing", control("AXCell", {}, " ", false), control("cell", {}, {}, false)},
    };
    // The second pass meets every text again, as the checks of a stored
    // history do.
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases) {
            const auto kept = ObservationContext::sanitizedControls(std::vector{c.raw});
            if (c.kept) {
                ASSERT_EQ(kept.size(), 1u) << c.name << " pass " << pass;
                EXPECT_EQ(kept.front(), *c.kept) << c.name << " pass " << pass;
            } else {
                EXPECT_TRUE(kept.empty()) << c.name << " pass " << pass;
            }
        }
}

// A text met before answers as it did, whatever key it was sanitised with in
// between and however many other texts came since.
TEST(ObservationControlTest, RepeatedTextsKeepTheAnswerOfTheirKey)
{
    const std::vector<std::uint8_t> key(32, 9);
    const std::vector<std::uint8_t> otherKey(32, 4);
    const std::vector<ObservationControl> mail = {control("AXButton", "Reply to ann@example.com")};
    const auto label = [&](Privacy::EmailScopeKey scopeKey) {
        const auto kept = ObservationContext::sanitizedControls(mail, scopeKey);
        return kept.empty() ? std::string() : kept.front().label.value_or("");
    };
    const std::string unkeyed = "Reply to " + Privacy::redact("ann@example.com");
    const std::string keyed = "Reply to " + Privacy::redact("ann@example.com", key);
    const std::string otherKeyed = "Reply to " + Privacy::redact("ann@example.com", otherKey);
    ASSERT_NE(unkeyed, keyed);
    ASSERT_NE(keyed, otherKeyed);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(label({}), unkeyed);
        EXPECT_EQ(label(key), keyed);
        EXPECT_EQ(label({}), unkeyed);
        EXPECT_EQ(label(otherKey), otherKeyed);
    }
    for (int i = 0; i < 5000; ++i)
        ObservationContext::sanitizedControls(std::vector{control("AXButton", "Invoice " + std::to_string(i))});
    EXPECT_EQ(label({}), unkeyed);
    const auto first = ObservationContext::sanitizedControls(std::vector{control("AXButton", "Invoice 0")});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front().label, "Invoice 0");
}

TEST(ObservationControlTest, SanitisingLimitsAndKeys)
{
    // Five identical checkboxes read at different times are one control.
    std::vector<ObservationControl> repeated;
    for (int i = 0; i < 5; ++i) {
        repeated.push_back(control("AXCheckBox", "Paid", {}, true));
        repeated.back().observedAt = readTime + i;
    }
    const auto one = ObservationContext::sanitizedControls(repeated);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.front().observedAt, readTime);

    // Only the first 24 are examined.
    std::vector<ObservationControl> thirty(30, control("AXGroup", "Panel"));
    thirty[24] = control("AXButton", "Save");
    EXPECT_TRUE(ObservationContext::sanitizedControls(thirty).empty());
    thirty[23] = control("AXButton", "Save");
    EXPECT_EQ(ObservationContext::sanitizedControls(thirty).size(), 1u);

    // At most three, in input order.
    const std::vector<ObservationControl> five
        = {control("AXButton", "A"), control("AXButton", "B"), control("AXButton", "C"), control("AXButton", "D")};
    const auto three = ObservationContext::sanitizedControls(five);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[2].label, "C");

    // Labels take the scope's keyed pseudonym; an unusable read time is dropped.
    std::vector<std::uint8_t> key(32, 9);
    ObservationControl mail = control("AXButton", "Reply to ann@example.com");
    mail.observedAt = Date{std::numeric_limits<double>::infinity()};
    const auto keyed = ObservationContext::sanitizedControls(std::vector{mail}, key);
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_EQ(keyed.front().label, "Reply to " + Privacy::redact("ann@example.com", key));
    EXPECT_FALSE(keyed.front().observedAt);
}

TEST(ObservationControlTest, ClickCuesWithinTheWindow)
{
    const Date from{1000};
    const Date through{1010};
    auto click = [](double seconds) { return ObservationInteraction{"mouseClick", Date{seconds}}; };
    struct Case {
        const char* name;
        std::vector<ObservationInteraction> cues;
        Date through;
        std::vector<ObservationInteraction> kept;
    };
    std::vector<ObservationInteraction> twelve;
    for (int i = 11; i >= 0; --i)
        twelve.push_back(click(1000 + i));
    std::vector<ObservationInteraction> latestEight;
    for (int i = 4; i < 12; ++i)
        latestEight.push_back(click(1000 + i));
    const Case cases[] = {
        {"3 s before is kept", {click(997)}, through, {click(997)}},
        {"3.01 s before is not", {click(996.99)}, through, {}},
        {"1 s after lastSeen is kept", {click(1011)}, through, {click(1011)}},
        {"later is not", {click(1011.01)}, through, {}},
        {"an earlier lastSeen counts from the start", {click(1000.5)}, Date{900}, {click(1000.5)}},
        {"same time once", {click(1002), click(1002)}, through, {click(1002)}},
        {"other kinds never", {{"keyPress", Date{1002}}, {"MouseClick", Date{1003}}}, through, {}},
        {"not finite", {click(std::nan(""))}, through, {}},
        {"sorted ascending", {click(1005), click(1001)}, through, {click(1001), click(1005)}},
        {"the latest eight", twelve, through, latestEight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObservationContext::interactions(c.cues, from, c.through), c.kept) << c.name;
}

Activity observation(std::string title, std::vector<ObservationControl> controls)
{
    Activity activity("id", Date{1000}, "CRM", "com.example.crm", title, "Open deals");
    activity.lastSeen = Date{1010};
    activity.controls = std::move(controls);
    activity.interactions = std::vector<ObservationInteraction>{{"mouseClick", Date{1002}}};
    return activity;
}

TEST(ObservationControlTest, ExcludedObservationsShowNothing)
{
    const Activity excluded = observation("Banking", {control("AXPopUpButton", "Status", "Paid")});
    EXPECT_TRUE(ObservationContext::controls(excluded).empty());
    EXPECT_EQ(ObservationContext::exclusionText(excluded), "");
    EXPECT_TRUE(ObservationContext::controlFingerprintFields(excluded).empty());
    EXPECT_TRUE(ObservationContext::sourceFields(excluded).empty());
}

TEST(ObservationControlTest, ExclusionTextAndFingerprintFields)
{
    const Activity activity = observation("Deals",
        {control("AXPopUpButton", "Status", "Paid"), control("AXTextField", "Owner", "Jana"),
            control("AXButton", "Open a/b", {}, {}, true)});
    EXPECT_EQ(ObservationContext::exclusionText(activity), "Status\nPaid\nOwner\nOpen a/b");
    const std::vector<std::string> expected = {
        R"({"enabled":true,"label":"Open a\/b","role":"button"})",
        R"({"label":"Owner","role":"textField"})",
        R"({"label":"Status","role":"popup","value":"Paid"})",
    };
    EXPECT_EQ(ObservationContext::controlFingerprintFields(activity), expected);
}

TEST(ObservationControlTest, SourceFieldsForTheModel)
{
    Activity activity = observation("Deals", {control("AXPopUpButton", "Status", "Paid", true)});
    const nlohmann::json fields = ObservationContext::sourceFields(activity);
    const nlohmann::json expected = {
        {"observation_context_note", ObservationContext::interpretation},
        {"accessibility_controls",
            {{{"role", "popup"}, {"label", "Status"}, {"value", "Paid"}, {"selected", true},
                {"observed_at", readTime.iso8601()}}}},
        {"capture_cues", {{{"kind", "mouseClick"}, {"at", "2001-01-01T00:16:42Z"}}}},
    };
    EXPECT_EQ(fields, expected);

    activity.controls.reset();
    activity.interactions = std::vector<ObservationInteraction>{{"mouseClick", Date{5000}}}; // outside the window
    EXPECT_TRUE(ObservationContext::sourceFields(activity).empty());
}

TEST(ObservationControlTest, RecordsRoundTrip)
{
    fixtures::expectRoundTrip(control("popup", "Status", "Paid", true, false));
    fixtures::expectRoundTrip(ObservationControl{"button", {}, {}, {}, {}, {}});
    fixtures::expectRoundTrip(ObservationInteraction{"mouseClick", Date{12.75}});
    const nlohmann::json noKind = {{"timestamp", 1}};
    EXPECT_THROW(ObservationInteraction::fromJson(JsonReader(noKind)), DecodingError);
}

} // namespace
} // namespace skeinwell
