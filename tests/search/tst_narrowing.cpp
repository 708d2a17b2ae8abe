// The search's narrowing step, as the names and the texts use it: a query
// typed on is looked for only among the holders of an earlier one while they
// are few, a query taken back is known, a change forgets, and no more is kept
// than its bounds allow.
#include "search/narrowing.h"

#include <QTest>

#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

namespace {

using Holders = std::vector<std::uint32_t>;
using Step = narrowing::Step;

// A search made before the plan is asked, with the entries that held its
// words; one without words stands for a change of the entries.
struct Earlier {
    // What is typed, split at spaces by wordsOf(). Left empty, it makes replay() forget everything
    // kept so far.
    QString words;
    // The entries the search is said to have found. The tests hand them over ready made, so no
    // text is searched here; for a change they are not used.
    Holders holders;
};
const Earlier aChange{};

// Splits at spaces and drops the empty parts, so "map  07" with two spaces gives "map" and "07".
// Order and repeated words are kept, since the cases "07 map" and "kiwi kiwi" need the plan itself
// to see through them.
narrowing::Words wordsOf(const QString& typed)
{
    narrowing::Words words;
    for (const QString& word : typed.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.push_back(word.toStdString());
    return words;
}

// The entries 0 up to count - 1, so 3 gives 0 1 2. It serves the cases where only the number of
// holders matters.
Holders firstEntries(std::uint32_t count)
{
    Holders holders(count);
    std::iota(holders.begin(), holders.end(), 0);
    return holders;
}

// Holders as text, "3 7" for the entries 3 and 7, so that a row can state them as a string and a
// failure prints them legibly. No holders at all gives an empty string, which differs from the
// "none" of a plan without holders.
QString shown(const Holders& holders)
{
    QStringList entries;
    for (const std::uint32_t entry : holders)
        entries << QString::number(entry);
    return entries.join(QLatin1Char(' '));
}

// Plays the earlier searches in the order given, since both the bounds and a change depend on what
// came before. The same number of entries goes with each search.
void replay(Narrowing<Holders>& narrowing, const QList<Earlier>& earlier, std::size_t entries)
{
    for (const Earlier& search : earlier) {
        if (search.words.isEmpty())
            narrowing.forget();
        else
            narrowing.remember(wordsOf(search.words), search.holders, entries);
    }
}

// At most 16 searches, and 2 holders per entry. The rows of plan_data() keep at most three
// searches and 25 holders for 100 entries, so no bound interferes with the step they test.
constexpr narrowing::Bounds textsBounds{16, 2};

} // namespace

// Lets the test tables carry these types as columns. The macro specialises a Qt template and so
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Earlier)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(std::optional<std::size_t>)

class TestNarrowing : public QObject {
    Q_OBJECT

private slots:
    // Each row streams its values in the order of the columns, and each value must have exactly
    // the type of its column; hence the explicit quint64(...) around the masks.
    void plan_data()
    {
        QTest::addColumn<QList<Earlier>>("earlier");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("query");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("holders"); // the plan's: where to look, or the answer
        // One bit per word of the query, the lowest for the first word: 0b10 for "map 07" means
        // that only "07" is still to be looked for. A known query has 0.
        QTest::addColumn<quint64>("wordsToCheck");

        // Each holder list is part of the one before it, as it must be when a word grows: an entry
        // that holds "kiw" also holds "ki" and "k".
        const Earlier k{"k", {1, 3, 7, 9}}, ki{"ki", {3, 7}}, kiw{"kiw", {7}};
        QTest::newRow("nothing kept: all")
            << QList<Earlier>{} << 100 << "kiwi" << Step::SearchAll << "none" << quint64(0b1);
        QTest::newRow("a word typed on: among the holders of its start")
            << QList<Earlier>{ki} << 100 << "kiw" << Step::SearchAmong << "3 7" << quint64(0b1);
        QTest::newRow("a key taken back: known")
            << QList<Earlier>{k, ki, kiw} << 100 << "ki" << Step::Known << "3 7" << quint64(0);
        // "kiw" is kept between the other two, so neither the first nor the latest search gives
        // the right answer; only the one with the fewest holders does.
        QTest::newRow("several starts kept: among the fewest holders")
            << QList<Earlier>{k, kiw, ki} << 100 << "kiwi" << Step::SearchAmong << "7" << quint64(0b1);
        QTest::newRow("a word added: only it is looked for")
            << QList<Earlier>{{"map", {2, 4, 6}}} << 100 << "map 07" << Step::SearchAmong << "2 4 6" << quint64(0b10);
        // "map" was already looked for, so bit 0 stays clear. "07" goes on from "0" and "archief"
        // is new, which sets bits 1 and 2: 0b110.
        QTest::newRow("one word of several typed on: only it is looked for")
            << QList<Earlier>{{"map 0", {2, 4}}} << 100 << "map 07 archief" << Step::SearchAmong << "2 4"
            << quint64(0b110);
        // An entry with "kiwi" holds both "ki" and "wi", so entries 5 and 8 are enough to look
        // among. The word must still be checked, as an entry may hold the two parts separately.
        QTest::newRow("two words joined into one that holds both")
            << QList<Earlier>{{"ki wi", {5, 8}}} << 100 << "kiwi" << Step::SearchAmong << "5 8" << quint64(0b1);
        QTest::newRow("the same words in another order: known")
            << QList<Earlier>{{"map 07", {4}}} << 100 << "07 map" << Step::Known << "4" << quint64(0);
        QTest::newRow("a word typed twice: known")
            << QList<Earlier>{{"kiwi", {5}}} << 100 << "kiwi kiwi" << Step::Known << "5" << quint64(0);
        QTest::newRow("another word: all")
            << QList<Earlier>{ki} << 100 << "ka" << Step::SearchAll << "none" << quint64(0b1);
        // The holders of "kiw" would miss an entry that has "ki" followed by another letter. A
        // longer word therefore says nothing complete about a shorter one.
        QTest::newRow("a shorter word never searched: all")
            << QList<Earlier>{kiw} << 100 << "ki" << Step::SearchAll << "none" << quint64(0b1);
        // Fewer words can have more holders: an entry with "map" but without "07" is not in the
        // kept list.
        QTest::newRow("a word of the earlier query left out: all")
            << QList<Earlier>{{"map 07", {4}}} << 100 << "map" << Step::SearchAll << "none" << quint64(0b1);
        // The limit is strict: 24 times 4 is 96, below 100, so the holders are used. In the next
        // row 25 times 4 is exactly 100 and everything is searched.
        QTest::newRow("holders just under a quarter of the entries: among them")
            << QList<Earlier>{{"ki", firstEntries(24)}} << 100 << "kiw" << Step::SearchAmong << shown(firstEntries(24))
            << quint64(0b1);
        QTest::newRow("holders a quarter of the entries: all")
            << QList<Earlier>{{"ki", firstEntries(25)}} << 100 << "kiw" << Step::SearchAll << "none" << quint64(0b1);
        QTest::newRow("a change forgets the word searched")
            << QList<Earlier>{ki, aChange} << 100 << "ki" << Step::SearchAll << "none" << quint64(0b1);
        QTest::newRow("a change forgets the start of a word")
            << QList<Earlier>{k, ki, aChange} << 100 << "kiw" << Step::SearchAll << "none" << quint64(0b1);
        // The entry 3 must come from the search after the change; "3 7" would mean that the old
        // holders had survived it.
        QTest::newRow("searched again after a change: its new holders")
            << QList<Earlier>{ki, aChange, {"ki", {3}}} << 100 << "ki" << Step::Known << "3" << quint64(0);
    }

    void plan()
    {
        QFETCH(QList<Earlier>, earlier);
        QFETCH(int, entries);
        QFETCH(QString, query);
        QFETCH(Step, step);
        QFETCH(QString, holders);
        QFETCH(quint64, wordsToCheck);
        Narrowing<Holders> narrowing(textsBounds);
        replay(narrowing, earlier, static_cast<std::size_t>(entries));
        const auto plan = narrowing.plan(wordsOf(query), static_cast<std::size_t>(entries));
        QCOMPARE(plan.step, step);
        // A plan to search everything carries no holders, so they are tested before they are
        // dereferenced.
        QCOMPARE(plan.holders ? shown(*plan.holders) : QStringLiteral("none"), holders);
        QCOMPARE(plan.wordsToCheck, wordsToCheck);
    }

    void bounds_data()
    {
        QTest::addColumn<int>("searches"); // kept at most
        // An empty optional sets no bound on the holders, which is something else than a bound of
        // zero.
        QTest::addColumn<std::optional<std::size_t>>("perEntry"); // holders kept at most per entry
        QTest::addColumn<int>("entries");
        QTest::addColumn<QList<Earlier>>("remembered");
        QTest::addColumn<QStringList>("known"); // of those, the searches still kept

        // None of these words is part of another, so a forgotten search cannot be answered from
        // one still kept. With 3 allowed, adding "d" drops "a".
        const QList<Earlier> fourSmall{{"a", {1}}, {"b", {2}}, {"c", {3}}, {"d", {4}}};
        QTest::newRow("the last searches")
            << 3 << std::optional<std::size_t>() << 100 << fourSmall << QStringList{"b", "c", "d"};
        QTest::newRow("as many searches as kept")
            << 4 << std::optional<std::size_t>() << 100 << fourSmall << QStringList{"a", "b", "c", "d"};
        // Twice the entries, and a few more: 264 for 100 entries.
        QTest::newRow("holders up to twice the entries")
            << 16 << std::optional<std::size_t>(2) << 100
            << QList<Earlier>{{"a", firstEntries(100)}, {"b", firstEntries(100)}, {"c", firstEntries(64)}}
            << QStringList{"a", "b", "c"};
        // 100 + 100 + 65 is 265, one more than the row above allows. Dropping "a" leaves 165, so
        // "b" can stay.
        QTest::newRow("holders beyond twice the entries: the oldest forgotten")
            << 16 << std::optional<std::size_t>(2) << 100
            << QList<Earlier>{{"a", firstEntries(100)}, {"b", firstEntries(100)}, {"c", firstEntries(65)}}
            << QStringList{"b", "c"};
        QTest::newRow("the latest kept even where it alone is beyond the bound")
            << 16 << std::optional<std::size_t>(2) << 10
            << QList<Earlier>{{"a", firstEntries(10)}, {"b", firstEntries(90)}} << QStringList{"b"};
        QTest::newRow("no bound on the holders")
            << 8 << std::optional<std::size_t>() << 10
            << QList<Earlier>{{"a", firstEntries(10)}, {"b", firstEntries(10)}, {"c", firstEntries(10)}}
            << QStringList{"a", "b", "c"};
    }

    void bounds()
    {
        QFETCH(int, searches);
        QFETCH(std::optional<std::size_t>, perEntry);
        QFETCH(int, entries);
        QFETCH(QList<Earlier>, remembered);
        QFETCH(QStringList, known);
        Narrowing<Holders> narrowing({static_cast<std::size_t>(searches), perEntry});
        replay(narrowing, remembered, static_cast<std::size_t>(entries));
        QStringList kept;
        // Asks again for each remembered search, oldest first, and gathers the ones still known.
        // The expected list must therefore follow the same order.
        for (const Earlier& search : remembered) {
            const auto plan = narrowing.plan(wordsOf(search.words), static_cast<std::size_t>(entries));
            if (plan.step == Step::Known) {
                // A kept search must also give back its own holders, not those of a neighbour.
                QCOMPARE(*plan.holders, search.holders);
                kept << search.words;
            }
        }
        QCOMPARE(kept, known);
    }
};

// The tests need no application object or event loop. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestNarrowing)

#include "tst_narrowing.moc"
