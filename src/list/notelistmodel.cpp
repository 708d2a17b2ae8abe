#include "list/notelistmodel.h"

#include <algorithm>

namespace {

// More separate places changed than this, and the list is shown anew: each
// insertion or removal moves the rows after it.
constexpr std::size_t mostRunsInPlace = 64;

// The maximal runs of positions whose entries `keep` rejects, as [first, last].
template <typename Keep>
std::vector<std::pair<int, int>> runsNotKept(const std::vector<NoteListModel::NoteId>& rows, Keep keep)
{
    std::vector<std::pair<int, int>> runs;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        if (keep(rows[at]))
            continue;
        const int row = static_cast<int>(at);
        if (!runs.empty() && runs.back().second == row - 1)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
        if (runs.size() > mostRunsInPlace)
            break;
    }
    return runs;
}

} // namespace

NoteListModel::NoteListModel(const NoteCatalog& catalog, QObject* parent)
    : QAbstractListModel(parent)
    , catalog(catalog)
{
}

int NoteListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return QString::fromStdString(catalog.displayName(noteAt(index.row())));
}

int NoteListModel::rowOf(NoteId id) const
{
    const auto found = std::find(rows_.begin(), rows_.end(), id);
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

void NoteListModel::showChanged(std::vector<NoteId> rows)
{
    if (rows == rows_)
        return;
    if (rows_.empty() || rows.empty()) { // all come, or all go: nothing to keep
        const bool coming = rows_.empty();
        const int last = static_cast<int>((coming ? rows : rows_).size()) - 1;
        coming ? beginInsertRows({}, 0, last) : beginRemoveRows({}, 0, last);
        rows_ = std::move(rows);
        coming ? endInsertRows() : endRemoveRows();
        return;
    }
    if (showByInsertingAndRemoving(rows))
        return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void NoteListModel::showAnew(std::vector<NoteId>& rows)
{
    if (rows == rows_)
        return;
    beginResetModel();
    rows_.swap(rows);
    endResetModel();
}

// Removes the entries that are not in `rows` and inserts those that are new,
// each run where it is, when that gives `rows` and takes few steps.
bool NoteListModel::showByInsertingAndRemoving(const std::vector<NoteId>& rows)
{
    const std::size_t limit = std::max<std::size_t>(catalog.idLimit(), 1);
    std::vector<char> inOld(limit, 0), inNew(limit, 0);
    for (const NoteId id : rows_)
        if (id < limit)
            inOld[id] = 1;
    for (const NoteId id : rows)
        if (id < limit)
            inNew[id] = 1;
    const auto removed = runsNotKept(rows_, [&](NoteId id) { return id < limit && inNew[id]; });
    const auto inserted = runsNotKept(rows, [&](NoteId id) { return id < limit && inOld[id]; });
    if (removed.size() + inserted.size() > mostRunsInPlace)
        return false;
    // The entries in both must stand in the same order.
    std::size_t next = 0;
    for (const NoteId id : rows_) {
        if (!(id < limit && inNew[id]))
            continue;
        while (next < rows.size() && !(rows[next] < limit && inOld[rows[next]]))
            ++next;
        if (next == rows.size() || rows[next] != id)
            return false;
        ++next;
    }
    for (auto run = removed.rbegin(); run != removed.rend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        rows_.erase(rows_.begin() + run->first, rows_.begin() + run->second + 1);
        endRemoveRows();
    }
    for (const auto& [first, last] : inserted) {
        beginInsertRows({}, first, last);
        rows_.insert(rows_.begin() + first, rows.begin() + first, rows.begin() + last + 1);
        endInsertRows();
    }
    return true;
}
