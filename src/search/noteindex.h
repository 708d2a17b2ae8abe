// The notes' texts, folded (textmatch.h) and kept in memory on a thread of
// their own, so that a word is found in every text within a frame and the
// windows never wait: the GUI thread asks, the answers come back as queued
// signals. The texts are read once, by as many threads as the machine has
// cores; from then on the index is told what changed.
//
// Notes larger than the largest the note window opens
// (notetext::largestNote) are searched by name only: their text could not be
// shown where it matches, and one of them would slow every keystroke.
#pragma once

#include "list/notecatalog.h"
#include "text/foldedtexts.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The notes the index is to read: ids and their found paths, the paths one
// after the other in blocks (a million short strings would each be
// allocated, and one block of them all would be copied whole as it grows).
class IndexJobs {
public:
    void add(NoteCatalog::NoteId id, std::string_view path);
    std::size_t size() const { return ids.size(); }
    NoteCatalog::NoteId id(std::size_t at) const { return ids[at]; }
    std::string_view path(std::size_t at) const
    {
        const Place& place = places[at];
        return std::string_view(blocks[place.block]).substr(place.offset, place.size);
    }

private:
    static constexpr std::size_t blockSize = 1 << 20;
    struct Place {
        std::uint32_t block, offset, size;
    };
    std::vector<NoteCatalog::NoteId> ids;
    std::vector<Place> places;
    std::vector<std::string> blocks;
};

// Which of the searched words each note's text holds (bit i: word i), for
// the notes whose text holds any.
struct TextMatches {
    std::vector<NoteCatalog::NoteId> ids;
    std::vector<std::uint64_t> words;
};

// Shared, not copied, on its way between the threads.
using TextAnswer = std::shared_ptr<const TextMatches>;
Q_DECLARE_METATYPE(TextAnswer)
Q_DECLARE_METATYPE(std::shared_ptr<FoldedTexts>)

class NoteIndex : public QObject {
    Q_OBJECT

public:
    using NoteId = NoteCatalog::NoteId;

    // At most this many words are searched: one bit each.
    static constexpr std::size_t mostWords = 64;

    explicit NoteIndex(std::string prefix, QObject* parent = nullptr);
    ~NoteIndex() override;

    // Reads every note's text (progress reports until filled()), and folds
    // the notes' display names meanwhile (namesFolded()).
    void fill(IndexJobs jobs);
    // Reads these notes again and forgets the removed ones.
    void update(IndexJobs reread, std::vector<NoteId> removed);
    // Reads again those of these notes whose files' versions differ from the
    // ones their texts were read from: for changes that were not told one by
    // one (events the system dropped, folders it could not watch).
    void verify(IndexJobs jobs);
    // A text Quillet itself saved: taken as it is, without reading.
    void setText(NoteId id, std::string text);
    // Asks which words each text holds; answered by textMatches() with the
    // same generation, unless a later search was asked first.
    void search(std::uint64_t generation, std::vector<std::string> words);
    // Gives back the memory that changes left unused (once they are over).
    void giveBackRoom();

signals:
    // The display names of the notes to read, folded, by id.
    void namesFolded(std::shared_ptr<FoldedTexts> names);
    void progress(qint64 done, qint64 total);
    // Every note is read; `bytes` is the memory the index takes.
    void filled(qint64 bytes);
    void textMatches(quint64 generation, const TextAnswer& matches);

private:
    class Worker;
    QThread thread;
    Worker* worker;
    std::shared_ptr<std::atomic<std::uint64_t>> latestSearch;
    std::shared_ptr<std::atomic<bool>> stopping;
};
