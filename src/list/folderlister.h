// Lists folders on a thread of its own: a folder of many files takes longer
// to list than a frame. Each listing comes back as a FolderDiff, its
// difference from the listing of that folder taken there before, for the
// catalog to take in. The listing goes to the window's thread and what is
// left of it comes back to be freed, moved both ways: copying or freeing the
// names of a large folder would hold up the window.
#pragma once

#include "list/folderdiff.h"

#include <QObject>
#include <QThread>

#include <string>

class FolderLister : public QObject {
    Q_OBJECT

public:
    explicit FolderLister(QObject* parent = nullptr);
    ~FolderLister() override;

    // Lists the folder soon. Asked again for a folder that still waits, it
    // lists it once, as the later request.
    void request(ListingRequest request);
    // Takes a listing the catalog made itself (its walk) as the last one of
    // that folder, so that the next listing there is told as a difference;
    // the names' hashes come back by namesHashed.
    void adopt(std::string folder, LastListings::Files files);
    // Whether listings asked for are still to come.
    bool busy() const { return requested != answered; }
    // Hands the memory the program freed but still holds back to the system,
    // on the lister's thread: the C library looks through all of it (a few
    // milliseconds with 100 000 notes), too long for the window to wait.
    void returnFreedMemory();

    // Frees what is left of a listing on the lister's thread (a large
    // folder's names take long to free).
    void dispose(FolderDiff&& diff);

signals:
    // A listing came back. What the receivers leave of it is freed on the
    // lister's thread; a receiver that keeps it hands it to dispose().
    void listed(const std::string& folder, FolderDiff& diff);
    // The nameHash of each file of an adopted listing, by its number.
    void namesHashed(const std::string& folder, std::uint64_t listing, std::vector<std::uint16_t>& hashes);

private:
    class Worker;
    void arrived(const std::string& folder, FolderDiff& diff, quint64 requestsSeen);

    QThread thread;
    Worker* worker;
    quint64 requested = 0;
    quint64 answered = 0; // of the listings asked for, how many the lister has seen through
};
