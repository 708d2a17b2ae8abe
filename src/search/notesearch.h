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
// the others only in the names that hold it. While the query grows, only the
// names that matched an earlier query are looked at, and a query matched
// before (a key taken back) is answered without a look (narrowing.h); the
// index does the same for the texts. Texts are searched by the note index on
// its own thread, filled the first time a query is typed; a note that needs its
// text holds at least one word there, so only those notes the index names are
// looked at again when its answer comes. The list and the index follow every
// change of the catalog; a save of Quillet's own hands its text straight to
// the index.
#pragma once

#include "list/notecatalog.h"
#include "search/narrowing.h"
#include "search/noteindex.h"
#include "text/foldedtexts.h"

#include <QObject>
#include <QString>

#include <bit>
#include <cstdint>
#include <functional>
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
    bool filtering() const { return !query.words.empty(); }
    // Whether the list shows the whole answer to the query, texts included.
    bool answered() const { return !filtering() || answer.byText.has_value(); }

    // The catalog changed: the list and the index follow.
    void catalogChanged(const NoteCatalog::Changes& changes);
    // The note window opened this entry (its saves are known by its path).
    void opened(NoteId id);
    // Quillet saved the note with this found path; this is its text.
    void savedByUs(const std::string& foundPath, const std::string& text);
    // A burst of changes is over: the memory it left unused goes back, here
    // and in the index.
    void giveBackRoom();

signals:
    // The note texts are being read for the first time: `done` of `total`.
    void indexProgress(qint64 done, qint64 total);
    // The list now shows the whole answer to the query.
    void queryAnswered();
    // The note index holds every text; `bytes` is what it takes in memory.
    void indexFilled(qint64 bytes);

private:
    // A set of notes by their place in the search order, a bit each: an
    // eighth of a byte per note, so that the names' matches of several
    // queries can be kept.
    class Places {
    public:
        explicit Places(std::size_t places = 0)
            : bits((places + 63) / 64, 0)
        {
        }
        void add(std::size_t place);
        bool has(std::size_t place) const { return bits[place / 64] >> (place % 64) & 1; }
        // How many notes it holds.
        std::size_t size() const { return held; }
        // Calls visit(place) for every place it holds, the first first.
        template <typename Visit> void forEach(Visit&& visit) const;
        // Appends the notes in list order: from the last place to the first.
        void appendInListOrder(const std::vector<NoteId>& order, std::vector<NoteId>& rows) const;

    private:
        std::vector<std::uint64_t> bits;
        std::size_t held = 0;
    };

    void namesArrived(const std::shared_ptr<FoldedTexts>& folded);
    void ensureIndexFilling();
    void addFillJobs();
    void afterTheFill(std::function<void()> step);
    const std::vector<std::uint32_t>& searchPlaces();
    void matchNames();
    Places namesAmong(const Places& earlier, std::uint64_t wordsToCheck) const;
    Places namesHoldingEveryWord();
    void askIndexSoon();
    void askIndexAgain();
    void textsFound(quint64 generation, const TextAnswer& found);
    void showMatches();
    void showAll();
    void followNames(const NoteCatalog::Changes& changes, const std::vector<NoteId>& gone);
    void followTexts(const NoteCatalog::Changes& changes, std::vector<NoteId> gone);
    IndexJobs jobsFor(const std::vector<NoteId>& ids) const;

    const NoteCatalog& catalog;
    NoteListModel& list;
    std::unique_ptr<NoteIndex> index; // made by the first query

    // The paths of the index's first reading, made a slice at a time between
    // events (a million of them take longer than a frame), from the search
    // order as it was at the first query. The index hears of what changed
    // meanwhile after the fill, in order: an entry's path never changes, so
    // the fill and those changes give the texts as they are.
    struct Filling {
        std::vector<NoteId> order;
        std::size_t next = 0;
        IndexJobs jobs;
        std::vector<std::function<void()>> afterwards;
    };
    std::optional<Filling> filling;
    std::optional<NoteId> openedNote; // the note window's, whose saves are told by their path

    // What is typed, folded. The generation counts the questions put to the
    // index, so that an answer to an earlier one is told apart.
    struct Query {
        std::vector<std::string> words; // empty: no query, every note shown
        std::uint64_t generation = 0;
    };
    Query query;

    // The names' matches of the last 8 queries: a bit per note each.
    static constexpr narrowing::Bounds keptQueries{8, std::nullopt};

    // The display names as the search compares them, and where each note is in
    // the search order: matches are kept by place, which is the list's order.
    struct Names {
        std::optional<FoldedTexts> folded; // by id; until they come from the index's thread
        std::vector<NoteId> gone, come; // the catalog's changes while they are being folded
        std::vector<std::uint32_t> placeOf; // by id; empty until needed after a change of the order
        Narrowing<Places> matches{keptQueries};
    };
    Names names;

    // What the list shows for the query.
    struct Answer {
        Places byName; // the notes whose names hold every word
        std::optional<Places> byText; // the other notes, that need their text; until the index answers
        std::vector<NoteId> rows; // kept from one key to the next: fresh memory is slow to touch
    };
    Answer answer;
};

template <typename Visit> void NoteSearch::Places::forEach(Visit&& visit) const
{
    for (std::size_t word = 0; word < bits.size(); ++word) {
        for (std::uint64_t left = bits[word]; left != 0; left &= left - 1)
            visit(word * 64 + static_cast<std::size_t>(std::countr_zero(left)));
    }
}
