#include "Skeinwell/Workspace/GuideVariants.hpp"

#include <QVariantMap>

namespace skeinwell {

QStringList guideTexts(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list.append(QString::fromStdString(text));
    return list;
}

QVariantList guideSettings(const std::vector<ScenarioSetting>& rows)
{
    QVariantList list;
    for (const ScenarioSetting& row : rows)
        list.append(
            QVariantMap{{"label", QString::fromStdString(row.label)}, {"value", QString::fromStdString(row.value)}});
    return list;
}

QVariantList guideLinePages(const std::vector<std::vector<std::string>>& pages)
{
    QVariantList list;
    for (const std::vector<std::string>& page : pages)
        list.append(guideTexts(page));
    return list;
}

} // namespace skeinwell
