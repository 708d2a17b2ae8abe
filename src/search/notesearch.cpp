#include "search/notesearch.h"

#include "list/notelistmodel.h"
#include "text/textmatch.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <bit>

namespace {

constexpr std::uint32_t nowhere = UINT32_MAX;
// How long one slice of the first reading's paths may take, and how many
// paths are made between looks at the clock.
constexpr qint64 fillSliceNs = 4'000'000;
constexpr std::size_t pathsBetweenLooks = 2048;

std::vector<textmatch::WordFinder> findersFor(const std::vector<std::string>& words)
{
    return std::vector<textmatch::WordFinder>(words.begin(), words.end());
}

// Whether the name holds each of the words `which` names (bit i: word i).
bool holdsAll(std::string_view name, const std::vector<textmatch::WordFinder>& finders, std::uint64_t which)
{
    for (std::size_t word = 0; which != 0 && word < finders.size(); ++word)
        if ((which >> word & 1) && finders[word].find(name) == std::string_view::npos)
            return false;
    return true;
}

// Whether `a` is likely found in fewer places than `b`: its first byte
// looked for is less common, or as common in a longer word.
bool rarer(const textmatch::WordFinder& a, const textmatch::WordFinder& b)
{
    return std::pair(a.commonness(), -static_cast<long>(a.word().size())) <
           std::pair(b.commonness(), -static_cast<long>(b.word().size()));
}

} // namespace

void NoteSearch::Places::add(std::size_t place)
{
    std::uint64_t& word = bits[place / 64];
    const std::uint64_t bit = std::uint64_t(1) << (place % 64);
    held += (word & bit) == 0;
    word |= bit;
}

void NoteSearch::Places::appendInListOrder(const std::vector<NoteId>& order, std::vector<NoteId>& rows) const
{
    for (std::size_t word = bits.size(); word-- > 0;) {
        for (std::uint64_t left = bits[word]; left != 0;) {
            const int highest = 63 - std::countl_zero(left);
            rows.push_back(order[word * 64 + static_cast<std::size_t>(highest)]);
            left &= ~(std::uint64_t(1) << highest);
        }
    }
}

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
    std::string path;
    for (const NoteId id : ids) {
        if (!catalog.contains(id))
            continue;
        catalog.foundPath(id, path);
        jobs.add(id, path);
    }
    return jobs;
}

void NoteSearch::setQuery(const QString& typed)
{
    std::vector<std::string> words = textmatch::queryWords(typed);
    if (words.size() > NoteIndex::mostWords)
        words.resize(NoteIndex::mostWords);
    if (words == query.words)
        return; // a blank, or a mark that folds away: the same query
    query.words = std::move(words);
    ++query.generation;
    if (!filtering()) {
        showAll();
        emit queryAnswered();
        return;
    }
    ensureIndexFilling();
    answer.byText.reset();
    if (names.folded) {
        matchNames();
        showMatches();
    }
    askIndexSoon();
}

// The index is asked once the names' matches are on screen: until then it
// would only take the processor from them.
void NoteSearch::askIndexSoon()
{
    QTimer::singleShot(0, this, [this, asked = query.generation] {
        // Until the fill is asked for, the index would answer from no texts;
        // the fill's last slice asks.
        if (asked == query.generation && index && !filling)
            index->search(query.generation, query.words);
    });
}

// The texts' answer may no longer hold (a note changed): the index is asked again.
void NoteSearch::askIndexAgain()
{
    ++query.generation;
    answer.byText.reset();
    askIndexSoon();
}

// The names come from the index's thread, which folds them before it reads
// the texts; meanwhile the list stays as it is, and the window responds.
void NoteSearch::namesArrived(const std::shared_ptr<FoldedTexts>& folded)
{
    FoldedTexts& arrived = names.folded.emplace(std::move(*folded));
    for (const NoteId id : names.gone)
        arrived.remove(id);
    for (const NoteId id : names.come)
        if (catalog.contains(id))
            arrived.set(id, textmatch::folded(catalog.displayName(id)));
    names.gone.clear();
    names.come.clear();
    if (filtering()) {
        matchNames();
        showMatches();
    }
}

void NoteSearch::ensureIndexFilling()
{
    if (index)
        return;
    index = std::make_unique<NoteIndex>(catalog.prefix());
    connect(index.get(), &NoteIndex::namesFolded, this, &NoteSearch::namesArrived);
    connect(index.get(), &NoteIndex::progress, this, &NoteSearch::indexProgress);
    connect(index.get(), &NoteIndex::filled, this, &NoteSearch::indexFilled);
    connect(index.get(), &NoteIndex::textMatches, this, &NoteSearch::textsFound);
    filling.emplace();
    filling->order = catalog.searchOrder();
    addFillJobs();
}

// One slice of the first reading's paths; the last one asks for the fill.
void NoteSearch::addFillJobs()
{
    QElapsedTimer slice;
    slice.start();
    std::string path;
    std::vector<NoteId>& order = filling->order;
    while (filling->next < order.size()) {
        const std::size_t end = std::min(order.size(), filling->next + pathsBetweenLooks);
        for (; filling->next < end; ++filling->next) {
            const NoteId id = order[filling->next];
            if (!catalog.contains(id))
                continue; // gone meanwhile
            catalog.foundPath(id, path);
            filling->jobs.add(id, path);
        }
        if (filling->next < order.size() && slice.nsecsElapsed() > fillSliceNs) {
            QTimer::singleShot(0, this, &NoteSearch::addFillJobs);
            return;
        }
    }
    index->fill(std::move(filling->jobs));
    const std::vector<std::function<void()>> afterwards = std::move(filling->afterwards);
    filling.reset();
    for (const std::function<void()>& step : afterwards)
        step();
    if (filtering())
        askIndexSoon();
}

// What the index is told of a change: at once, or once the fill is asked for.
void NoteSearch::afterTheFill(std::function<void()> step)
{
    if (filling)
        filling->afterwards.push_back(std::move(step));
    else
        step();
}

const std::vector<std::uint32_t>& NoteSearch::searchPlaces()
{
    if (names.placeOf.empty()) {
        const std::vector<NoteId>& order = catalog.searchOrder();
        names.placeOf.assign(catalog.idLimit(), nowhere); // entries gone have no place
        for (std::size_t place = 0; place < order.size(); ++place)
            names.placeOf[order[place]] = static_cast<std::uint32_t>(place);
    }
    return names.placeOf;
}

// The names that hold every word, as the names' narrowing step finds them.
void NoteSearch::matchNames()
{
    const std::size_t searched = names.folded->size();
    const auto plan = names.matches.plan(query.words, searched);
    if (plan.step == narrowing::Step::Known) {
        answer.byName = *plan.holders;
        return;
    }
    Places found = plan.step == narrowing::Step::SearchAmong ? namesAmong(*plan.holders, plan.wordsToCheck)
                                                             : namesHoldingEveryWord();
    answer.byName = names.matches.remember(query.words, std::move(found), searched);
}

// Of the names that matched an earlier query, those that hold the words it lacked.
NoteSearch::Places NoteSearch::namesAmong(const Places& earlier, std::uint64_t wordsToCheck) const
{
    const std::vector<textmatch::WordFinder> finders = findersFor(query.words);
    const std::vector<NoteId>& order = catalog.searchOrder();
    Places found(order.size());
    earlier.forEach([&](std::size_t place) {
        if (holdsAll(names.folded->text(order[place]), finders, wordsToCheck))
            found.add(place);
    });
    return found;
}

// Every name that holds every word: the word found in the fewest places is
// looked for in all of them, the other words only in the names that hold it.
NoteSearch::Places NoteSearch::namesHoldingEveryWord()
{
    const std::vector<textmatch::WordFinder> finders = findersFor(query.words);
    std::size_t first = 0;
    for (std::size_t word = 1; word < finders.size(); ++word)
        if (rarer(finders[word], finders[first]))
            first = word;
    const std::uint64_t others = narrowing::allOf(finders.size()) & ~(std::uint64_t(1) << first);
    const std::vector<std::uint32_t>& places = searchPlaces();
    Places found(catalog.searchOrder().size());
    names.folded->forEachHolding(finders[first], [&](NoteId id, std::string_view name) {
        if (holdsAll(name, finders, others))
            found.add(places[id]); // names are kept for entries there are: each has a place
    });
    return found;
}

void NoteSearch::textsFound(quint64 answered, const TextAnswer& found)
{
    if (answered != query.generation || !filtering() || !names.folded)
        return; // an answer to an earlier query
    // A note that needs its text holds at least one word there; the words it
    // does not hold there must be in its name.
    const TextMatches& matches = *found;
    const std::vector<textmatch::WordFinder> finders = findersFor(query.words);
    const std::uint64_t all = narrowing::allOf(query.words.size());
    const std::vector<std::uint32_t>& places = searchPlaces();
    Places byText(catalog.searchOrder().size());
    for (std::size_t at = 0; at < matches.ids.size(); ++at) {
        const NoteId id = matches.ids[at];
        if (id >= places.size() || places[id] == nowhere || answer.byName.has(places[id]))
            continue;
        if (holdsAll(names.folded->text(id), finders, all & ~matches.words[at]))
            byText.add(places[id]);
    }
    answer.byText = std::move(byText);
    showMatches();
    emit queryAnswered();
}

void NoteSearch::showMatches()
{
    const std::vector<NoteId>& order = catalog.searchOrder();
    answer.rows.clear();
    answer.byName.appendInListOrder(order, answer.rows);
    if (answer.byText)
        answer.byText->appendInListOrder(order, answer.rows);
    list.showAnew(answer.rows);
}

void NoteSearch::showAll()
{
    const std::vector<NoteId>& order = catalog.searchOrder();
    list.showChanged(std::vector<NoteId>(order.rbegin(), order.rend()));
}

void NoteSearch::catalogChanged(const NoteCatalog::Changes& changes)
{
    std::vector<NoteId> gone;
    for (const NoteId id : changes.removed)
        if (!catalog.contains(id))
            gone.push_back(id);
    followNames(changes, gone);
    followTexts(changes, std::move(gone));
    if (!filtering()) {
        showAll();
        return;
    }
    // The query again over what the folder holds now; the matches by text
    // come back with the index's answer.
    if (names.folded) {
        answer.byText.reset();
        matchNames();
        showMatches();
    }
    askIndexAgain();
}

// The folded names follow the catalog; what the last queries matched, by
// place, is forgotten with any change of the names or of their order.
void NoteSearch::followNames(const NoteCatalog::Changes& changes, const std::vector<NoteId>& gone)
{
    if (names.folded) {
        for (const NoteId id : gone)
            names.folded->remove(id);
        for (const NoteId id : changes.added)
            if (catalog.contains(id))
                names.folded->set(id, textmatch::folded(catalog.displayName(id)));
    } else if (index) { // applied when the names come
        names.gone.insert(names.gone.end(), gone.begin(), gone.end());
        names.come.insert(names.come.end(), changes.added.begin(), changes.added.end());
    }
    if (changes.orderChanged || !changes.added.empty() || !changes.removed.empty()) {
        names.placeOf.clear();
        names.matches.forget();
    }
}

void NoteSearch::followTexts(const NoteCatalog::Changes& changes, std::vector<NoteId> gone)
{
    if (!index)
        return; // read when the index is filled
    if (!gone.empty() || !changes.added.empty() || !changes.replaced.empty()) {
        std::vector<NoteId> reread = changes.added;
        reread.insert(reread.end(), changes.replaced.begin(), changes.replaced.end());
        // A file made and written in one burst is both added and written: read once.
        std::sort(reread.begin(), reread.end());
        reread.erase(std::unique(reread.begin(), reread.end()), reread.end());
        afterTheFill([this, reread = std::move(reread), gone = std::move(gone)]() mutable {
            index->update(jobsFor(reread), std::move(gone));
        });
    }
    if (!changes.unsure.empty())
        afterTheFill([this, unsure = changes.unsure] { index->verify(jobsFor(unsure)); });
}

void NoteSearch::opened(NoteId id)
{
    openedNote = id;
}

void NoteSearch::giveBackRoom()
{
    if (names.folded)
        names.folded->giveBackRoom();
    names.placeOf.shrink_to_fit();
    answer.rows.shrink_to_fit();
    if (index)
        afterTheFill([this] { index->giveBackRoom(); });
}

void NoteSearch::savedByUs(const std::string& foundPath, const std::string& text)
{
    if (!index)
        return; // read when the index is filled
    std::optional<NoteId> id = openedNote;
    if (!id || !catalog.contains(*id) || catalog.foundPath(*id) != foundPath)
        id = catalog.find(foundPath);
    if (!id)
        return;
    afterTheFill([this, id = *id, text] { index->setText(id, text); });
    if (filtering())
        askIndexAgain(); // the last answer may no longer hold for this note
}
