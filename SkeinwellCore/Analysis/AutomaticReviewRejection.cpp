#include "SkeinwellCore/Analysis/AutomaticReviewRejection.hpp"

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell {

AutomaticReviewRejection::AutomaticReviewRejection(const std::exception& error)
    : m_message(Text::graphemePrefix(Privacy::redact(error.what()), maximumMessageCharacters))
{
}

} // namespace skeinwell
