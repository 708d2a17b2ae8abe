#include "search/notesearch.h"

#include "list/notelistmodel.h"
#include "text/textmatch.h"

#include <QTimer>

#include <algorithm>
#include <bit>

namespace {

constexpr std::uint32_t nowhere = UINT32_MAX;

// How many queries' name matches are kept.
constexpr std::size_t rememberedQueries = 8;

std::uint64_t allOf(std::size_t words)
{
    return words >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << words) - 1;
}

std::vector<textmatch::WordFinder> findersFor(const std::vector<std::string>& words)
{
    return std::vector<textmatch::WordFinder>(words.begin(), words.end());
}

// Whether every name that holds all of `now` held all of `before`: each word
// before is part of a word now (the query grew as it was typed on).
bool narrows(const std::vector<std::string>& before, const std::vector<std::string>& now)
{
    return !before.empty() && std::all_of(before.begin(), before.end(), [&](const std::string& earlier) {
        return std::any_of(now.begin(), now.end(),
                           [&](const std::string& word) { return word.find(earlier) != std::string::npos; });
    });
}

// The words of `now` that are not among `before` as they are: the only ones
// a name that held all of `before` still has to be looked at for.
std::uint64_t newWords(const std::vector<std::string>& before, const std::vector<std::string>& now)
{
    std::uint64_t which = 0;
    for (std::size_t word = 0; word < now.size(); ++word)
        if (std::find(before.begin(), before.end(), now[word]) == before.end())
            which |= std::uint64_t(1) << word;
    return which;
}

// Whether `a` is likely found in fewer places than `b`: its first byte
// looked for is less common, or as common in a longer word.
bool rarer(const textmatch::WordFinder& a, const textmatch::WordFinder& b)
{
    return std::pair(a.commonness(), -static_cast<long>(a.word().size())) <
           std::pair(b.commonness(), -static_cast<long>(b.word().size()));
}

} // namespace

void NoteSearch::Places::reset(std::size_t places)
{
    bits.assign((places + 63) / 64, 0);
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

void NoteSearch::setQuery(const QString& query)
{
    std::vector<std::string> typed = textmatch::queryWords(query);
    if (typed.size() > NoteIndex::mostWords)
        typed.resize(NoteIndex::mostWords);
    if (typed == words && (filtering() || typed.empty()))
        return; // a blank, or a mark that folds away: the same query
    const std::optional<std::uint64_t> toCheck =
        narrows(matchedWords, typed) ? std::optional(newWords(matchedWords, typed)) : std::nullopt;
    words = std::move(typed);
    ++generation;
    if (words.empty()) {
        showAll();
        emit queryAnswered();
        return;
    }
    ensureIndexFilling();
    textsAnswered = false;
    if (namesFolded) {
        if (!recallNames()) {
            matchNames(toCheck);
            rememberNames();
        }
        byText.reset(catalog.searchOrder().size());
        showMatches();
    }
    askIndexSoon();
}

bool NoteSearch::recallNames()
{
    const auto found = std::find_if(remembered.begin(), remembered.end(),
                                     [&](const Remembered& earlier) { return earlier.words == words; });
    if (found == remembered.end())
        return false;
    byName = found->byName;
    matchedWords.clear(); // the matches by id are not kept: the next query looks anew
    return true;
}

void NoteSearch::rememberNames()
{
    if (remembered.size() == rememberedQueries)
        remembered.erase(remembered.begin());
    remembered.push_back({words, byName});
}

// The index is asked once the names' matches are on screen: until then it
// would only take the processor from them.
void NoteSearch::askIndexSoon()
{
    QTimer::singleShot(0, this, [this, asked = generation] {
        if (asked == generation && index)
            index->search(generation, words);
    });
}

// The names come from the index's thread, which folds them before it reads
// the texts; meanwhile the list stays as it is, and the window responds.
void NoteSearch::namesArrived(const std::shared_ptr<FoldedTexts>& folded)
{
    names = std::move(*folded);
    for (const NoteId id : namesGone)
        names.remove(id);
    for (const NoteId id : namesCome)
        if (catalog.contains(id))
            names.set(id, textmatch::folded(catalog.displayName(id)));
    namesGone.clear();
    namesCome.clear();
    namesFolded = true;
    if (filtering()) {
        matchNames(std::nullopt);
        byText.reset(catalog.searchOrder().size());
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
    index->fill(jobsFor(catalog.searchOrder()));
}

void NoteSearch::ensurePlacesKnown()
{
    if (placesKnown)
        return;
    const std::vector<NoteId>& order = catalog.searchOrder();
    placeOf.assign(catalog.idLimit(), nowhere); // entries gone have no place
    for (std::size_t place = 0; place < order.size(); ++place)
        placeOf[order[place]] = static_cast<std::uint32_t>(place);
    placesKnown = true;
}

// Whether the name holds each of the words `which` names (bit i: word i).
bool NoteSearch::holdsAll(std::string_view name, const std::vector<textmatch::WordFinder>& finders, std::uint64_t which)
{
    for (std::size_t word = 0; which != 0 && word < finders.size(); ++word)
        if ((which >> word & 1) && finders[word].find(name) == std::string_view::npos)
            return false;
    return true;
}

// The names that hold every word: while the query grows, looked for among
// the names that matched before (for the words that are new), otherwise by
// the word found in the fewest places, the other words only in the names
// that hold it.
void NoteSearch::matchNames(std::optional<std::uint64_t> newOnes)
{
    const std::vector<textmatch::WordFinder> finders = findersFor(words);
    const std::uint64_t all = allOf(words.size());
    std::vector<NoteId>& matched = matchedBefore;
    matched.clear();
    // Among the earlier matches only while they are few: a look at each of
    // many names costs more than a scan of all of them.
    if (newOnes && nameMatches.size() < names.size() / 4) {
        for (const NoteId id : nameMatches)
            if (holdsAll(names.text(id), finders, *newOnes))
                matched.push_back(id);
    } else {
        std::size_t first = 0;
        for (std::size_t word = 1; word < finders.size(); ++word)
            if (rarer(finders[word], finders[first]))
                first = word;
        const std::uint64_t others = all & ~(std::uint64_t(1) << first);
        names.forEachHolding(finders[first], [&](NoteId id, std::string_view name) {
            if (holdsAll(name, finders, others))
                matched.push_back(id);
        });
    }
    nameMatches.swap(matched);
    matchedWords = words;
    ensurePlacesKnown();
    byName.reset(catalog.searchOrder().size());
    for (const NoteId id : nameMatches) // names are kept for entries there are: each has a place
        byName.add(placeOf[id]);
}

void NoteSearch::textsFound(quint64 answered, const TextAnswer& answer)
{
    const TextMatches& matches = *answer;
    if (answered != generation || words.empty() || !namesFolded)
        return; // an answer to an earlier query
    // A note that needs its text holds at least one word there; the words it
    // does not hold there must be in its name.
    const std::vector<textmatch::WordFinder> finders = findersFor(words);
    const std::uint64_t all = allOf(words.size());
    ensurePlacesKnown();
    byText.reset(catalog.searchOrder().size());
    for (std::size_t at = 0; at < matches.ids.size(); ++at) {
        const NoteId id = matches.ids[at];
        if (id >= placeOf.size() || placeOf[id] == nowhere || byName.has(placeOf[id]))
            continue;
        if (holdsAll(names.text(id), finders, all & ~matches.words[at]))
            byText.add(placeOf[id]);
    }
    textsAnswered = true;
    showMatches();
    emit queryAnswered();
}

void NoteSearch::showMatches()
{
    const std::vector<NoteId>& order = catalog.searchOrder();
    rows.clear();
    byName.appendInListOrder(order, rows);
    byText.appendInListOrder(order, rows);
    list.showAnew(rows);
}

void NoteSearch::showAll()
{
    const std::vector<NoteId>& order = catalog.searchOrder();
    list.showChanged(std::vector<NoteId>(order.rbegin(), order.rend()));
}

void NoteSearch::askIndexAgain()
{
    ++generation;
    textsAnswered = false;
    askIndexSoon();
}

void NoteSearch::catalogChanged(const NoteCatalog::Changes& changes)
{
    std::vector<NoteId> gone;
    for (const NoteId id : changes.removed)
        if (!catalog.contains(id))
            gone.push_back(id);
    if (namesFolded) {
        for (const NoteId id : gone)
            names.remove(id);
        for (const NoteId id : changes.added)
            if (catalog.contains(id))
                names.set(id, textmatch::folded(catalog.displayName(id)));
    } else if (index) { // applied when the names come
        namesGone.insert(namesGone.end(), gone.begin(), gone.end());
        namesCome.insert(namesCome.end(), changes.added.begin(), changes.added.end());
    }
    if (changes.orderChanged || !changes.added.empty() || !changes.removed.empty()) {
        placesKnown = false;
        remembered.clear();
    }
    if (index && (!gone.empty() || !changes.added.empty() || !changes.replaced.empty())) {
        std::vector<NoteId> reread = changes.added;
        reread.insert(reread.end(), changes.replaced.begin(), changes.replaced.end());
        // A file made and written in one burst is both added and written: read once.
        std::sort(reread.begin(), reread.end());
        reread.erase(std::unique(reread.begin(), reread.end()), reread.end());
        index->update(jobsFor(reread), std::move(gone));
    }
    if (index && !changes.unsure.empty())
        index->verify(jobsFor(changes.unsure));
    if (!filtering()) {
        showAll();
        return;
    }
    // The query again over what the folder holds now; the matches by text
    // come back with the index's answer.
    if (namesFolded) {
        matchNames(std::nullopt);
        byText.reset(catalog.searchOrder().size());
        showMatches();
    }
    askIndexAgain();
}

void NoteSearch::opened(NoteId id)
{
    openedNote = id;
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
    index->setText(*id, text);
    if (filtering())
        askIndexAgain(); // the last answer may no longer hold for this note
}
