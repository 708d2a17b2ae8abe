// The entries the main list shows, in the order shown: note ids of the
// catalog, whose display names are made only for the rows in sight. A change
// of a few entries is an insertion or a removal where they are, so the view
// keeps its place and its current entry; a larger one shows the list anew.
#pragma once

#include "notecatalog.h"

#include <QAbstractListModel>
#include <vector>

class NoteListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using NoteId = NoteCatalog::NoteId;

    explicit NoteListModel(const NoteCatalog& catalog, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    NoteId noteAt(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    const std::vector<NoteId>& rows() const { return rows_; }
    // The row of the entry, or -1.
    int rowOf(NoteId id) const;

    // Shows these entries, in this order.
    void show(std::vector<NoteId> rows);

private:
    bool showByInsertingAndRemoving(const std::vector<NoteId>& rows);

    const NoteCatalog& catalog;
    std::vector<NoteId> rows_;
};
