#include "recovery/recoveryjournal.h"
#include "recovery/recoveryrecord.h"
#include "store/fnv1a.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace {

// How long after a change the text is written: well within the two seconds
// a crash may cost, and never on every key press.
constexpr int writeDelay = 1000;

const QString kSuffix = QStringLiteral(".recovery");
const QString kLockSuffix = QStringLiteral(".lock");

// A record is named <key>-<run>.recovery: its run is everything after the key.
QString runOf(const QString& recordName)
{
    const QString name = recordName.chopped(kSuffix.size());
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    return dash < 0 ? name : name.mid(dash + 1);
}

QString lockFileOf(const QString& folder, const QString& run)
{
    return QDir(folder).filePath(run + kLockSuffix);
}

// A run's lock, held for as long as the run may own records. No stale time:
// only an owner that is gone (its process ended, on this machine) lets
// another take it, however long the owner has been running.
std::unique_ptr<QLockFile> runLock(const QString& folder, const QString& run)
{
    auto lock = std::make_unique<QLockFile>(lockFileOf(folder, run));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

QString hexKey(const std::string& text)
{
    return QStringLiteral("%1").arg(notestore::fnv1a(text), 16, 16, QLatin1Char('0'));
}

std::string absoluteDataFolder(const std::string& prefix)
{
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::absolute(std::filesystem::u8path(prefix), ignored);
    const std::u8string text = folder.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

// What a record file holds: recoveryrecord.cpp.
using recoveryrecord::parsed;
using recoveryrecord::serialised;

// Writes and removes records on the journal's own thread, in the order asked.
class JournalWorker : public QObject {
public:
    // This run's lock, taken before its first record is written: while the
    // run lives, no record of it is without it.
    void holdRun(const QString& folder, const QString& run)
    {
        if (ownLock)
            return;
        ownLock = runLock(folder, run);
        if (!ownLock)
            qWarning("the recovery lock %s cannot be taken; the text is kept all the same",
                     qPrintable(lockFileOf(folder, run)));
    }
    void write(const QString& record, const QByteArray& bytes)
    {
        try {
            notestore::replaceFileDurably(record.toStdString(),
                                          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        } catch (const std::exception& error) {
            qWarning("the recovery file %s cannot be written: %s", qPrintable(record), error.what());
        }
    }
    void remove(const QString& record) { QFile::remove(record); }

private:
    std::unique_ptr<QLockFile> ownLock; // released when the journal ends, after its last write
};

} // namespace

RecoveryJournal::RecoveryJournal(QObject* parent)
    : QObject(parent)
    , run(QStringLiteral("%1-%2")
              .arg(QDateTime::currentSecsSinceEpoch(), 0, 36)
              .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0')))
    , thread(new QThread(this))
    , worker(new JournalWorker)
{
    worker->moveToThread(thread);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread->setObjectName(QStringLiteral("recovery journal"));
    thread->start();
}

void RecoveryJournal::open(const QString& location, const std::string& prefix)
{
    dataFolder = absoluteDataFolder(prefix);
    recordFolder = QDir(location).filePath(QStringLiteral("recovery/") + hexKey(dataFolder));
}

RecoveryJournal::~RecoveryJournal()
{
    // Whatever was asked is done before the program ends.
    flush();
    thread->quit();
    thread->wait();
}

QString RecoveryJournal::recordFor(const std::string& key) const
{
    return QDir(recordFolder).filePath(hexKey(key) + QLatin1Char('-') + run + kSuffix);
}

void RecoveryJournal::write(const QString& record, const Entry& entry)
{
    if (recordFolder.isEmpty())
        return;
    const QByteArray bytes = serialised(entry, dataFolder);
    const QString folder = recordFolder;
    auto* w = static_cast<JournalWorker*>(worker);
    QMetaObject::invokeMethod(worker, [w, folder, ownRun = run, record, bytes] {
        QDir().mkpath(folder);
        w->holdRun(folder, ownRun);
        w->write(record, bytes);
    });
}

void RecoveryJournal::remove(const QString& record)
{
    auto* w = static_cast<JournalWorker*>(worker);
    QMetaObject::invokeMethod(worker, [w, record] { w->remove(record); });
}

void RecoveryJournal::flush()
{
    if (thread->isRunning())
        QMetaObject::invokeMethod(
            worker, [] {}, Qt::BlockingQueuedConnection);
}

bool RecoveryJournal::takeOver(const QString& owner)
{
    if (takenOver.contains(owner))
        return true;
    // Missing (an older version's run, or one that ended in order) or stale
    // (its process is gone): taken. Held by a live run or by another instance
    // that took it over first: refused.
    std::unique_ptr<QLockFile> lock = runLock(recordFolder, owner);
    if (!lock)
        return false;
    takenOver.emplace(owner, std::move(lock));
    return true;
}

std::vector<RecoveryJournal::Entry> RecoveryJournal::left()
{
    std::vector<Entry> entries;
    if (recordFolder.isEmpty())
        return entries;
    QFileInfoList files = QDir(recordFolder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    QSet<QString> owners; // runs that have records
    QSet<QString> refused; // asked once per look: a live run's lock is not tried for each of its records
    for (const QFileInfo& file : files) {
        const QString owner = runOf(file.fileName());
        owners.insert(owner);
        if (owner == run || refused.contains(owner))
            continue; // this run's own, or one that is alive or offered by another instance
        if (!takeOver(owner)) {
            refused.insert(owner);
            continue;
        }
        // Read only now that the run is this journal's: what another took over
        // and settled meanwhile is gone by now.
        QFile record(file.filePath());
        if (!record.open(QIODevice::ReadOnly))
            continue;
        if (std::optional<Entry> entry = parsed(record.readAll(), dataFolder)) {
            entry->record = file.filePath();
            entries.push_back(std::move(*entry));
        }
    }
    dropLocksWithoutRecords(owners);
    return entries;
}

void RecoveryJournal::dropLocksWithoutRecords(const QSet<QString>& owners)
{
    // A crashed run without records (all saved before the crash, or taken
    // over and settled) leaves its lock behind: taken and released, it goes.
    // A live run's lock is refused and stays.
    const QFileInfoList locks = QDir(recordFolder).entryInfoList({QStringLiteral("*") + kLockSuffix}, QDir::Files);
    for (const QFileInfo& lock : locks) {
        const QString owner = lock.fileName().chopped(kLockSuffix.size());
        if (owner != run && !owners.contains(owner) && !takenOver.contains(owner))
            runLock(recordFolder, owner);
    }
}

UnsavedText::UnsavedText(RecoveryJournal& journal, Describe describe, QObject* parent)
    : QObject(parent)
    , journal(journal)
    , describe(std::move(describe))
    , pending(new QTimer(this))
{
    pending->setSingleShot(true);
    pending->setInterval(writeDelay);
    connect(pending, &QTimer::timeout, this, &UnsavedText::writeNow);
}

void UnsavedText::changed()
{
    // Not restarted by every key: a steady typist is written every second too.
    if (!pending->isActive())
        pending->start();
}

void UnsavedText::writeNow()
{
    pending->stop();
    const std::optional<RecoveryJournal::Entry> entry = describe();
    if (!entry) {
        settled(); // back to what is on disk
        return;
    }
    // A new note's title changes as it is typed: its record is the window's, not the title's.
    if (entry->kind == RecoveryJournal::Entry::Kind::NewNote && newNoteKey.empty())
        newNoteKey = journal.newNoteKey();
    const QString record =
        journal.recordFor(entry->kind == RecoveryJournal::Entry::Kind::Note ? "note:" + entry->file : newNoteKey);
    journal.write(record, *entry);
    // One text per window: what it was written to before is superseded.
    for (const QString& earlier : std::as_const(records))
        if (earlier != record)
            journal.remove(earlier);
    records = {record};
}

void UnsavedText::settled()
{
    pending->stop();
    for (const QString& record : std::as_const(records))
        journal.remove(record);
    records.clear();
    newNoteKey.clear();
}

void UnsavedText::adopt(const QString& record)
{
    records.append(record);
}
