// The name matching of a folder's files between two listings, as a table:
// which files now continue which earlier ones (and so keep their entries),
// which are new, which earlier ones are gone, and which names now hold
// another file (a save by a rename).
#include "list/filematch.h"

#include <QTest>

#include <string>
#include <vector>

namespace {

// A folder's files as a row writes them: "a b:2 c", each name with its
// version after a colon (1 when none is written).
struct Files {
    std::vector<std::string> names;
    std::vector<std::uint64_t> versions;

    std::size_t size() const { return names.size(); }
    std::string_view name(std::size_t place) const { return names[place]; }
    std::uint64_t version(std::size_t place) const { return versions[place]; }
};

Files files(const QString& row)
{
    Files result;
    for (const QString& file : row.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = file.split(QLatin1Char(':'));
        result.names.push_back(parts.front().toStdString());
        result.versions.push_back(parts.size() > 1 ? parts.back().toULongLong() : 1);
    }
    return result;
}

// "n0 n1 … n<count-1>"
QString numbered(int count, int from = 0)
{
    QStringList names;
    for (int n = from; n < from + count; ++n)
        names << QStringLiteral("n%1").arg(n);
    return names.join(QLatin1Char(' '));
}

// Per file now: the earlier place it continues, or -1 where it is new.
QList<int> continued(const filematch::Match& match)
{
    QList<int> places;
    for (const filematch::Match::Run& run : match.runs)
        for (std::size_t n = 0; n < run.count; ++n)
            places << (run.from == filematch::Match::fresh ? -1 : int(run.from + n));
    return places;
}

QList<int> asList(const std::vector<std::size_t>& places)
{
    return QList<int>(places.begin(), places.end());
}

QList<int> upTo(int count, int from = 0)
{
    QList<int> places;
    for (int n = from; n < from + count; ++n)
        places << n;
    return places;
}

} // namespace

class TestFileMatch : public QObject {
    Q_OBJECT

private slots:
    void matchesByName_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QList<int>>("continues"); // per file now: the earlier place, -1 for a new file
        QTest::addColumn<QList<int>>("gone");
        QTest::addColumn<QList<int>>("replaced"); // places now
        QTest::addColumn<bool>("keepsOrder");

        const QList<int> none;
        QTest::newRow("nothing changed") << "a b c"
                                         << "a b c" << QList<int>{0, 1, 2} << none << none << true;
        QTest::newRow("one added at the end") << "a b c"
                                              << "a b c d" << QList<int>{0, 1, 2, -1} << none << none << false;
        QTest::newRow("one added in the middle") << "a b c"
                                                 << "a x b c" << QList<int>{0, -1, 1, 2} << none << none << false;
        QTest::newRow("one removed") << "a b c"
                                     << "a c" << QList<int>{0, 2} << QList<int>{1} << none << false;
        QTest::newRow("renamed") << "a b c"
                                 << "a B c" << QList<int>{0, -1, 2} << QList<int>{1} << none << false;
        QTest::newRow("replaced by a rename") << "a b c"
                                              << "a b:2 c" << QList<int>{0, 1, 2} << none << QList<int>{1} << true;
        QTest::newRow("replaced and moved") << "a b c"
                                            << "b a:7 c" << QList<int>{1, 0, 2} << none << QList<int>{1} << false;
        QTest::newRow("order changed") << "a b c d"
                                       << "d c b a" << QList<int>{3, 2, 1, 0} << none << none << false;
        QTest::newRow("everything new") << "a b"
                                        << "x y" << QList<int>{-1, -1} << QList<int>{0, 1} << none << false;
        QTest::newRow("empty to full") << ""
                                       << "a b" << QList<int>{-1, -1} << none << none << false;
        QTest::newRow("full to empty") << "a b"
                                       << "" << none << QList<int>{0, 1} << none << false;
        QTest::newRow("empty to empty") << ""
                                        << "" << none << none << none << true;
        // Within one folder a name cannot come twice; were it given twice,
        // the earlier file is still continued only once.
        QTest::newRow("a name twice") << "a b"
                                      << "a a b" << QList<int>{0, -1, 1} << none << none << false;
        // Past the look ahead, names are found by their hashes.
        QTest::newRow("moved far to the front")
            << numbered(100) << "n99 " + numbered(99) << QList<int>{99} + upTo(99) << none << none << false;
        QTest::newRow("many removed at the start")
            << numbered(100) << numbered(50, 50) << upTo(50, 50) << upTo(50) << none << false;
        QTest::newRow("many added at the start")
            << numbered(10) << numbered(60, -50) << QList<int>(50, -1) + upTo(10) << none << none << false;
    }

    void matchesByName()
    {
        QFETCH(QString, earlier);
        QFETCH(QString, now);
        QFETCH(QList<int>, continues);
        QFETCH(QList<int>, gone);
        QFETCH(QList<int>, replaced);
        QFETCH(bool, keepsOrder);
        const Files before = files(earlier);
        const Files after = files(now);
        const filematch::Match match = filematch::match(before, after);
        QCOMPARE(continued(match), continues);
        QCOMPARE(asList(match.gone), gone);
        QCOMPARE(asList(match.replaced), replaced);
        QCOMPARE(match.keepsOrder(before.size()), keepsOrder);
        QCOMPARE(match.added(), std::size_t(continues.count(-1)));
    }

    // Runs of neighbours stay whole: a save that leaves the other files as
    // they were is told in a few runs however large the folder.
    void neighboursMakeOneRun()
    {
        const Files before = files(numbered(1000));
        Files after = before;
        after.names.insert(after.names.begin() + 500, "nieuw");
        after.versions.insert(after.versions.begin() + 500, 1);
        after.versions[700] = 2;
        const filematch::Match match = filematch::match(before, after);
        using Run = filematch::Match::Run;
        QCOMPARE(match.runs, (std::vector<Run>{{0, 500}, {filematch::Match::fresh, 1}, {500, 500}}));
        QCOMPARE(match.replaced, std::vector<std::size_t>{700});
    }
};

QTEST_APPLESS_MAIN(TestFileMatch)

#include "tst_filematch.moc"
