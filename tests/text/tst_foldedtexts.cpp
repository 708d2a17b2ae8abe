// The texts the search scans, kept side by side: after texts are set,
// replaced and removed, and after the room they left is given back, every
// id still has exactly its last text, a scan finds exactly the texts that
// hold a word, and giving the room back keeps no more than the live texts and
// their bookkeeping.
#include "text/foldedtexts.h"

#include <QTest>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

// A text of a few words from a small vocabulary, so that words recur.
std::string someText(std::mt19937& random)
{
    static const char* const words[] = {"vakantie", "boodschappen", "idee", "notitie", "map", "zomer", "werk"};
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 40)(random);
    for (int w = 0; w < count; ++w) {
        text += words[std::uniform_int_distribution<std::size_t>(0, std::size(words) - 1)(random)];
        text += ' ';
    }
    return text;
}

std::set<FoldedTexts::Id> holdersByScan(const FoldedTexts& texts, const std::string& word)
{
    std::set<FoldedTexts::Id> found;
    texts.forEachHolding(textmatch::WordFinder(word), [&](FoldedTexts::Id id, std::string_view) { found.insert(id); });
    return found;
}

std::set<FoldedTexts::Id> holdersByModel(const std::map<FoldedTexts::Id, std::string>& model, const std::string& word)
{
    std::set<FoldedTexts::Id> found;
    for (const auto& [id, text] : model)
        if (text.find(word) != std::string::npos)
            found.insert(id);
    return found;
}

void checkSameAs(const FoldedTexts& texts, const std::map<FoldedTexts::Id, std::string>& model, FoldedTexts::Id ids)
{
    QCOMPARE(texts.size(), model.size());
    for (FoldedTexts::Id id = 0; id < ids; ++id) {
        const auto kept = model.find(id);
        QCOMPARE(texts.contains(id), kept != model.end());
        QCOMPARE(std::string(texts.text(id)), kept == model.end() ? std::string() : kept->second);
    }
    for (const std::string word : {"vakantie", "idee", "map zomer", "ontbreekt"})
        QCOMPARE(holdersByScan(texts, word), holdersByModel(model, word));
}

} // namespace

class TestFoldedTexts : public QObject {
    Q_OBJECT

private slots:
    void giveBackRoomKeepsEveryTextAndOnlyWhatLives_data()
    {
        QTest::addColumn<int>("notes"); // ids 0 … notes-1 set first
        QTest::addColumn<int>("added"); // then new ids after them
        QTest::addColumn<int>("replaced"); // texts set again
        QTest::addColumn<int>("removed");
        QTest::addColumn<unsigned>("seed");

        QTest::newRow("nothing changed") << 2000 << 0 << 0 << 0 << 1u;
        QTest::newRow("notes added") << 2000 << 500 << 0 << 0 << 2u;
        QTest::newRow("texts replaced") << 2000 << 0 << 1500 << 0 << 3u;
        QTest::newRow("notes removed") << 2000 << 0 << 0 << 1000 << 4u;
        QTest::newRow("all at once") << 2000 << 1000 << 1000 << 1000 << 5u;
        QTest::newRow("every note removed") << 500 << 0 << 0 << 500 << 6u;
    }

    void giveBackRoomKeepsEveryTextAndOnlyWhatLives()
    {
        QFETCH(int, notes);
        QFETCH(int, added);
        QFETCH(int, replaced);
        QFETCH(int, removed);
        QFETCH(unsigned, seed);
        std::printf("seed %u\n", seed);
        std::mt19937 random(seed);
        const auto ids = static_cast<FoldedTexts::Id>(notes + added);
        const auto anyNote = [&] { return std::uniform_int_distribution<FoldedTexts::Id>(0, ids - 1)(random); };

        FoldedTexts texts;
        std::map<FoldedTexts::Id, std::string> model;
        const auto set = [&](FoldedTexts::Id id) {
            const std::string text = someText(random);
            texts.set(id, text);
            model[id] = text;
        };
        for (FoldedTexts::Id id = 0; id < static_cast<FoldedTexts::Id>(notes); ++id)
            set(id);
        texts.shrink();
        for (FoldedTexts::Id id = static_cast<FoldedTexts::Id>(notes); id < ids; ++id)
            set(id);
        for (int r = 0; r < replaced; ++r)
            set(anyNote());
        for (int r = 0; r < removed; ++r) {
            const FoldedTexts::Id id = anyNote();
            texts.remove(id);
            model.erase(id);
        }
        checkSameAs(texts, model, ids);

        texts.giveBackRoom();
        checkSameAs(texts, model, ids);
        std::size_t live = 0;
        for (const auto& [id, text] : model)
            live += text.size() + 1; // with its separator
        // The live bytes, an entry of 8 bytes each, a place of 12 bytes per id
        // and the blocks' own bookkeeping; of the texts that went, less than a
        // sixty-fourth of what is kept (not worth a copy of everything).
        const std::size_t bookkeeping = model.size() * 8 + ids * 12 + 1024;
        QVERIFY2(texts.bytes() <= live + live / 63 + bookkeeping,
                 qPrintable(QStringLiteral("%1 bytes kept for %2 bytes of live texts")
                                .arg(texts.bytes())
                                .arg(live)));

        // Texts set after it are kept as before.
        for (int r = 0; r < 50; ++r)
            set(anyNote());
        checkSameAs(texts, model, ids);
    }
};

QTEST_APPLESS_MAIN(TestFoldedTexts)
#include "tst_foldedtexts.moc"
