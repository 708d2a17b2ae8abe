/*
 * Answers a query in two stages: names are matched at once from folded copies, then the index is
 * asked about the texts and its answer arrives later by signal. Both stages record, for each note
 * id, a mask with one bit per query word, and showMatches() combines the masks into the list's
 * rows. A generation number, raised whenever the query or the notes change, tells a current answer
 * from an outdated one. The folded names and the index are made at the first query that has words,
 * and kept up to date from then on.
 */
#include "notesearch.h"

#include "notelistmodel.h"
#include "textmatch.h"

#include <algorithm>

namespace {

// The mask of a note that holds every word: 3 words give (1 << 3) - 1 = 7. 64 words are a case of
// their own because shifting a 64-bit value by 64 is undefined.
std::uint64_t allOf(std::size_t words)
{
    return words >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << words) - 1;
}

} // namespace

NoteSearch::NoteSearch(const NoteCatalog& catalog, NoteListModel& list, QObject* parent)
    : QObject(parent)
    , catalog(catalog)
    , list(list)
{
}

NoteSearch::~NoteSearch() = default;

IndexJobs NoteSearch::jobsFor(const std::vector<NoteId>& ids) const
{
    IndexJobs jobs;
    jobs.ids.reserve(ids.size());
    jobs.paths.reserve(ids.size());
    for (const NoteId id : ids) {
        // Ids and paths are matched by position, so an id the catalog no longer has is left out of
        // both.
        if (!catalog.contains(id))
            continue;
        jobs.ids.push_back(id);
        jobs.paths.push_back(catalog.foundPath(id));
    }
    return jobs;
}

void NoteSearch::setQuery(const QString& query)
{
    words = textmatch::queryWords(query);
    // Each word takes one bit of a 64-bit mask, so words past the limit are dropped.
    if (words.size() > NoteIndex::mostWords)
        words.resize(NoteIndex::mostWords);
    // Raised for an empty query too, so that an answer still under way cannot replace the full
    // list.
    ++generation;
    if (words.empty()) {
        showAll();
        emit queryAnswered();
        return;
    }
    // matchNames() needs the folded names and askIndex() the index, so both come first. The old
    // text masks are cleared before showing, since their bits stand for the previous query's
    // words; until the index answers, only name matches show.
    ensureNamesFolded();
    ensureIndexFilling();
    matchNames();
    textsAnswered = false;
    std::fill(textHolds.begin(), textHolds.end(), 0);
    showMatches();
    askIndex();
}

void NoteSearch::ensureNamesFolded()
{
    // Folded once; afterwards catalogChanged() keeps the names in step.
    if (namesFolded)
        return;
    std::string buffer;
    for (const NoteId id : catalog.searchOrder()) {
        buffer.clear();
        textmatch::appendFolded(catalog.displayName(id), buffer);
        names.set(id, buffer);
    }
    names.shrink();
    namesFolded = true;
}

void NoteSearch::ensureIndexFilling()
{
    if (index)
        return;
    // The signals are connected before filling starts, so that no progress or answer is missed.
    index = std::make_unique<NoteIndex>(catalog.prefix());
    connect(index.get(), &NoteIndex::progress, this, [this](qint64 done, qint64 total) {
        filling = done < total;
        emit indexProgress(done, total);
    });
    connect(index.get(), &NoteIndex::filled, this, [this](qint64 bytes) {
        filling = false;
        emit indexFilled(bytes);
    });
    connect(index.get(), &NoteIndex::textMatches, this, &NoteSearch::textsFound);
    filling = true;
    index->fill(jobsFor(catalog.searchOrder()));
}

void NoteSearch::matchNames()
{
    // Sized by the catalog's id limit, as the masks are indexed by note id; ids in the folded
    // names must lie below it.
    nameHolds.assign(catalog.idLimit(), 0);
    for (std::size_t word = 0; word < words.size(); ++word) {
        const textmatch::WordFinder finder(words[word]);
        names.forEachHolding(finder, [&](NoteId id) { nameHolds[id] |= std::uint64_t(1) << word; });
    }
}

void NoteSearch::askIndex()
{
    index->search(generation, words);
}

void NoteSearch::textsFound(quint64 answered, const TextMatches& matches)
{
    if (answered != generation || words.empty())
        return; // an answer to an earlier query
    // Notes the answer does not mention go back to 0. The ids are tested against the current limit
    // before their masks are stored.
    textHolds.assign(catalog.idLimit(), 0);
    for (std::size_t at = 0; at < matches.ids.size(); ++at)
        if (matches.ids[at] < textHolds.size())
            textHolds[matches.ids[at]] = matches.words[at];
    textsAnswered = true;
    showMatches();
    emit queryAnswered();
}

void NoteSearch::showMatches()
{
    const std::uint64_t all = allOf(words.size());
    const std::vector<NoteId>& order = catalog.searchOrder();
    std::vector<NoteId> byName, byText;
    // Walks the search order from its end, as showAll() does, so filtering keeps the order of
    // entries within each group. For two words the full mask is 3: a name holding the first (1)
    // and a text holding the second (2) make 1 | 2 = 3, so the note is listed, after those whose
    // names hold both.
    for (auto id = order.rbegin(); id != order.rend(); ++id) {
        const std::uint64_t inName = *id < nameHolds.size() ? nameHolds[*id] : 0;
        if (inName == all)
            byName.push_back(*id);
        else if (*id < textHolds.size() && (inName | textHolds[*id]) == all)
            byText.push_back(*id);
    }
    byName.insert(byName.end(), byText.begin(), byText.end());
    list.show(std::move(byName));
}

void NoteSearch::showAll()
{
    const std::vector<NoteId>& order = catalog.searchOrder();
    list.show(std::vector<NoteId>(order.rbegin(), order.rend()));
}

void NoteSearch::catalogChanged(const NoteCatalog::Changes& changes)
{
    std::vector<NoteId> gone;
    // An id reported as removed may be in the catalog again; only those really absent are dropped.
    for (const NoteId id : changes.removed)
        if (!catalog.contains(id))
            gone.push_back(id);
    std::vector<NoteId> reread = changes.added;
    reread.insert(reread.end(), changes.replaced.begin(), changes.replaced.end());
    // Before the first query there is nothing to update: names and index will then be built from
    // the catalog as it stands.
    if (namesFolded) {
        for (const NoteId id : gone)
            names.remove(id);
        for (const NoteId id : changes.added)
            if (catalog.contains(id))
                names.set(id, textmatch::folded(catalog.displayName(id)));
    }
    if (index && (!gone.empty() || !reread.empty()))
        index->update(jobsFor(reread), std::move(gone));
    if (!filtering()) {
        showAll();
        return;
    }
    // The query again over what the folder holds now; the texts' last answer
    // stays on show until the new one comes.
    ++generation;
    matchNames();
    // Resized rather than cleared, so known notes keep their last text masks and new ids start at
    // 0.
    textHolds.resize(catalog.idLimit(), 0);
    showMatches();
    textsAnswered = false;
    askIndex();
}

void NoteSearch::opened(NoteId id)
{
    openedNote = id;
}

void NoteSearch::savedByUs(const std::string& foundPath, const std::string& text)
{
    if (!index)
        return; // read when the index is filled
    // The opened note is tried first, but its id counts only if the catalog still gives it the
    // saved path; otherwise the note is looked up by path.
    std::optional<NoteId> id = openedNote;
    if (!id || !catalog.contains(*id) || catalog.foundPath(*id) != foundPath)
        id = catalog.find(foundPath);
    if (!id)
        return;
    // The index gets the saved text directly. The list stays as it is until the new answer reaches
    // textsFound().
    index->setText(*id, text);
    if (filtering()) {
        ++generation; // the last answer may no longer hold for this note
        textsAnswered = false;
        askIndex();
    }
}
