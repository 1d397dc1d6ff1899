#include "SkeinwellRuntime/Desktop/DesktopEntryIndex.hpp"

#include <array>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

// Application ids of the other platform that the tool table names, with the
// desktop entries that do the same work here, best first. Ids that map to
// nothing have no counterpart, so those tools show their symbol.
struct ForeignApplication {
    std::string_view id;
    std::array<std::string_view, 2> entries;
};

constexpr std::array<ForeignApplication, 7> foreignApplications = {{
    {"com.google.Chrome", {"google-chrome", "chromium"}},
    {"com.apple.finder", {"org.gnome.Nautilus", "org.kde.dolphin"}},
    {"com.apple.iCal", {"org.gnome.Calendar", ""}},
    {"com.apple.mail", {"org.mozilla.Thunderbird", "thunderbird"}},
    {"com.apple.Safari", {"", ""}},
    {"com.apple.shortcuts", {"", ""}},
    {"com.apple.Notes", {"", ""}},
}};

constexpr std::string_view desktopEntrySuffix = ".desktop";

// The bytes of a regular file of at most `limit` bytes, following links; none
// for anything else. Opened without blocking, so a FIFO never stalls the scan.
std::optional<std::string> readDesktopEntryFile(const std::filesystem::path& path, std::uint64_t limit)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)
        && static_cast<std::uint64_t>(status.st_size) <= limit) {
        std::string read(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t done = 0;
        while (done < read.size()) {
            const ssize_t got = ::read(descriptor, read.data() + done, read.size() - done);
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        read.resize(done);
        bytes = std::move(read);
    }
    ::close(descriptor);
    return bytes;
}

// A value with the format's escapes (\s, \n, \t, \r, \\) resolved.
std::string unescapedDesktopValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
            out += '\\';
            out += value[i];
        }
    }
    return out;
}

std::string_view strippedDesktopLine(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

std::string environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

std::optional<DesktopEntry> DesktopEntryIndex::parse(std::string_view text, std::string id)
{
    if (!Text::isValidUtf8(text))
        return std::nullopt;
    std::map<std::string, std::string, std::less<>> values;
    bool inMainGroup = false;
    for (std::string_view line : Text::lines(text)) {
        line = strippedDesktopLine(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos)
            continue;
        const std::string_view key = strippedDesktopLine(line.substr(0, equals));
        // Localised keys ("Name[de]") are other keys; the first of a key counts.
        values.try_emplace(std::string(key), unescapedDesktopValue(strippedDesktopLine(line.substr(equals + 1))));
    }
    const auto value = [&values](std::string_view key) -> std::optional<std::string> {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    };
    if (value("NoDisplay") == "true" || value("Hidden") == "true")
        return std::nullopt;
    const std::optional<std::string> name = value("Name");
    if (!name)
        return std::nullopt;
    return DesktopEntry{std::move(id), *name, value("Icon").value_or(std::string()), value("StartupWMClass")};
}

std::string DesktopEntryIndex::entryID(const std::filesystem::path& relative)
{
    std::string id = relative.generic_string();
    if (id.ends_with(desktopEntrySuffix))
        id.resize(id.size() - desktopEntrySuffix.size());
    for (char& c : id)
        if (c == '/')
            c = '-';
    return id;
}

void DesktopEntryIndex::addFolder(const std::filesystem::path& folder, std::map<std::string, bool, std::less<>>& claimed)
{
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    if (error)
        return;
    for (const std::filesystem::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error)
            return;
        const std::filesystem::path& path = walk->path();
        if (path.extension() != desktopEntrySuffix || walk->is_directory(error))
            continue;
        std::string id = entryID(path.lexically_relative(folder));
        // An earlier folder's entry of the same id wins, hidden or not.
        if (!claimed.try_emplace(id, true).second)
            continue;
        const std::optional<std::string> text = readDesktopEntryFile(path, maximumEntryBytes);
        if (!text)
            continue;
        if (std::optional<DesktopEntry> entry = parse(*text, id))
            m_entries.emplace(std::move(id), std::move(*entry));
    }
}

DesktopEntryIndex DesktopEntryIndex::build(const std::vector<std::filesystem::path>& folders)
{
    DesktopEntryIndex index;
    std::map<std::string, bool, std::less<>> claimed;
    for (const std::filesystem::path& folder : folders)
        index.addFolder(folder, claimed);
    return index;
}

std::vector<std::filesystem::path> DesktopEntryIndex::standardFolders()
{
    std::vector<std::filesystem::path> folders;
    std::string dataHome = environmentText("XDG_DATA_HOME");
    if (dataHome.empty() || dataHome.front() != '/') {
        const std::string home = environmentText("HOME");
        dataHome = home.empty() ? std::string() : home + "/.local/share";
    }
    if (!dataHome.empty())
        folders.push_back(std::filesystem::path(dataHome) / "applications");
    std::string dataDirs = environmentText("XDG_DATA_DIRS");
    if (dataDirs.empty())
        dataDirs = "/usr/local/share:/usr/share";
    for (std::string_view folder : Text::splitAt(dataDirs, ":"))
        if (folder.front() == '/')
            folders.push_back(std::filesystem::path(folder) / "applications");
    return folders;
}

std::vector<const DesktopEntry*> DesktopEntryIndex::byExactID(std::string_view applicationID) const
{
    std::vector<const DesktopEntry*> found;
    if (applicationID.empty())
        return found;
    if (const auto entry = m_entries.find(applicationID); entry != m_entries.end())
        found.push_back(&entry->second);
    for (const auto& [id, entry] : m_entries)
        if (entry.startupWMClass == applicationID && id != applicationID)
            found.push_back(&entry);
    return found;
}

std::vector<const DesktopEntry*> DesktopEntryIndex::byApplicationID(std::string_view applicationID) const
{
    for (const ForeignApplication& foreign : foreignApplications) {
        if (foreign.id != applicationID)
            continue;
        std::vector<const DesktopEntry*> found;
        for (std::string_view counterpart : foreign.entries)
            for (const DesktopEntry* entry : byExactID(counterpart))
                found.push_back(entry);
        return found;
    }
    return byExactID(applicationID);
}

std::vector<const DesktopEntry*> DesktopEntryIndex::byName(std::string_view name) const
{
    std::vector<const DesktopEntry*> found;
    const std::string wanted = Text::lowercased(name);
    if (wanted.empty())
        return found;
    for (const auto& [id, entry] : m_entries)
        if (id == wanted || Text::lowercased(entry.name) == wanted)
            found.push_back(&entry);
    return found;
}

} // namespace skeinwell
