#include "search/noteindex.h"
#include "store/fnv1a.h"
#include "text/notetext.h"

#include "search/narrowing.h"
#include "store/notestore.h"
#include "text/foldedtexts.h"
#include "text/textmatch.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <functional>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// How often the fill tells how far it is.
constexpr int progressInterval = 100; // ms

// The texts that held each of the last 16 words searched, together at most
// twice the texts: a word in nearly every text must not keep many copies of them.
constexpr narrowing::Bounds heldWordsBounds{16, 2};

// Eight bytes that differ, but for a chance of one in 2^64, when any part of
// the version does; 0 stands for no version known.
std::uint64_t versionKey(const notestore::FileVersion& version)
{
    notestore::Fnv1a key;
    for (const std::uint64_t part :
         {version.device, version.inode, version.size, static_cast<std::uint64_t>(version.modified),
          static_cast<std::uint64_t>(version.changed)})
        key.addBytesOf(part);
    return key.value() == 0 ? 1 : key.value();
}

// Hands memory freed but still held by the C library back to the system.
void returnFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// A thread that reads a share of the notes. (QThread::create would bring in
// std::future, whose thread-local storage ties the program to the dynamic
// loader by name.)
class ReaderThread : public QThread {
public:
    explicit ReaderThread(std::function<void()> work)
        : work(std::move(work))
    {
    }

protected:
    void run() override { work(); }

private:
    std::function<void()> work;
};

} // namespace

void IndexJobs::add(NoteCatalog::NoteId id, std::string_view path)
{
    if (blocks.empty() || blocks.back().size() + path.size() > blocks.back().capacity()) {
        blocks.emplace_back().reserve(std::max(blockSize, path.size()));
    }
    std::string& block = blocks.back();
    ids.push_back(id);
    places.push_back({static_cast<std::uint32_t>(blocks.size() - 1), static_cast<std::uint32_t>(block.size()),
                      static_cast<std::uint32_t>(path.size())});
    block.append(path);
}

// Lives on the index's thread; every call reaches it as a queued call.
class NoteIndex::Worker : public QObject {
    Q_OBJECT

public:
    Worker(std::string prefix, std::shared_ptr<std::atomic<std::uint64_t>> latestSearch,
           std::shared_ptr<std::atomic<bool>> stopping)
        : prefix(std::move(prefix))
        , latestSearch(std::move(latestSearch))
        , stopping(std::move(stopping))
    {
    }

    void fill(const IndexJobs& jobs);
    void update(const IndexJobs& reread, const std::vector<NoteId>& removed);
    void verify(const IndexJobs& jobs);
    void setText(NoteId id, const std::string& text);
    void search(std::uint64_t generation, const std::vector<std::string>& words);
    void giveBackRoom();

signals:
    void namesFolded(std::shared_ptr<FoldedTexts> names);
    void progress(qint64 done, qint64 total);
    void filled(qint64 bytes);
    void textMatches(quint64 generation, const TextAnswer& matches);

private:
    const std::vector<NoteId>& holdersOf(const std::string& word);
    void forgetHolders() { heldWords.forget(); }

    void foldNames(const IndexJobs& jobs);
    void read(FoldedTexts& into, NoteId id, const notestore::FoundPath& file, std::string& buffer);
    void forget(FoldedTexts& from, NoteId id);
    void makeRoomForVersions(const IndexJobs& jobs);

    const std::string prefix;
    std::shared_ptr<std::atomic<std::uint64_t>> latestSearch;
    std::shared_ptr<std::atomic<bool>> stopping;
    FoldedTexts texts;
    // By id: the version of the file each text was read from (versionKey; 0:
    // none known), so that a note is read again exactly when its file changed.
    std::vector<std::uint64_t> versions;
    std::vector<std::uint64_t> holds; // by id: the words each text holds, in the last search
    // The texts that held the last words, so that taking back what was typed
    // costs no search and a word typed on is looked for only where it can be.
    Narrowing<std::vector<NoteId>> heldWords{heldWordsBounds};
};

// Reads one note into `into`; a note too large, gone or unreadable has no
// text. Several readers call this at once, each for other ids, into versions
// made room for beforehand.
void NoteIndex::Worker::read(FoldedTexts& into, NoteId id, const notestore::FoundPath& file, std::string& buffer)
{
    try {
        // A file larger than that (a video) is never read whole.
        const std::optional<notestore::NoteContent> content = notestore::readUpTo(prefix, file, notetext::largestNote);
        if (!content || content->state.size > notetext::largestNote) {
            forget(into, id);
            return;
        }
        buffer.clear();
        textmatch::appendFolded(content->text, buffer);
        into.set(id, buffer);
        versions[id] = versionKey(content->version);
    } catch (const notestore::Error&) {
        forget(into, id); // gone or unreadable now; a later change reads it again
    }
}

void NoteIndex::Worker::forget(FoldedTexts& from, NoteId id)
{
    from.remove(id);
    if (id < versions.size())
        versions[id] = 0;
}

void NoteIndex::Worker::makeRoomForVersions(const IndexJobs& jobs)
{
    NoteId largest = 0;
    for (std::size_t at = 0; at < jobs.size(); ++at)
        largest = std::max(largest, jobs.id(at));
    if (jobs.size() > 0 && largest >= versions.size())
        versions.resize(static_cast<std::size_t>(largest) + 1, 0);
}

// The names as the list shows them (notestore::displayName), folded.
void NoteIndex::Worker::foldNames(const IndexJobs& jobs)
{
    auto names = std::make_shared<FoldedTexts>();
    std::string buffer;
    for (std::size_t at = 0; at < jobs.size(); ++at) {
        buffer.clear();
        textmatch::appendFolded(notestore::displayName(std::string(jobs.path(at)), prefix), buffer);
        names->set(jobs.id(at), buffer);
    }
    names->shrink();
    emit namesFolded(std::move(names));
}

void NoteIndex::Worker::fill(const IndexJobs& jobs)
{
    const std::size_t total = jobs.size();
    makeRoomForVersions(jobs);
    const int readers = std::clamp(QThread::idealThreadCount(), 1, 8);
    // Each reader takes the next run of notes: runs of neighbours keep the
    // readers apart in the folders (and their shared counts rarely touched).
    constexpr std::size_t run = 256;
    std::atomic<std::size_t> taken{0};
    std::vector<FoldedTexts> parts(static_cast<std::size_t>(readers));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int reader = 0; reader < readers; ++reader) {
        threads.push_back(std::make_unique<ReaderThread>([&, reader] {
            std::string buffer;
            notestore::FoundPath path; // its room used again for every note
            FoldedTexts& part = parts[static_cast<std::size_t>(reader)];
            for (std::size_t first = taken.fetch_add(run); first < total; first = taken.fetch_add(run)) {
                for (std::size_t at = first; at < std::min(first + run, total); ++at) {
                    if (stopping->load(std::memory_order_relaxed))
                        return;
                    path.path.assign(jobs.path(at));
                    read(part, jobs.id(at), path, buffer);
                }
            }
        }));
        threads.back()->start();
    }
    foldNames(jobs); // while the readers read
    for (const std::unique_ptr<QThread>& thread : threads)
        while (!thread->wait(QDeadlineTimer(progressInterval)))
            emit progress(static_cast<qint64>(std::min(taken.load(), total)), static_cast<qint64>(total));
    forgetHolders();
    for (FoldedTexts& part : parts)
        texts.take(std::move(part));
    emit progress(static_cast<qint64>(total), static_cast<qint64>(total));
    // The searches asked meanwhile are answered first; the room the blocks
    // have left is given back after them.
    QMetaObject::invokeMethod(
        this,
        [this] {
            texts.shrink();
            versions.shrink_to_fit();
            returnFreedMemory(); // what the readers and the paths took
            emit filled(static_cast<qint64>(texts.bytes() + versions.capacity() * sizeof(std::uint64_t)));
        },
        Qt::QueuedConnection);
}

void NoteIndex::Worker::update(const IndexJobs& reread, const std::vector<NoteId>& removed)
{
    forgetHolders();
    for (const NoteId id : removed)
        forget(texts, id);
    makeRoomForVersions(reread);
    std::string buffer;
    for (std::size_t at = 0; at < reread.size(); ++at)
        read(texts, reread.id(at), notestore::FoundPath(std::string(reread.path(at))), buffer);
}

// After a burst of changes: the bytes of texts replaced or removed, the room
// the tables by id grew by, and what the C library keeps of freed memory.
void NoteIndex::Worker::giveBackRoom()
{
    texts.giveBackRoom();
    versions.shrink_to_fit();
    holds = {};
    returnFreedMemory();
}

void NoteIndex::Worker::verify(const IndexJobs& jobs)
{
    makeRoomForVersions(jobs);
    std::string buffer;
    notestore::FoundPath path;
    for (std::size_t at = 0; at < jobs.size(); ++at) {
        if (stopping->load(std::memory_order_relaxed))
            return;
        path.path.assign(jobs.path(at));
        const NoteId id = jobs.id(at);
        const std::optional<notestore::FileVersion> now = notestore::version(prefix, path);
        if (now && versions[id] != 0 && versionKey(*now) == versions[id])
            continue;
        forgetHolders();
        read(texts, id, path, buffer);
    }
}

void NoteIndex::Worker::setText(NoteId id, const std::string& text)
{
    forgetHolders();
    // Its file's version is not known here: the next look at it reads it.
    if (text.size() > notetext::largestNote) {
        forget(texts, id);
        return;
    }
    texts.set(id, textmatch::folded(text));
    if (id < versions.size())
        versions[id] = 0;
}

void NoteIndex::Worker::search(std::uint64_t generation, const std::vector<std::string>& words)
{
    if (generation < latestSearch->load())
        return; // a later search is waiting: this answer would be thrown away
    holds.assign(texts.idLimit(), 0); // kept: fresh memory is slow to touch
    for (std::size_t word = 0; word < words.size() && word < mostWords; ++word)
        for (const NoteId id : holdersOf(words[word]))
            holds[id] |= std::uint64_t(1) << word;
    auto matches = std::make_shared<TextMatches>();
    for (std::size_t id = 0; id < holds.size(); ++id) {
        if (holds[id]) {
            matches->ids.push_back(static_cast<NoteId>(id));
            matches->words.push_back(holds[id]);
        }
    }
    emit textMatches(generation, std::move(matches));
}

const std::vector<NoteCatalog::NoteId>& NoteIndex::Worker::holdersOf(const std::string& word)
{
    narrowing::Words search{word};
    const auto plan = heldWords.plan(search, texts.size());
    if (plan.step == narrowing::Step::Known)
        return *plan.holders;
    const textmatch::WordFinder finder(word);
    std::vector<NoteId> ids;
    if (plan.step == narrowing::Step::SearchAmong) {
        for (const NoteId id : *plan.holders)
            if (finder.find(texts.text(id)) != std::string_view::npos)
                ids.push_back(id);
    } else {
        texts.forEachHolding(finder, [&](NoteId id, std::string_view) { ids.push_back(id); });
    }
    return heldWords.remember(std::move(search), std::move(ids), texts.size());
}

NoteIndex::NoteIndex(std::string prefix, QObject* parent)
    : QObject(parent)
    , latestSearch(std::make_shared<std::atomic<std::uint64_t>>(0))
    , stopping(std::make_shared<std::atomic<bool>>(false))
{
    qRegisterMetaType<TextAnswer>();
    qRegisterMetaType<std::shared_ptr<FoldedTexts>>();
    thread.setObjectName(QStringLiteral("note index"));
    worker = new Worker(std::move(prefix), latestSearch, stopping);
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &Worker::namesFolded, this, &NoteIndex::namesFolded);
    connect(worker, &Worker::progress, this, &NoteIndex::progress);
    connect(worker, &Worker::filled, this, &NoteIndex::filled);
    connect(worker, &Worker::textMatches, this, &NoteIndex::textMatches);
    thread.start();
}

NoteIndex::~NoteIndex()
{
    stopping->store(true);
    thread.quit();
    thread.wait();
}

void NoteIndex::fill(IndexJobs jobs)
{
    QMetaObject::invokeMethod(
        worker, [worker = worker, jobs = std::move(jobs)] { worker->fill(jobs); }, Qt::QueuedConnection);
}

void NoteIndex::update(IndexJobs reread, std::vector<NoteId> removed)
{
    QMetaObject::invokeMethod(
        worker,
        [worker = worker, reread = std::move(reread), removed = std::move(removed)] {
            worker->update(reread, removed);
        },
        Qt::QueuedConnection);
}

void NoteIndex::verify(IndexJobs jobs)
{
    QMetaObject::invokeMethod(
        worker, [worker = worker, jobs = std::move(jobs)] { worker->verify(jobs); }, Qt::QueuedConnection);
}

void NoteIndex::setText(NoteId id, std::string text)
{
    QMetaObject::invokeMethod(
        worker, [worker = worker, id, text = std::move(text)] { worker->setText(id, text); }, Qt::QueuedConnection);
}

void NoteIndex::giveBackRoom()
{
    QMetaObject::invokeMethod(worker, [worker = worker] { worker->giveBackRoom(); }, Qt::QueuedConnection);
}

void NoteIndex::search(std::uint64_t generation, std::vector<std::string> words)
{
    latestSearch->store(generation);
    QMetaObject::invokeMethod(
        worker, [worker = worker, generation, words = std::move(words)] { worker->search(generation, words); },
        Qt::QueuedConnection);
}

#include "noteindex.moc"
