#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Files/SettingsStore.hpp"

class QSettings;

namespace skeinwell {

// The user's preferences in an INI file that only the user may read. The
// INI form keeps text only, so each value is stored with its type as
// "<tag>:<text>" (numbers written locale-free): a value then reads back as
// the type it was written with, and as nothing under any other type. Every
// write reaches the file before it returns. A damaged file, or a value
// this store did not write, reads as nothing, so callers fall back to their
// defaults.
class QSettingsStore final : public SettingsStore {
public:
    // "$XDG_CONFIG_HOME/com.skeinwell.Tavrin.conf", or under "~/.config"
    // when the variable is unset or not absolute.
    static std::filesystem::path defaultFile();

    // Creates the file empty with mode 0600 when it is missing (and its
    // folder with 0700), so no value is ever readable by others.
    explicit QSettingsStore(std::filesystem::path file = defaultFile());
    ~QSettingsStore() override;
    QSettingsStore(const QSettingsStore&) = delete;
    QSettingsStore& operator=(const QSettingsStore&) = delete;

    const std::filesystem::path& file() const { return m_file; }

    bool contains(std::string_view key) const override;
    std::optional<bool> readBool(std::string_view key) const override;
    std::optional<std::int64_t> readInteger(std::string_view key) const override;
    std::optional<double> readDouble(std::string_view key) const override;
    std::optional<std::string> readString(std::string_view key) const override;
    std::optional<std::vector<std::string>> readStringList(std::string_view key) const override;

    void writeBool(std::string_view key, bool value) override;
    void writeInteger(std::string_view key, std::int64_t value) override;
    void writeDouble(std::string_view key, double value) override;
    void writeString(std::string_view key, std::string_view value) override;
    void writeStringList(std::string_view key, const std::vector<std::string>& value) override;

    void remove(std::string_view key) override;

private:
    // The text stored under `key` when it carries `tag`.
    std::optional<std::string> readTagged(std::string_view key, char tag) const;
    void writeTagged(std::string_view key, char tag, std::string_view text);

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace skeinwell
