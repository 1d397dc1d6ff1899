#pragma once

#include <string>
#include <vector>

#include <QStringList>
#include <QVariantList>

#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"

namespace skeinwell {

// The guide views' values as QML reads them.
QStringList guideTexts(const std::vector<std::string>& texts);
// Each row as {"label", "value"}.
QVariantList guideSettings(const std::vector<ScenarioSetting>& rows);
// Each page's lines as a list of texts.
QVariantList guideLinePages(const std::vector<std::vector<std::string>>& pages);

} // namespace skeinwell
