#include "SkeinwellRuntime/Session/QSettingsStore.hpp"

#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/BundleInfo.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell {

namespace {

constexpr char boolTag = 'b';
constexpr char integerTag = 'i';
constexpr char doubleTag = 'd';
constexpr char stringTag = 's';
constexpr char listTag = 'l';

QString settingsKey(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

// The folder with 0700 when this creates it; the file created empty with
// 0600 before QSettings writes it, and kept at 0600.
void prepareOwnerOnlySettingsFile(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder)) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    const int descriptor = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw FileError::fromErrno(file, "open");
    const int changed = ::fchmod(descriptor, 0600);
    ::close(descriptor);
    if (changed != 0)
        throw FileError::fromErrno(file, "chmod");
}

template <class Number>
std::optional<Number> parsedSettingsNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

template <class Number>
std::string settingsNumberText(Number value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::filesystem::path QSettingsStore::defaultFile()
{
    const std::string name = std::string(BundleInfo::identifier) + ".conf";
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::filesystem::path(config) / name;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".config" / name;
}

QSettingsStore::QSettingsStore(std::filesystem::path file) : m_file(std::move(file))
{
    prepareOwnerOnlySettingsFile(m_file);
    m_settings = std::make_unique<QSettings>(QString::fromStdString(m_file.string()), QSettings::IniFormat);
}

QSettingsStore::~QSettingsStore() = default;

bool QSettingsStore::contains(std::string_view key) const
{
    const std::lock_guard lock(m_mutex);
    return m_settings->contains(settingsKey(key));
}

std::optional<std::string> QSettingsStore::readTagged(std::string_view key, char tag) const
{
    const std::lock_guard lock(m_mutex);
    const QVariant value = m_settings->value(settingsKey(key));
    // A hand-edited line such as "a, b" reads back as a list: not ours.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const std::string text = value.toString().toStdString();
    if (text.size() < 2 || text[0] != tag || text[1] != ':')
        return std::nullopt;
    return text.substr(2);
}

void QSettingsStore::writeTagged(std::string_view key, char tag, std::string_view text)
{
    std::string stored{tag, ':'};
    stored.append(text);
    const QString value = QString::fromStdString(stored);
    const std::lock_guard lock(m_mutex);
    // Writing a value back unchanged would still rewrite and sync the file,
    // on the thread that asked.
    if (m_settings->value(settingsKey(key)) == value)
        return;
    m_settings->setValue(settingsKey(key), value);
    m_settings->sync();
}

std::optional<bool> QSettingsStore::readBool(std::string_view key) const
{
    const std::optional<std::string> text = readTagged(key, boolTag);
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return std::nullopt;
}

std::optional<std::int64_t> QSettingsStore::readInteger(std::string_view key) const
{
    const std::optional<std::string> text = readTagged(key, integerTag);
    return text ? parsedSettingsNumber<std::int64_t>(*text) : std::nullopt;
}

std::optional<double> QSettingsStore::readDouble(std::string_view key) const
{
    const std::optional<std::string> text = readTagged(key, doubleTag);
    return text ? parsedSettingsNumber<double>(*text) : std::nullopt;
}

std::optional<std::string> QSettingsStore::readString(std::string_view key) const { return readTagged(key, stringTag); }

std::optional<std::vector<std::string>> QSettingsStore::readStringList(std::string_view key) const
{
    const std::optional<std::string> text = readTagged(key, listTag);
    if (!text)
        return std::nullopt;
    const nlohmann::json list = nlohmann::json::parse(*text, nullptr, false);
    if (!list.is_array())
        return std::nullopt;
    std::vector<std::string> values;
    for (const nlohmann::json& item : list) {
        if (!item.is_string())
            return std::nullopt;
        values.push_back(item.get<std::string>());
    }
    return values;
}

void QSettingsStore::writeBool(std::string_view key, bool value)
{
    writeTagged(key, boolTag, value ? "true" : "false");
}

void QSettingsStore::writeInteger(std::string_view key, std::int64_t value)
{
    writeTagged(key, integerTag, settingsNumberText(value));
}

void QSettingsStore::writeDouble(std::string_view key, double value)
{
    writeTagged(key, doubleTag, settingsNumberText(value));
}

void QSettingsStore::writeString(std::string_view key, std::string_view value) { writeTagged(key, stringTag, value); }

void QSettingsStore::writeStringList(std::string_view key, const std::vector<std::string>& value)
{
    writeTagged(key, listTag, nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void QSettingsStore::remove(std::string_view key)
{
    // QSettings reads an empty key as "the whole group": that would erase
    // every setting.
    if (key.empty())
        return;
    const std::lock_guard lock(m_mutex);
    m_settings->remove(settingsKey(key));
    m_settings->sync();
}

} // namespace skeinwell
