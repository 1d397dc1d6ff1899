#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Privacy/LiteralSearch.hpp"

// The two privacy rules everything else relies on: what is masked in any text
// before it is stored or sent, and which applications and windows are never
// observed at all.
namespace skeinwell::Privacy {

// The scope's privacy key, for keyed e-mail pseudonyms. An empty span means
// no key; a key shorter than this gives the plain "[EMAIL]" form.
using EmailScopeKey = std::span<const std::uint8_t>;
inline constexpr std::size_t minimumEmailKeyBytes = 32;

// Masks secrets, e-mail addresses and long numbers, also as text recognition
// breaks them apart. The password of an
// address ("scheme://user:[REDACTED]@host"), labelled values (also inside
// identifiers: "client_secret", "db.password"), long tokens, keys, bearer
// tokens, private key blocks ("[PRIVATE KEY]"), a key still being typed;
// the value after an environment-style label ("GH_TOKEN=", "db_password:")
// up to the line's end or a quote, blanks inside included; a key by its
// prefix ("sk-", "ghp_", "glpat-" …) with one stray glyph glued before it,
// its pieces after single blanks and its rest wrapped to the next line;
// after any mask, a piece of a key split off by one blank or an "@" and host
// typed twice. With a
// key of at least 32 bytes an e-mail address becomes "[EMAIL:" + 32 letters +
// "]", the same for every letter-case variant of the address under one key
// and different between keys; without one it becomes "[EMAIL]". What is left
// of an address on screen is masked too: a local part and "@" whatever
// follows ("omar.haddad@", "jane.doe@northwind-") becomes "[EMAIL]", and an
// address wrapped across a line break is masked whole, with its pseudonym,
// and so is one whose local part was cut after a "." ("mara. lindqvist@…").
// Local parts and hosts may be written in any script. An "@" without a local
// part before it ("@here", "@ 5 pm") stays, and so does a shell prompt
// ("user@host:~$") unless its host makes it an address. A
// placeholder one rule leaves is never cut by a later one. Ill-formed UTF-8
// is repaired first. Never fails; time is linear in the text's length.
std::string redact(std::string_view text, EmailScopeKey emailScopeKey = {});

// The stretches of `text` that `redact` masks, in byte offsets of the text as
// repaired (the same offsets for valid UTF-8), sorted and apart: where a
// picture of the text must be painted over. A labelled value's stretch
// takes in its label.
struct MaskedRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const MaskedRange&) const = default;
};
std::vector<MaskedRange> maskedRanges(std::string_view text);

// The places that are never observed, in lower case: the product itself
// (joined and spaced), password managers, the keychain, the settings
// application, the login window and private browsing windows.
inline constexpr std::array<std::string_view, 14> builtInExclusionTerms = {
    "skeinwell",
    "skein well",
    "1password",
    "bitwarden",
    "lastpass",
    "dashlane",
    "keepass",
    "keychain",
    "passwords",
    "system settings",
    "loginwindow",
    "incognito",
    "private browsing",
    "private window",
};

// The same places on a Linux desktop, held apart from the built-in terms:
// keyring and password managers and the prompts that ask for a secret (the
// keyring's unlock prompt, pinentry in all its variants, polkit
// authentication agents), the GNOME and KDE settings applications, screen
// lockers and display-manager greeters. They are matched against the
// application's identity only (its name, which is the WM_CLASS, and its
// application id), never against a window title, so a web page about a lock
// screen is still observed. Each term is a WM_CLASS or application id as the
// program sets it, in matching form: "screensaver" covers xscreensaver,
// gnome-screensaver and the other savers, "polkit" every authentication
// agent ("polkit-gnome-authentication-agent-1", "lxpolkit" …), "pinentry"
// every pinentry front end, "kscreenlocker" KDE's "kscreenlocker_greet".
inline constexpr std::array<std::string_view, 18> desktopExclusionTerms = {
    "seahorse",
    "gnome-keyring",
    "gcr-prompter",
    "pinentry",
    "polkit",
    "kwallet",
    "org.gnome.world.secrets",
    "gnome-control-center",
    "org.gnome.settings",
    "systemsettings",
    "kcmshell",
    "screensaver",
    "i3lock",
    "xsecurelock",
    "light-locker",
    "kscreenlocker",
    "lightdm",
    "sddm-greeter",
};

// Decides whether a window must not be observed. Built once per pass from the
// user's terms and then shared read-only.
class ExclusionMatcher {
public:
    // `terms` holds the user's terms, one per line; each is trimmed,
    // lower-cased and precomposed, and empty ones are dropped.
    explicit ExclusionMatcher(std::string_view terms = {});

    // The built-in terms, then the user's terms in their order (duplicates
    // stay). The desktop terms are not among them.
    const std::vector<std::string>& needles() const { return m_needles; }

    // Searches the needles in "app bundleID title" as one text, so a term may
    // span the blank between two parts, and the desktop terms in "app
    // bundleID" alone.
    bool excludes(std::string_view app, std::string_view bundleID, std::string_view title) const;

private:
    std::vector<std::string> m_needles;
    LiteralSearch::NeedleSet m_search;
};

// The matcher without user terms, built once and shared.
const ExclusionMatcher& defaultExclusions();

// With empty `terms` this asks the shared default matcher.
bool excluded(std::string_view app, std::string_view bundleID, std::string_view title, std::string_view terms);

} // namespace skeinwell::Privacy
