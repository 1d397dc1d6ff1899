#include "Skeinwell/Panels/BusinessFactListModel.hpp"

#include <algorithm>
#include <unordered_set>

namespace skeinwell {

BusinessFactListModel::BusinessFactListModel(QObject* parent) : QAbstractListModel(parent) {}

void BusinessFactListModel::apply(std::vector<Row> rows)
{
    std::unordered_set<std::string> kept;
    for (const Row& row : rows)
        kept.insert(row.id);
    for (int index = static_cast<int>(m_rows.size()) - 1; index >= 0; --index) {
        if (kept.contains(m_rows[static_cast<std::size_t>(index)].id))
            continue;
        beginRemoveRows({}, index, index);
        m_rows.erase(m_rows.begin() + index);
        endRemoveRows();
    }
    // Every row before `index` is now in place; ids are unique in both lists.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        Row& wanted = rows[index];
        const auto found = std::find_if(m_rows.begin() + static_cast<std::ptrdiff_t>(index), m_rows.end(),
            [&](const Row& row) { return row.id == wanted.id; });
        const int target = static_cast<int>(index);
        if (found == m_rows.end()) {
            beginInsertRows({}, target, target);
            m_rows.insert(m_rows.begin() + target, std::move(wanted));
            endInsertRows();
            continue;
        }
        const int from = static_cast<int>(found - m_rows.begin());
        if (from != target) {
            beginMoveRows({}, from, from, {}, target);
            Row moved = std::move(*found);
            m_rows.erase(found);
            m_rows.insert(m_rows.begin() + target, std::move(moved));
            endMoveRows();
        }
        if (!(m_rows[index] == wanted)) {
            m_rows[index] = std::move(wanted);
            Q_EMIT dataChanged(this->index(target), this->index(target));
        }
    }
}

int BusinessFactListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant BusinessFactListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case idRole: return QString::fromStdString(row.id);
    case Qt::DisplayRole:
    case statementRole: return QString::fromStdString(row.statement);
    case statusRole: return QString::fromStdString(row.status);
    case tooltipRole: return QString::fromStdString(row.tooltip);
    case canConfirmRole: return row.canConfirm;
    default: return {};
    }
}

QHash<int, QByteArray> BusinessFactListModel::roleNames() const
{
    return {{idRole, "factID"}, {statementRole, "statement"}, {statusRole, "status"}, {tooltipRole, "tooltip"},
        {canConfirmRole, "canConfirm"}};
}

} // namespace skeinwell
