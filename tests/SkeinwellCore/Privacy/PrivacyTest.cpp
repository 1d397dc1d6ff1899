#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Privacy/LiteralSearch.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "tests/Support/OrdinaryScreens.hpp"

namespace skeinwell {
namespace {

std::vector<std::uint8_t> keyOf(std::size_t length, std::uint8_t first = 0)
{
    std::vector<std::uint8_t> key(length);
    for (std::size_t i = 0; i < length; ++i)
        key[i] = static_cast<std::uint8_t>(first + i);
    return key;
}

TEST(PrivacyTest, RedactsEachRuleInOrder)
{
    const std::string letters40(40, 'a');
    const std::string longKey = "sk-proj" + std::string(20, 'x') + "1234567890";
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        // Labelled values: the label stays as written, only the first word goes.
        {"password: hunter2", "password: [REDACTED]"},
        {"Password=correct horse battery", "Password: [REDACTED] horse battery"},
        {"api-key=abc123", "api-key: [REDACTED]"},
        {"API_KEY : abc123", "API_KEY: [REDACTED]"},
        {"access token: t0k", "access token: [REDACTED]"},
        {"my secret=s3", "my secret: [REDACTED]"},
        {"onboarding code: 4711", "onboardingCode: [REDACTED]"},
        {"Onboarding_Code=AB-12", "onboardingCode: [REDACTED]"},
        // Long tokens need a digit and a letter.
        {"token " + letters40, "token " + letters40},
        {"token " + letters40 + "7", "token [LONG TOKEN]"},
        {"key sk-abcdefgh12345678 end", "key [KEY] end"},
        {"key PK_live_abcdefghijklmnop", "key [KEY]"},
        {"key sk-short1", "key sk-short1"},
        // Order: a long "sk-" run is a long token before the key rule runs.
        {longKey, "[LONG TOKEN]"},
        {"Authorization: Bearer abc.DEF-ghi~/+==", "Authorization: Bearer [TOKEN]"},
        {"write to ann@example.com today", "write to [EMAIL] today"},
        {"<Ann.Berg+crm@mail.example.co.uk>;bo@x.org", "<[EMAIL]>;[EMAIL]"},
        {"an m\xC3\xBCller@example.de,", "an [EMAIL],"}, // names in any script
        {"a@b, @home, x@y.z", "[EMAIL], @home, [EMAIL]"},
        {"https://crm.example/m?to=ann%40example.com&cc=1", "https://crm.example/m?to=[EMAIL]&cc=1"},
        // Long numbers: 13 to 19 digits, grouped or not.
        {"card 4111 1111 1111 1111 ok", "card [LONG NUMBER] ok"},
        {"card 4111-1111-1111-1111", "card [LONG NUMBER]"},
        {"id 1234567890123", "id [LONG NUMBER]"},
        {"phone 123456789012", "phone 123456789012"},
        {"run 12345678901234567890", "run 12345678901234567890"},
        {"Invoice 2024-118 due 14.01.", "Invoice 2024-118 due 14.01."},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Privacy::redact(c.input), c.expected) << c.input;
}

// Secrets that the labelled-value rule's word boundary used to miss: labels
// inside identifiers, passwords inside addresses and private key blocks.
// Labels, user names and hosts stay; the secret does not.
TEST(PrivacyTest, RedactsSecretsInsideIdentifiersAddressesAndKeyBlocks)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"client_secret=Zx81kq", "client_secret: [REDACTED]"},
        {"aws_secret_access_key = wJalrXUt/K7MDENG", "aws_secret_access_key: [REDACTED]"},
        {"db.password: hunter2 next", "db.password: [REDACTED] next"},
        {"X-Api-Key: 9f8e7d", "X-Api-Key: [REDACTED]"},
        {"MY-ACCESS_TOKEN=abc", "MY-ACCESS_TOKEN: [REDACTED]"},
        {"secretary: Ann", "secretary: Ann"},     // a longer word is no label
        {"passwords are long", "passwords are long"}, // no value
        {"see https://ann:s3cr3t@git.example.com/repo.git", "see https://ann:[REDACTED]@git.example.com/repo.git"},
        {"redis://:pw@cache:6379/0", "redis://:[REDACTED]@cache:6379/0"},
        {"ssh://ann@buildhost/x", "ssh://[EMAIL]/x"}, // a user name and "@" read as an address
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIEow+a/b\n-----END RSA PRIVATE KEY-----\nafter", "[PRIVATE KEY]\nafter"},
        {"before\n-----BEGIN PRIVATE KEY-----\nMIIE+x/y", "before\n[PRIVATE KEY]"},
        {"-----BEGIN CERTIFICATE-----", "-----BEGIN CERTIFICATE-----"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Privacy::redact(c.input), c.expected) << c.input;
}

// What screens show of addresses and keys besides their whole forms: an
// address wrapped by a window, cut by a table column or being typed; a key
// being typed or split by text recognition; and values that an earlier rule
// already masked. Every output is also what redacting it again gives, as
// stored text is redacted once more on its way into a request.
TEST(PrivacyTest, RedactsFragmentsAndNeverCutsAPlaceholder)
{
    const std::string key20 = "sk-" + std::string(17, 'q') + "Zx9";
    const std::string token40 = std::string(39, 'a') + "7";
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        // Addresses wrapped at a line's end: the next line completes the domain.
        {"To: jane.doe@northwin\nd-example.com, re: invoice", "To: [EMAIL], re: invoice"},
        {"jane.doe@\r\nnorthwind-example.com", "[EMAIL]"},
        {"jane.doe@northwin \n  d-example.com ok", "[EMAIL] ok"},
        {"ann@example.com\nnext.line.org", "[EMAIL]\nnext.line.org"}, // whole on its own line
        // Cut by a column, or being typed: a local part and "@", whatever follows.
        {"| jane.doe@northwind- | Paid |", "| [EMAIL] | Paid |"},
        {"To: omar.haddad@", "To: [EMAIL]"},
        {"omar.haddad@\nThanks for the call", "[EMAIL]\nThanks for the call"},
        {"jane@north\nwind", "[EMAIL]\nwind"},
        {"ann@example.c and bo@localhost", "[EMAIL] and [EMAIL]"},
        {"reach omar@ 5", "reach [EMAIL] 5"},
        {"icon@2x.png", "[EMAIL]"}, // the address pattern's own reading
        // "@" without a local part before it stays.
        {"Standup @ 5 pm, ping @here and @omar (@team)", "Standup @ 5 pm, ping @here and @omar (@team)"},
        {"email: @", "email: @"},
        // A placeholder is taken whole by a label, or left alone.
        {"OPENAI_API_KEY=sk-proj-" + token40, "OPENAI_API_KEY: [REDACTED]"},
        {"STRIPE_SECRET=" + key20 + " next", "STRIPE_SECRET: [REDACTED]"}, // to the line's end
        {"client_secret: [LONG TOKEN] tail", "client_secret: [REDACTED]"},
        {"my secret: [LONG TOKEN] tail", "my secret: [REDACTED] tail"}, // not a name: the first word
        {"db.password=x[LONG TOKEN] y", "db.password: [REDACTED] y"},
        {"onboarding code: [LONG NUMBER] ok", "onboardingCode: [REDACTED] ok"},
        {"secret: [EMAIL:abcdefghijklmnopabcdefghijklmnop]", "secret: [REDACTED]"},
        {"Bearer [TOKEN]", "Bearer [TOKEN]"},
        // A key being typed, once it holds letters and digits.
        {"sk-live-9ZYx8WvU74", "[KEY]"},
        {"pip install sk-learn; sk-live-abc", "pip install sk-learn; sk-live-abc"},
        {"pk_test_abcdefghij", "pk_test_abcdefghij"},
        // A key or token that recognition split with one blank.
        {key20 + " a0d7e513c", "[KEY]"},
        {"use " + key20 + " a0d7e513c now", "use [KEY] now"},
        {token40 + " 9f8e7d6c", "[LONG TOKEN]"},
        {"Bearer abc.def a1b2c3", "Bearer [TOKEN]"},
        {key20 + " 10am call", "[KEY] 10am call"},   // an ordinary word
        {key20 + " for x86_64", "[KEY] for x86_64"},
        {key20 + "  a0d7e513c", "[KEY]  a0d7e513c"}, // more than one blank
        {key20 + "\na0d7e513c", "[KEY]"}, // the rest of the key on the next line
        {key20 + "\na0d7e513c and more", "[KEY]\na0d7e513c and more"},
        {key20 + " a0d7e513c\xC3\xA9", "[KEY] a0d7e513c\xC3\xA9"}, // not a whole run
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Privacy::redact(c.input), c.expected) << c.input;
        EXPECT_EQ(Privacy::redact(c.expected), c.expected) << c.expected;
    }
}

// Secrets and addresses as text recognition reads them off terminals,
// editors and forms: blanks inside, a stray glyph before a prefix, the rest
// wrapped to the next line, labels the fixed label words do not know, a
// doubled host, a local part cut after a "." or written in any script. Each
// at a line's start and end, inside quotes, in a table cell, with and
// without a label; each output is what redacting it again gives.
TEST(PrivacyTest, RedactsSecretsAsRecognitionBreaksThem)
{
    const std::string token = "Qw7rT2yU6iO0pA4sD9fGh3Jk5Lz8Xc1Vb4Nm"; // 36 letters and digits
    const std::string ghp = "ghp_" + token;
    const std::string ghpBlanks = "ghp_Qw7rT2yU6iO0 pA4sD9fGh3Jk 5Lz8Xc1Vb4Nm"; // read with two blanks
    const std::string long40 = "sk-proj-Qw7rT2yU6iO0pA4sD9fGh3Jk5Lz8Xc1As";
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        // Environment-style labels: the value to the line's end or a quote.
        {"GH_TOKEN=" + ghpBlanks, "GH_TOKEN: [REDACTED]"},
        {"$ export GH_TOKEN=" + ghpBlanks + "\n$ gh auth status", "$ export GH_TOKEN: [REDACTED]\n$ gh auth status"},
        {"gh_token : Qw7r T2yU 6iO0", "gh_token: [REDACTED]"},
        {"| GH_TOKEN=" + ghpBlanks + " | set |", "| GH_TOKEN: [REDACTED] | set |"},
        {"{\"GH_TOKEN\": \"" + ghpBlanks + "\", \"x\": 1}", "{\"GH_TOKEN\": \"[REDACTED]\", \"x\": 1}"},
        {"GITHUB_PAT='abc def'", "GITHUB_PAT='[REDACTED]'"},
        {"DB_PASSWORD=correct horse battery", "DB_PASSWORD: [REDACTED]"},
        {"Stripe_Secret:sk_test_x y", "Stripe_Secret: [REDACTED]"},
        {"MY_KEY=\n", "MY_KEY=\n"},                           // no value on the line
        {"if SORT_KEY == 3", "if SORT_KEY == 3"},             // a comparison
        {"primary_key=True)", "primary_key=True)"},           // a program's constant
        {"GH_TOKEN_FILE=/run/gh", "GH_TOKEN_FILE=/run/gh"},   // not a secret's name
        // Known prefixes: pieces after single blanks, no label needed.
        {ghpBlanks, "[KEY]"},
        {"token " + ghpBlanks + " was revoked", "token [KEY] was revoked"},
        {"| " + ghpBlanks + " | revoked |", "| [KEY] | revoked |"},
        {"\"" + ghpBlanks + "\"", "\"[KEY]\""},
        {"ghp_Ab12 Cd34Ef56Gh78", "[KEY]"}, // a short first piece
        {"glpat-Ab12Cd34Ef56 and xoxb-1234-5678-abcdEF and shpat_0123abcd", "[KEY] and [KEY] and [KEY]"},
        {"github_pat_11ABCDEFG0, gho_Ab12Cd34", "[KEY], [KEY]"},
        // A stray glyph glued before the prefix.
        {"\"key\": \"Ssk-proj-Qw7rT2yU6\"", "\"key\": \"[KEY]\""},
        {"|sk-proj-Qw7rT2yU6|", "|[KEY]|"},
        {"Ssk-proj-Qw7rT2yU6iO0 pA4s", "[KEY]"},
        // The rest wrapped to the next line.
        {"\"key\": \"S" + long40 + "\n8DT0Gh\",\n\"next\": 1", "\"key\": \"[LONG TOKEN]\",\n\"next\": 1"},
        {"\"key\": \"sk-Qw7rT2yU6iO0pA4s\n8DT0Gh\"", "\"key\": \"[KEY]\""},
        {"key: sk-Qw7rT2yU6iO0pA4s\n  8DT0Gh", "key: [KEY]"},
        {"sk-Qw7rT2yU6iO0pA4s\n8DT0Gh is the rest", "[KEY]\n8DT0Gh is the rest"}, // not a key's rest alone
        // A split-off tail after any mask.
        {"Key: " + token + "Zx9 KBi1", "Key: [LONG TOKEN]"},
        {"| " + token + "Zx9 KBi1 |", "| [LONG TOKEN] |"},
        {"Bearer abc.def 8DT0Gh", "Bearer [TOKEN]"},
        // A host typed twice.
        {"jane.doe@northwind-example.com@northwind-example.com", "[EMAIL]"},
        {"search: \"jane.doe@northwind-example.com@northwind-example.com\"", "search: \"[EMAIL]\""},
        // A local part cut after a ".", or in any script.
        {"mara. lindqvist@example.com", "[EMAIL]"},
        {"| mara. lindqvist@example.com | Paid |", "| [EMAIL] | Paid |"},
        {"To: jane.\ndoe@example.com", "To: [EMAIL]"},
        {"jane.  \n  doe@example.com ok", "[EMAIL] ok"},
        {"jane.  doe@example.com", "jane.  [EMAIL]"}, // two blanks: two words
        {"bj\xC3\xB6rn.\xC3\xA5kesson@example.se", "[EMAIL]"},
        {"bjo\xCC\x88rn@example.se", "[EMAIL]"}, // a letter and a combining mark
        {"\"bj\xC3\xB6rn.\xC3\xA5kesson@\"", "\"[EMAIL]\""},
        {"sales@m\xC3\xBCller.de", "[EMAIL]"},
        // Shell prompts stay readable unless the host makes them an address.
        {"mara@build-01:~/src$ make", "mara@build-01:~/src$ make"},
        {"[omar@devbox ~]$ ls", "[omar@devbox ~]$ ls"},
        {"ann@web.example.com:~$ ls", "[EMAIL]:~$ ls"},
        {"mara@build-01: see above", "[EMAIL]: see above"}, // no prompt
        {"mara@:/src$", "[EMAIL]:/src$"},                     // no host
        // Neighbours that are no secrets.
        {"sk-learn, ask-me-anything, SK-2024-0118, pk_id, task-a1b2c3d4e5", "sk-learn, ask-me-anything, SK-2024-0118, pk_id, task-a1b2c3d4e5"},
        {"[KEY] 10am, [KEY] x86_64, [KEY] v2", "[KEY] 10am, [KEY] x86_64, [KEY] v2"},
        {"[EMAIL] sent the invoice", "[EMAIL] sent the invoice"},
        {"https://ann:[REDACTED]@git.example.com/x", "https://ann:[REDACTED]@git.example.com/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Privacy::redact(c.input), c.expected) << c.input;
        EXPECT_EQ(Privacy::redact(c.expected), c.expected) << c.expected;
    }

    // Under a key the broken forms take the pseudonym of the whole address.
    const auto key = keyOf(32);
    const std::pair<std::string, std::string> sameAddress[] = {
        {"jane.doe@northwind-example.com@northwind-example.com", "jane.doe@northwind-example.com"},
        {"mara. lindqvist@example.com", "mara.lindqvist@example.com"},
        {"Mara.\nLindqvist@example.com", "mara.lindqvist@example.com"},
        {"bj\xC3\xB6rn.\xC3\xA5kesson@example.se", "BJ\xC3\x96RN.\xC3\x85KESSON@example.se"},
    };
    for (const auto& [broken, whole] : sameAddress) {
        const std::string keyed = Privacy::redact(broken, key);
        EXPECT_EQ(keyed, Privacy::redact(whole, key)) << broken;
        EXPECT_TRUE(Regex(R"(\[EMAIL:[a-p]{32}\])").fullMatch(keyed)) << keyed;
        EXPECT_EQ(Privacy::redact(keyed), keyed);
    }
}

// Screens with nothing to mask keep every character.
TEST(PrivacyTest, OrdinaryScreensStayUnchanged)
{
    for (const std::string& screen : fixtures::ordinaryScreens()) {
        EXPECT_EQ(Privacy::redact(screen), screen);
        EXPECT_TRUE(Privacy::maskedRanges(screen).empty()) << screen;
    }
}

// The stretches of the original text that redaction masked, whichever rule
// masked them and however later rules rewrote the masks.
TEST(PrivacyTest, MaskedRangesPointAtTheOriginal)
{
    const auto stretches = [](const std::string& text) {
        std::vector<std::string> found;
        for (const Privacy::MaskedRange& range : Privacy::maskedRanges(text))
            found.push_back(text.substr(range.begin, range.end - range.begin));
        return found;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(stretches("plain text"), Texts{});
    EXPECT_EQ(stretches("to ann@example.com now"), Texts{"ann@example.com"});
    EXPECT_EQ(stretches("a sk-Qw7rT2yU6iO0pA4s\n8DT0Gh\" b ann@x.org"),
        (Texts{"sk-Qw7rT2yU6iO0pA4s\n8DT0Gh", "ann@x.org"}));
    // A mask taken by a later rule covers both stretches, label included.
    EXPECT_EQ(stretches("x password: sk-Qw7rT2yU6iO0pA4s KBi1 y"), Texts{"password: sk-Qw7rT2yU6iO0pA4s KBi1"});
    EXPECT_EQ(stretches("jane.\ndoe@example.com"), Texts{"jane.\ndoe@example.com"});
    // Offsets of the repaired text.
    EXPECT_EQ(Privacy::maskedRanges("\xFF" "ann@x.org"), (std::vector<Privacy::MaskedRange>{{3, 12}}));
}

// A wrapped address whose domain is whole takes the pseudonym of its
// unbroken form; a fragment cannot, and gets the plain mask under a key too.
TEST(PrivacyTest, WrappedAddressesTakeTheirPseudonym)
{
    const auto key = keyOf(32);
    const std::string whole = Privacy::redact("Jane.Doe@northwind-example.com", key);
    EXPECT_EQ(Privacy::redact("jane.doe@northwin\nD-Example.com", key), whole);
    EXPECT_EQ(Privacy::redact("to jane.doe@\nnorthwind-example.com.", key), "to " + whole + ".");
    EXPECT_EQ(Privacy::redact("jane.doe@northwind-", key), "[EMAIL]");
    EXPECT_EQ(Privacy::redact("omar.haddad@", key), "[EMAIL]");
}

// Ill-formed UTF-8 is repaired first: the rules only ever see valid text.
TEST(PrivacyTest, RedactionRepairsTextFirst)
{
    EXPECT_EQ(Privacy::redact("\xFFpassword: x \xC3"), "\xEF\xBF\xBDpassword: [REDACTED] \xEF\xBF\xBD");
    EXPECT_EQ(Privacy::redact("ann@example.com\x80"), "[EMAIL]\xEF\xBF\xBD");
}

TEST(PrivacyTest, KeyedEmailPseudonyms)
{
    const auto key = keyOf(32);
    const auto otherKey = keyOf(32, 1);
    const auto shortKey = keyOf(31);
    // HMAC-SHA256 of "ann@example.com" under the key 00 01 … 1f, worked out
    // with openssl: its first 16 bytes, each nibble as a letter a–p.
    const std::string expected = "[EMAIL:hpnhcdodglbmjbaimnlhjcadhcooneef]";

    EXPECT_EQ(Privacy::redact("ann@example.com", key), expected);
    EXPECT_EQ(Privacy::redact("To: ANN@Example.COM, cc ann@example.com", key), "To: " + expected + ", cc " + expected);
    EXPECT_EQ(Privacy::redact("?to=Ann%40example.com", key), "?to=" + expected); // encoded in a web address
    EXPECT_NE(Privacy::redact("ann@example.com", otherKey), expected);
    EXPECT_EQ(Privacy::redact("ann@example.com", shortKey), "[EMAIL]");
    const std::string longerKeyResult = Privacy::redact("ann@example.com", keyOf(64));
    EXPECT_TRUE(Regex(R"(\[EMAIL:[a-p]{32}\])").fullMatch(longerKeyResult)) << longerKeyResult;

    // Redacting again without a key keeps the pseudonym.
    const std::string once = Privacy::redact("ann@example.com and bo@x.org", key);
    EXPECT_EQ(Privacy::redact(once), once);
}

TEST(PrivacyTest, LiteralSearchAcceptsOnlyWholeCharacters)
{
    const std::string qAcute = "q\xCC\x81"; // no precomposed form
    const std::string thumbs = "\xF0\x9F\x91\x8D"; // 👍
    const std::string thumbsToned = thumbs + "\xF0\x9F\x8F\xBD"; // 👍🏽
    EXPECT_FALSE(LiteralSearch::contains("", "abc"));
    EXPECT_TRUE(LiteralSearch::contains("abc", "xabcx"));
    EXPECT_FALSE(LiteralSearch::contains("q", qAcute));
    EXPECT_TRUE(LiteralSearch::contains("q", qAcute + " q")); // retried after the first refusal
    EXPECT_FALSE(LiteralSearch::contains(thumbs, thumbsToned));
    const std::vector<std::string> needles = {"", "zz", "bc"};
    EXPECT_TRUE(LiteralSearch::containsAny(needles, "abc"));
    EXPECT_FALSE(LiteralSearch::containsAny(std::vector<std::string>{""}, "abc"));
}

// The one-pass search answers as the search needle by needle, also where a
// skip could jump over an occurrence or a byte match is not a whole
// character.
TEST(PrivacyTest, NeedleSetAnswersAsEachNeedleSearchedAlone)
{
    const std::string eAcute = "\xC3\xA9";
    const std::string combiningAcute = "\xCC\x81";
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<std::string> builtIn(
        Privacy::builtInExclusionTerms.begin(), Privacy::builtInExclusionTerms.end());
    struct Case {
        const char* name;
        std::vector<std::string> needles;
        std::string haystack;
        bool found;
    };
    const Case cases[] = {
        {"at the start", builtIn, "skeinwell notes", true},
        {"at the end", builtIn, "notes in keepass", true},
        {"the whole haystack", builtIn, "keychain", true},
        {"one byte short at the end", builtIn, "notes in keepas", false},
        {"shorter than any needle", builtIn, "keep", false},
        {"empty haystack", builtIn, "", false},
        {"a longer needle sharing the shortest one's window", builtIn, "private browsin", false},
        {"the longer needle", builtIn, "a private browsing window", true},
        {"needles that are prefixes of others", {"private", "private window"}, "privat private", true},
        {"only the longer one's prefix", {"private window", "window"}, "private windo", false},
        {"overlapping needles", {"abcd", "bcdef"}, "xxbcdefx", true},
        {"a repeated block", {"abab"}, "abaabab", true},
        {"a run of one letter", {"aab"}, "aaaaaaab", true},
        {"a run without the needle", {"aab"}, "aaaaaaaa", false},
        {"a two-byte needle among long ones", {"skeinwell", "ab", "incognito"}, "xxxxxxxxab", true},
        {"a block sharing the needle's slot", {"ab"}, "`B", false},
        {"one-byte needle", {"incognito", "q"}, "a q", true},
        {"empty needles only", {"", ""}, "abc", false},
        {"no needles", {}, "abc", false},
        {"part of a character", {"cafe"}, "cafe" + combiningAcute, false},
        {"refused, then whole", {"cafe"}, "cafe" + combiningAcute + " cafe", true},
        {"refused in one needle, found by another", {"cafe", "caf"}, "cafe" + combiningAcute, true},
        {"precomposed", {"caf" + eAcute}, "le caf" + eAcute + " noir", true},
        {"a precomposed needle in decomposed text", {"caf" + eAcute}, "cafe" + combiningAcute, false},
        {"a mark after a whole needle", {"keepass"}, "keepass" + combiningAcute + " x", false},
        {"text outside ASCII around", {"skeinwell"}, eAcute + "skeinwell" + eAcute, true},
        {"a replacement character from repair", {replacement + "ab"}, "x\xFF" "ab", true},
        {"ill-formed bytes beside a needle", {"keepass"}, "\xC3keepass\xFF", true},
        {"an ill-formed needle", {"ab\xC3", "zz"}, "ab\xC3", false},
        {"duplicate needles", {"keepass", "keepass"}, "keepass", true},
        {"a needle longer than the widest window", {std::string(40, 'x') + "y"}, std::string(45, 'x') + "y", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LiteralSearch::containsAny(c.needles, c.haystack), c.found) << c.name;
        EXPECT_EQ(LiteralSearch::NeedleSet(c.needles).foundIn(c.haystack), c.found) << c.name;
    }

    // Every short text over a few letters, a mark and a two-byte letter,
    // against needles of several lengths that overlap.
    const std::vector<std::string> pieces = {"a", "b", "ab", combiningAcute, eAcute, " "};
    const std::vector<std::string> needles = {"aba", "ba", "bab" + eAcute, "b" + eAcute, "a b", "aab"};
    const LiteralSearch::NeedleSet set(needles);
    std::vector<std::string> texts = {""};
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts)
            for (const std::string& piece : pieces)
                longer.push_back(text + piece);
        for (const std::string& text : longer)
            ASSERT_EQ(set.foundIn(text), LiteralSearch::containsAny(needles, text)) << text;
        texts = std::move(longer);
    }
}

TEST(PrivacyTest, ExclusionMatcherBuildsNeedlesFromUserTerms)
{
    const Privacy::ExclusionMatcher matcher("\n Slack \n\n\tE\xCC\x81"
                                            "COLE\r\n");
    const auto& needles = matcher.needles();
    // The desktop terms are held apart: the needles are the fourteen terms,
    // then the user's.
    const std::size_t builtIn = Privacy::builtInExclusionTerms.size();
    ASSERT_EQ(needles.size(), builtIn + 2);
    EXPECT_EQ(needles.front(), "skeinwell");
    EXPECT_EQ(needles[13], "private window");
    EXPECT_EQ(needles[builtIn], "slack");
    EXPECT_EQ(needles[builtIn + 1],
        "\xC3\xA9"
        "cole");
    EXPECT_EQ(Privacy::defaultExclusions().needles().size(), builtIn);
}

TEST(PrivacyTest, ExclusionMatching)
{
    const std::string userTerms = "slack\ngedit org.gnome\nq\n\xF0\x9F\x91\x8D\n\xC3\x89"
                                  "cole";
    struct Case {
        const char* app;
        const char* bundleID;
        std::string title;
        bool excludedByUser;
        bool excludedByDefault;
    };
    const Case cases[] = {
        {"Slack", "com.slack.Slack", "general", true, false},
        {"Firefox", "firefox", "Slack huddle - Mozilla Firefox", true, false},
        {"Chat", "com.tinyspeck.slackmacgap", "", true, false},
        // A term may span the blank between application and application id.
        {"gedit", "org.gnome.gedit", "notes.txt", true, false},
        {"Files", "org.gnome.Nautilus",
            "E\xCC\x81"
            "COLE",
            true, false},
        // Half of a character made of several code points never matches.
        {"Editor", "editor", "q\xCC\x81", false, false},
        {"Editor", "editor", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", false, false},
        {"Editor", "editor", "\xF0\x9F\x91\x8D ok", true, false},
        // Built-in places, on either system.
        {"Keychain Access", "com.apple.keychainaccess", "", true, true},
        {"Tavrin", "com.skeinwell.Tavrin", "Tavrin", true, true},
        {"Firefox", "firefox", "Mozilla Firefox Private Browsing", true, true},
        {"Passwords and Keys", "org.gnome.seahorse.Application", "Login", true, true},
        {"KeePassXC", "org.keepassxc.KeePassXC", "vault.kdbx", true, true},
        {"Settings", "org.gnome.Settings", "Wi-Fi", true, true},
        {"System Settings", "systemsettings", "Display", true, true},
        {"KWalletManager", "org.kde.kwalletmanager5", "kdewallet", true, true},
        {"Firefox", "firefox", "Invoices - Mozilla Firefox", false, false},
    };
    const Privacy::ExclusionMatcher matcher(userTerms);
    for (const Case& c : cases) {
        EXPECT_EQ(matcher.excludes(c.app, c.bundleID, c.title), c.excludedByUser) << c.app << " " << c.title;
        EXPECT_EQ(Privacy::excluded(c.app, c.bundleID, c.title, userTerms), c.excludedByUser) << c.app;
        EXPECT_EQ(Privacy::excluded(c.app, c.bundleID, c.title, ""), c.excludedByDefault) << c.app;
    }
}

// The desktop's secret prompts, lockers and greeters, as the capture runtime
// records them: the WM_CLASS class as the name and, without an application
// id property, the class again as the id. The same words in a window title of
// another application exclude nothing; the fourteen terms and the user's
// terms still match titles.
TEST(PrivacyTest, DesktopTermsMatchTheApplicationsIdentityOnly)
{
    struct Case {
        const char* app;
        const char* bundleID;
        const char* title;
        bool excluded;
    };
    const Case cases[] = {
        {"Gcr-prompter", "Gcr-prompter", "Unlock Login Keyring", true},
        {"Pinentry-gtk-2", "Pinentry-gtk-2", "", true},
        {"pinentry-qt", "pinentry-qt", "pinentry-qt", true},
        {"Pinentry-fltk", "Pinentry-fltk", "", true},
        {"Polkit-gnome-authentication-agent-1", "Polkit-gnome-authentication-agent-1", "Authenticate", true},
        {"polkit-kde-authentication-agent-1", "org.kde.polkit-kde-authentication-agent-1", "Authentication Required",
            true},
        {"Polkit-mate-authentication-agent-1", "Polkit-mate-authentication-agent-1", "Authenticate", true},
        {"Lxpolkit", "Lxpolkit", "Authentication", true},
        {"XScreenSaver", "XScreenSaver", "", true},
        {"i3lock", "i3lock", "i3lock", true},
        {"xsecurelock", "xsecurelock", "", true},
        {"Light-locker", "Light-locker", "", true},
        {"kscreenlocker_greet", "kscreenlocker_greet", "", true},
        {"Lightdm-gtk-greeter", "Lightdm-gtk-greeter", "", true},
        {"Seahorse", "org.gnome.seahorse.Application", "Login", true},
        {"Gnome-control-center", "org.gnome.Settings", "Privacy", true},
        // Titles that name those places, in ordinary applications.
        {"firefox", "firefox", "How to change the lock screen wallpaper - Mozilla Firefox", false},
        {"Gedit", "org.gnome.gedit", "lightdm.conf (/etc/lightdm) - gedit", false},
        {"kitty", "kitty", "man i3lock", false},
        {"Xterm", "Xterm", "gpg-agent: pinentry-program /usr/bin/pinentry-gtk-2", false},
        {"firefox", "firefox", "polkit rules for mounting - Mozilla Firefox", false},
        {"Code", "code", "xscreensaver.c - Visual Studio Code", false},
        // A built-in term still matches a title.
        {"firefox", "firefox", "Passwords - Mozilla Firefox", true},
    };
    const Privacy::ExclusionMatcher matcher("invoices");
    for (const Case& c : cases) {
        EXPECT_EQ(Privacy::defaultExclusions().excludes(c.app, c.bundleID, c.title), c.excluded)
            << c.app << " | " << c.title;
        EXPECT_EQ(matcher.excludes(c.app, c.bundleID, c.title), c.excluded) << c.app << " | " << c.title;
    }
    EXPECT_TRUE(matcher.excludes("firefox", "firefox", "Invoices - Mozilla Firefox"));
    // A user's term is matched against titles as before, whatever it says.
    EXPECT_TRUE(Privacy::excluded("firefox", "firefox", "How to change the lock screen wallpaper", "lock screen"));
}

} // namespace
} // namespace skeinwell
