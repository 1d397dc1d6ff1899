#include "SkeinwellCore/Foundation/PaddedText.hpp"

#include <utility>

namespace skeinwell {

PaddedText::PaddedText(std::string text) : m_size(text.size())
{
    text.resize(m_size + padding, ' ');
    m_owned = std::move(text);
}

PaddedText::PaddedText(std::string_view text, std::shared_ptr<const void> keeper)
    : m_size(text.size()), m_kept(text), m_keeper(std::move(keeper))
{
}

// An owned string's bytes move with it (a short one lives inside the
// object), so its view is made afresh each time.
std::string_view PaddedText::view() const { return m_keeper ? m_kept : std::string_view(m_owned).substr(0, m_size); }

} // namespace skeinwell
