#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace skeinwell {

// The user's preferences: a few typed values by key, kept across launches.
// Reading a key that is missing, or that holds a value of another type,
// gives nothing, so every caller decides its own default; contains() tells
// a missing key from one that holds a value of another type. Implementations
// may be used from any thread.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // Whether the key holds a value of any type.
    virtual bool contains(std::string_view key) const = 0;
    virtual std::optional<bool> readBool(std::string_view key) const = 0;
    virtual std::optional<std::int64_t> readInteger(std::string_view key) const = 0;
    virtual std::optional<double> readDouble(std::string_view key) const = 0;
    virtual std::optional<std::string> readString(std::string_view key) const = 0;
    virtual std::optional<std::vector<std::string>> readStringList(std::string_view key) const = 0;

    virtual void writeBool(std::string_view key, bool value) = 0;
    virtual void writeInteger(std::string_view key, std::int64_t value) = 0;
    virtual void writeDouble(std::string_view key, double value) = 0;
    virtual void writeString(std::string_view key, std::string_view value) = 0;
    virtual void writeStringList(std::string_view key, const std::vector<std::string>& value) = 0;

    virtual void remove(std::string_view key) = 0;
};

// Settings that live only as long as the object: for tests, and for runs
// that must leave the user's own preferences untouched.
class InMemorySettingsStore final : public SettingsStore {
public:
    bool contains(std::string_view key) const override { return find(key).has_value(); }
    std::optional<bool> readBool(std::string_view key) const override { return read<bool>(key); }
    std::optional<std::int64_t> readInteger(std::string_view key) const override { return read<std::int64_t>(key); }
    std::optional<double> readDouble(std::string_view key) const override { return read<double>(key); }
    std::optional<std::string> readString(std::string_view key) const override { return read<std::string>(key); }
    std::optional<std::vector<std::string>> readStringList(std::string_view key) const override
    {
        return read<std::vector<std::string>>(key);
    }

    void writeBool(std::string_view key, bool value) override { write(key, value); }
    void writeInteger(std::string_view key, std::int64_t value) override { write(key, value); }
    void writeDouble(std::string_view key, double value) override { write(key, value); }
    void writeString(std::string_view key, std::string_view value) override { write(key, std::string(value)); }
    void writeStringList(std::string_view key, const std::vector<std::string>& value) override { write(key, value); }

    void remove(std::string_view key) override;

private:
    using Value = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>>;

    template <typename T>
    std::optional<T> read(std::string_view key) const
    {
        const std::optional<Value> value = find(key);
        if (!value || !std::holds_alternative<T>(*value))
            return std::nullopt;
        return std::get<T>(*value);
    }

    std::optional<Value> find(std::string_view key) const;
    void write(std::string_view key, Value value);

    mutable std::mutex m_mutex;
    std::map<std::string, Value, std::less<>> m_values;
};

} // namespace skeinwell
