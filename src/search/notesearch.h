// What the main list shows: every note in the reverse of the search order,
// or, while a query is typed, the notes that match it. A note matches when
// every word of the query occurs in its display name or in its text, without
// regard to case or accents ("idee" finds "Ideeën"); notes whose name alone
// matches come first, then those that need their text, each group in the
// list's own order.
//
// Names are searched here, on the GUI thread, so that name matches show at
// once (the names are folded once, on the index's thread, at the first
// query): the word found in the fewest places is looked for in every name,
// the others only in the names that hold it; and while the query grows, only
// in the names that matched before. Texts are searched by the note index on its
// own thread, filled the first time a query is typed; a note that needs its
// text holds at least one word there, so only those notes the index names are
// looked at again when its answer comes. The list and the index follow every
// change of the catalog; a save of Quillet's own hands its text straight to
// the index.
#pragma once

#include "text/foldedtexts.h"
#include "list/notecatalog.h"
#include "search/noteindex.h"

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

    // The catalog changed: the list and the index follow.
    void catalogChanged(const NoteCatalog::Changes& changes);
    // The note window opened this entry (its saves are known by its path).
    void opened(NoteId id);
    // Quillet saved the note with this found path; this is its text.
    void savedByUs(const std::string& foundPath, const std::string& text);

signals:
    // The note texts are being read for the first time: `done` of `total`.
    void indexProgress(qint64 done, qint64 total);
    // The list now shows the whole answer to the query.
    void queryAnswered();
    // The note index holds every text; `bytes` is what it takes in memory.
    void indexFilled(qint64 bytes);

private:
    // A set of entries by their place in the search order.
    class Places {
    public:
        void reset(std::size_t places);
        void add(std::size_t place) { bits[place / 64] |= std::uint64_t(1) << (place % 64); }
        bool has(std::size_t place) const { return bits[place / 64] >> (place % 64) & 1; }
        // Appends the entries in list order: from the last place to the first.
        void appendInListOrder(const std::vector<NoteId>& order, std::vector<NoteId>& rows) const;

    private:
        std::vector<std::uint64_t> bits;
    };

    void namesArrived(const std::shared_ptr<FoldedTexts>& folded);
    void ensureIndexFilling();
    void ensurePlacesKnown();
    void matchNames(std::optional<std::uint64_t> newWords);
    bool recallNames();
    void rememberNames();
    void askIndexSoon();
    static bool holdsAll(std::string_view name, const std::vector<textmatch::WordFinder>& finders, std::uint64_t which);
    void textsFound(quint64 generation, const TextAnswer& answer);
    void showMatches();
    void showAll();
    void askIndexAgain();
    IndexJobs jobsFor(const std::vector<NoteId>& ids) const;

    const NoteCatalog& catalog;
    NoteListModel& list;
    std::unique_ptr<NoteIndex> index; // made by the first query

    std::vector<std::string> words; // folded; empty: no query
    std::uint64_t generation = 0;   // of the query
    bool textsAnswered = false;

    bool namesFolded = false;
    FoldedTexts names; // folded display names, by id
    std::vector<NoteId> namesGone, namesCome; // changes while the names are folded
    std::vector<std::uint32_t> placeOf; // by id: the place in the search order
    bool placesKnown = false;
    std::vector<NoteId> nameMatches;     // the names that hold every word of matchedWords
    std::vector<std::string> matchedWords;
    // The names' matches of the last few queries, so that taking back what
    // was typed costs no search: as places, an eighth of a byte per note.
    struct Remembered {
        std::vector<std::string> words;
        Places byName;
    };
    std::vector<Remembered> remembered; // the latest last
    Places byName, byText;               // the two groups shown
    // Memory kept from one keystroke to the next: fresh memory is slow to touch.
    std::vector<NoteId> matchedBefore, rows;
    std::optional<NoteId> openedNote;
};
