// The entries the main list shows, in the order shown: note ids of the
// catalog, whose display names are made only for the rows in sight.
#pragma once

#include "list/notecatalog.h"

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
    // The row of the entry, or -1.
    int rowOf(NoteId id) const;

    // Shows these entries, in this order: the entries that stay keep their
    // place for the view (its current entry, what it has in sight) where the
    // change is a few insertions and removals. For the folder's changes.
    void showChanged(std::vector<NoteId> rows);
    // Shows these entries anew, unless they are what is shown. For a new
    // answer to a query, which has no place to keep. `rows` gets the list's
    // memory back, to be filled again: fresh memory is slow to touch.
    void showAnew(std::vector<NoteId>& rows);

private:
    bool showByInsertingAndRemoving(const std::vector<NoteId>& rows);

    const NoteCatalog& catalog;
    std::vector<NoteId> rows_;
};
