#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"

namespace skeinwell {
namespace {

Activity observation(std::string app, std::string bundleID, std::string title, std::string text)
{
    return Activity("id", Date{1000}, std::move(app), std::move(bundleID), title, text);
}

TEST(EvidencePolicyTest, Roles)
{
    const std::string filler(360, 'a');
    struct Case {
        const char* name;
        Activity activity;
        std::string_view role;
    };
    Activity unreadableWithControl = observation("CRM", "crm", "Deals", std::string(Activity::unreadableTextNotice));
    unreadableWithControl.controls = std::vector{ObservationControl{"AXPopUpButton", "Status", "Paid", {}, {}, {}}};
    Activity unreadableWithBlankControl = unreadableWithControl;
    unreadableWithBlankControl.controls = std::vector{ObservationControl{"AXButton", " ", {}, {}, {}, {}}};
    const Case cases[] = {
        {"plain work", observation("Firefox", "firefox", "Orders", "Order 118 shipped"), EvidencePolicy::work},
        {"only the unreadable notice", observation("CRM", "crm", "Deals", std::string(Activity::unreadableTextNotice)),
            EvidencePolicy::excluded},
        {"unreadable with a kept control", unreadableWithControl, EvidencePolicy::work},
        {"unreadable with a dropped control", unreadableWithBlankControl, EvidencePolicy::excluded},
        {"built-in exclusion", observation("Keychain Access", "com.apple.keychainaccess", "Login", "items"),
            EvidencePolicy::excluded},
        {"desktop settings", observation("Settings", "org.gnome.Settings", "Wi-Fi", "Networks"),
            EvidencePolicy::excluded},
        {"excluded header in the title", observation("Firefox", "firefox", "Monthly BILLING", "Invoices"),
            EvidencePolicy::excluded},
        {"excluded header across app and title", observation("API", "x", "Keys", "list"), EvidencePolicy::excluded},
        {"excluded text", observation("Notes", "notes", "Plan", "Scope a one day sprint"), EvidencePolicy::excluded},
        {"developer platform", observation("Firefox", "firefox", "Usage", "platform.openai.com/usage"),
            EvidencePolicy::excluded},
        {"assistant settings", observation("Firefox", "firefox", "Profile", "chatgpt.com/settings/profile"),
            EvidencePolicy::excluded},
        {"excluded text after 350 characters",
            observation("Firefox", "firefox", "Usage", filler + " platform.openai.com"), EvidencePolicy::work},
        {"context header", observation("Firefox", "firefox", "ChatGPT - Draft", "Hello"), EvidencePolicy::context},
        {"assistant address", observation("Firefox", "firefox", "New chat", "chatgpt.com/c/12"),
            EvidencePolicy::context},
        {"second assistant address", observation("Firefox", "firefox", "Chat", "https://claude.ai/new"),
            EvidencePolicy::context},
        {"assistant address after 350 characters", observation("Firefox", "firefox", "Chat", filler + " claude.ai"),
            EvidencePolicy::work},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvidencePolicy::role(c.activity), c.role) << c.name;
}

TEST(EvidencePolicyTest, Surfaces)
{
    const std::string filler(190, 'a');
    const std::string farFiller(230, 'a');
    struct Case {
        const char* name;
        Activity activity;
        std::string surface;
    };
    const Case cases[] = {
        {"gmail by title", observation("Firefox", "firefox", "Inbox - Gmail", "Mail"), "gmail"},
        {"gmail by host", observation("Firefox", "firefox", "Inbox", "mail.google.com/mail/u/0"), "gmail"},
        {"first named surface wins", observation("Firefox", "firefox", "Webflow and Gmail", "x"), "gmail"},
        {"sheets", observation("Firefox", "firefox", "Budget - Google Sheets", "x"), "sheets"},
        {"tally by host", observation("Firefox", "firefox", "Form", "https://tally.so/forms/abc"), "tally"},
        {"tally by phrase", observation("Notes", "notes", "Plan", "Fan Onboarding steps"), "tally"},
        {"named needle after 180 characters", observation("Firefox", "firefox", "Site", filler + " webflow.com/x"),
            "webflow.com"},
        {"host of an unnamed site",
            observation("Firefox", "firefox", "Orders", "https://Shop.Example.COM/orders/1 open"), "shop.example.com"},
        {"address after 220 characters",
            observation("Firefox", "org.mozilla.Firefox", "Orders", farFiller + " shop.example.com"),
            "org.mozilla.firefox"},
        {"application id", observation("Editor", "org.gnome.TextEditor", "notes", "plain words"),
            "org.gnome.texteditor"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EvidencePolicy::role(c.activity), EvidencePolicy::work) << c.name;
        EXPECT_EQ(EvidencePolicy::surface(c.activity, EvidencePolicy::work), c.surface) << c.name;
    }
    const Activity chat = observation("Firefox", "firefox", "ChatGPT", "gmail");
    EXPECT_EQ(EvidencePolicy::surface(chat, EvidencePolicy::role(chat)), "context");
    EXPECT_EQ(EvidencePolicy::surface(chat, EvidencePolicy::excluded), "context");
}

} // namespace
} // namespace skeinwell
