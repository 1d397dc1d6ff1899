#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QAbstractListModel>

namespace skeinwell {

// A list model whose rows are keyed: a new list of rows removes the rows
// whose key went, inserts the new keys where they stand and changes the
// kept rows whose content differs, so views keep the items of kept rows
// (their disclosures, typed text, open sheets). Only a list that puts kept
// keys in another order, or repeats a key, resets the model.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // `keyOf(row)` gives a row's key as a std::string reference;
    // `same(a, b)` tells whether a kept row needs no dataChanged.
    template <class Row, class KeyOf, class Same>
    void replaceRows(std::vector<Row>& rows, std::vector<Row> fresh, KeyOf keyOf, Same same);
};

template <class Row, class KeyOf, class Same>
void KeyedListModel::replaceRows(std::vector<Row>& rows, std::vector<Row> fresh, KeyOf keyOf, Same same)
{
    std::unordered_map<std::string, std::size_t> freshAt;
    freshAt.reserve(fresh.size());
    bool ordered = true;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        ordered = freshAt.emplace(keyOf(fresh[i]), i).second && ordered;
    std::unordered_set<std::string> oldKeys;
    oldKeys.reserve(rows.size());
    std::size_t lastKept = 0;
    bool anyKept = false;
    for (const Row& row : rows) {
        ordered = oldKeys.insert(keyOf(row)).second && ordered;
        const auto found = freshAt.find(keyOf(row));
        if (found == freshAt.end())
            continue;
        ordered = ordered && (!anyKept || found->second > lastKept);
        lastKept = found->second;
        anyKept = true;
    }
    if (!ordered) {
        beginResetModel();
        rows = std::move(fresh);
        endResetModel();
        return;
    }

    // Rows that go, last run first so earlier positions stay valid.
    for (std::size_t end = rows.size(); end > 0;) {
        if (freshAt.contains(keyOf(rows[end - 1]))) {
            --end;
            continue;
        }
        std::size_t first = end - 1;
        while (first > 0 && !freshAt.contains(keyOf(rows[first - 1])))
            --first;
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
        end = first;
    }

    // The kept rows are now in the new order: insert the new keys around
    // them, and change the kept rows in place.
    for (std::size_t i = 0; i < fresh.size();) {
        if (oldKeys.contains(keyOf(fresh[i]))) {
            if (!same(rows[i], fresh[i])) {
                rows[i] = std::move(fresh[i]);
                const QModelIndex at = index(static_cast<int>(i));
                Q_EMIT dataChanged(at, at);
            }
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < fresh.size() && !oldKeys.contains(keyOf(fresh[end])))
            ++end;
        beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i),
            std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(i)),
            std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(end)));
        endInsertRows();
        i = end;
    }
}

} // namespace skeinwell
