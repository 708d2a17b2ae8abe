// What the main list shows: every note in the reverse of the search order,
// or, while a query is typed, the notes that match it. A note matches when
// every word of the query occurs in its display name or in its text, without
// regard to case or accents ("idee" finds "Ideeën"); notes whose name alone
// matches come first, then those that need their text, each group in the
// list's own order.
//
// Names are searched here, on the GUI thread, so that name matches show at
// once; texts are searched by the note index on its own thread, filled the
// first time a query is typed, and their matches join the list when the
// answer comes back. The list and the index follow every change of the
// catalog; a save of Quillet's own hands its text straight to the index.
#pragma once

#include "notecatalog.h"
#include "noteindex.h"

#include "foldedtexts.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class NoteListModel;

class NoteSearch : public QObject {
    Q_OBJECT

public:
    using NoteId = NoteCatalog::NoteId;

    NoteSearch(const NoteCatalog& catalog, NoteListModel& list, QObject* parent = nullptr);
    ~NoteSearch() override;

    // The query as typed; an empty one (or only blanks) shows every note.
    void setQuery(const QString& query);
    bool filtering() const { return !words.empty(); }
    // Whether the list shows the whole answer to the query, texts included.
    bool answered() const { return !filtering() || textsAnswered; }
    // Whether the note texts are being read for the first time.
    bool indexFilling() const { return filling; }

    // The catalog changed: the list and the index follow.
    void catalogChanged(const NoteCatalog::Changes& changes);
    // The note window opened this entry (its saves are known by its path).
    void opened(NoteId id);
    // Quillet saved the note with this found path; this is its text.
    void savedByUs(const std::string& foundPath, const std::string& text);

signals:
    // The note texts are being read: `done` of `total`.
    void indexProgress(qint64 done, qint64 total);
    // The list now shows the whole answer to the query.
    void queryAnswered();
    // The note index holds every text; `bytes` is what it takes in memory.
    void indexFilled(qint64 bytes);

private:
    void ensureNamesFolded();
    void ensureIndexFilling();
    void matchNames();
    void askIndex();
    void textsFound(quint64 generation, const TextMatches& matches);
    void showMatches();
    void showAll();
    IndexJobs jobsFor(const std::vector<NoteId>& ids) const;

    const NoteCatalog& catalog;
    NoteListModel& list;
    std::unique_ptr<NoteIndex> index; // made by the first query

    std::vector<std::string> words; // folded; empty: no query
    std::uint64_t generation = 0;   // of the query
    bool textsAnswered = false;
    bool filling = false;

    bool namesFolded = false;
    FoldedTexts names;                   // folded display names, by id
    std::vector<std::uint64_t> nameHolds; // by id: the words the name holds
    std::vector<std::uint64_t> textHolds; // by id: the words the text holds, as last answered
    std::optional<NoteId> openedNote;
};
