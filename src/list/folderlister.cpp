#include "list/folderlister.h"

#include <map>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Lives on the lister's thread, and lists one folder at a time, so that
// requests that come meanwhile join those still waiting.
class FolderLister::Worker : public QObject {
    Q_OBJECT

public:
    explicit Worker(FolderLister* lister)
        : lister(lister)
    {
    }

    void request(ListingRequest&& request)
    {
        ++requestsSeen;
        const std::string folder = request.folder;
        waiting.insert_or_assign(folder, std::move(request));
        if (!std::exchange(scheduled, true))
            QMetaObject::invokeMethod(this, &Worker::work, Qt::QueuedConnection);
    }

    void adopt(const std::string& folder, LastListings::Files&& files)
    {
        const std::uint64_t number = files.number;
        QMetaObject::invokeMethod(
            lister,
            [lister = lister, folder, number, hashes = listings.adopt(folder, std::move(files))]() mutable {
                emit lister->namesHashed(folder, number, hashes);
            },
            Qt::QueuedConnection);
    }

private:
    void work()
    {
        scheduled = false;
        if (waiting.empty())
            return;
        const ListingRequest request = std::move(waiting.begin()->second);
        waiting.erase(waiting.begin());
        QMetaObject::invokeMethod(
            lister,
            [lister = lister, folder = request.folder, seen = requestsSeen, diff = listings.list(request)]() mutable {
                lister->arrived(folder, diff, seen);
            },
            Qt::QueuedConnection);
        if (!waiting.empty() && !std::exchange(scheduled, true))
            QMetaObject::invokeMethod(this, &Worker::work, Qt::QueuedConnection);
    }

    FolderLister* lister;
    LastListings listings;
    std::map<std::string, ListingRequest> waiting; // by folder
    bool scheduled = false;
    quint64 requestsSeen = 0;
};

FolderLister::FolderLister(QObject* parent)
    : QObject(parent)
    , worker(new Worker(this))
{
    thread.setObjectName(QStringLiteral("folder lister"));
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();
}

FolderLister::~FolderLister()
{
    thread.quit();
    thread.wait();
}

void FolderLister::request(ListingRequest request)
{
    ++requested;
    QMetaObject::invokeMethod(
        worker, [worker = worker, request = std::move(request)]() mutable { worker->request(std::move(request)); },
        Qt::QueuedConnection);
}

void FolderLister::adopt(std::string folder, LastListings::Files files)
{
    QMetaObject::invokeMethod(
        worker,
        [worker = worker, folder = std::move(folder), files = std::move(files)]() mutable {
            worker->adopt(folder, std::move(files));
        },
        Qt::QueuedConnection);
}

void FolderLister::dispose(FolderDiff&& diff)
{
    QMetaObject::invokeMethod(
        worker, [rest = std::move(diff)] {}, Qt::QueuedConnection);
}

void FolderLister::returnFreedMemory()
{
#if defined(__GLIBC__)
    QMetaObject::invokeMethod(
        worker, [] { ::malloc_trim(0); }, Qt::QueuedConnection);
#endif
}

void FolderLister::arrived(const std::string& folder, FolderDiff& diff, quint64 requestsSeen)
{
    answered = requestsSeen;
    emit listed(folder, diff);
    QMetaObject::invokeMethod(
        worker, [rest = std::move(diff)] {}, Qt::QueuedConnection);
}

#include "folderlister.moc"
