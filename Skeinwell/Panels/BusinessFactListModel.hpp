#pragma once

#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace skeinwell {

// The business-knowledge editor's fact rows, keyed by fact id. A new list is
// applied as the few row changes that lead to it, never as a reset, so rows
// that stay keep their delegates.
class BusinessFactListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The editor keeps its own")

public:
    struct Row {
        std::string id;
        std::string statement;
        std::string status; // "Your answer", "Confirmed by you", …
        std::string tooltip; // source and day of the last confirmation
        bool canConfirm = false;
        bool operator==(const Row&) const = default;
    };
    enum Role { idRole = Qt::UserRole + 1, statementRole, statusRole, tooltipRole, canConfirmRole };

    explicit BusinessFactListModel(QObject* parent = nullptr);

    // Moves the rows to `rows`: removes rows whose id went, moves and inserts
    // the others into place, and reports changed contents row by row.
    void apply(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<Row> m_rows;
};

} // namespace skeinwell
