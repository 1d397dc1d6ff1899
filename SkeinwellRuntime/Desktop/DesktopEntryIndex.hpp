#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skeinwell {

// One application the desktop lists: the parts of its desktop entry that
// finding its icon needs.
struct DesktopEntry {
    std::string id;   // "org.gnome.Nautilus", "kde-dolphin" for kde/dolphin.desktop
    std::string name; // the untranslated "Name"
    std::string icon; // a file path or an icon theme name
    std::optional<std::string> startupWMClass;

    bool operator==(const DesktopEntry&) const = default;
};

// The installed applications, from the desktop entries of a list of folders
// read once. The first folder that holds an id decides it, even when its
// entry is hidden, so a user's own entry can hide a system one.
class DesktopEntryIndex {
public:
    // An entry is a short text file; anything larger is not one.
    static constexpr std::uint64_t maximumEntryBytes = 64 * 1024;

    DesktopEntryIndex() = default;

    // The index of `folders`, earlier folders first. Missing or unreadable
    // folders and entries are skipped.
    static DesktopEntryIndex build(const std::vector<std::filesystem::path>& folders);
    // The desktop's application folders: "applications" under
    // $XDG_DATA_HOME (default ~/.local/share), then under each folder of
    // $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
    static std::vector<std::filesystem::path> standardFolders();
    // The entry described by the text of a desktop entry file, from its
    // "[Desktop Entry]" group; none when the text is not valid UTF-8, has no
    // such group or no "Name", or is marked "NoDisplay" or "Hidden".
    static std::optional<DesktopEntry> parse(std::string_view text, std::string id);
    // The id of the entry at `relative` inside an application folder:
    // "kde/dolphin.desktop" is "kde-dolphin".
    static std::string entryID(const std::filesystem::path& relative);

    // The entries that may stand for the application with this id, best
    // first: for the few ids of the other platform that the tool table
    // names, their desktop counterparts; otherwise the entry with this id,
    // then those whose "StartupWMClass" is it.
    std::vector<const DesktopEntry*> byApplicationID(std::string_view applicationID) const;
    // The entries named `name` ignoring case, or whose id is the lower-cased
    // name, in id order.
    std::vector<const DesktopEntry*> byName(std::string_view name) const;

    std::size_t size() const { return m_entries.size(); }

private:
    void addFolder(const std::filesystem::path& folder, std::map<std::string, bool, std::less<>>& claimed);
    std::vector<const DesktopEntry*> byExactID(std::string_view applicationID) const;

    std::map<std::string, DesktopEntry, std::less<>> m_entries;
};

} // namespace skeinwell
