#pragma once

#include <string_view>

namespace skeinwell {

// The language a window's text was last found in. Kept by the caller for
// each window and handed back with the window's next image, so a window in
// another language is read in it at once, and one in English beside it is
// not.
enum class TextLanguage : bool { english, other };

// The language a window not read before is most likely in, from the name
// of the desktop's locale ("de_DE.UTF-8", "fr_CA", "de", "en_US_POSIX"):
// another language for one written in the Latin script with letters
// English does not have; English for English and for languages of other
// scripts, whose text neither model reads.
TextLanguage localeTextLanguage(std::string_view locale);

} // namespace skeinwell
