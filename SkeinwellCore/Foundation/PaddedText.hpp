#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace skeinwell {

// A text followed by at least `padding` readable bytes, which a parser may
// read past its end without a check: the spare room of a string it owns, or
// memory another owner keeps readable for it (a mapped file).
class PaddedText {
public:
    static constexpr std::size_t padding = 64;

    PaddedText() : PaddedText(std::string()) {}
    // Pads the string, in place when its spare room allows.
    explicit PaddedText(std::string text);
    // `text` and the `padding` bytes after it stay readable until the last
    // copy of `keeper` goes.
    PaddedText(std::string_view text, std::shared_ptr<const void> keeper);

    // The text without its padding.
    std::string_view view() const;

private:
    std::string m_owned;
    std::size_t m_size = 0;
    std::string_view m_kept;
    std::shared_ptr<const void> m_keeper;
};

} // namespace skeinwell
