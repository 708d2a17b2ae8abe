// Finding what the user looks for in a note's text as the search finds notes
// (without case or accents), at the places of the text itself: the stretch
// given back is the one that folds to the query, accents and marks included,
// wherever it lies (across the folded text's checkpoints too).
#include "text/findabletext.h"

#include <QTest>

class TestFindableText : public QObject {
    Q_OBJECT

private slots:
    void findsTheStretchesThatFoldToTheQuery_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found"); // the stretches of the text, in order

        const QString far = QString(1000, u'x');
        QTest::newRow("case ignored") << "Een Café"
                                      << "café" << QStringList{"Café"};
        QTest::newRow("accent ignored") << "CAFÉ au lait"
                                        << "cafe" << QStringList{"CAFÉ"};
        QTest::newRow("accented in the query") << "ideeen en ideeën"
                                               << "ideeën" << QStringList{"ideeen", "ideeën"};
        QTest::newRow("combining mark inside")
            << QStringLiteral("e\u0301clair") << "eclair" << QStringList{QStringLiteral("e\u0301clair")};
        QTest::newRow("combining mark at the end")
            << QStringLiteral("cafe\u0301") << "cafe" << QStringList{QStringLiteral("cafe\u0301")};
        QTest::newRow("every occurrence") << "een twee een"
                                          << "een" << QStringList{"een", "een"};
        QTest::newRow("overlapping") << "aaaa"
                                     << "aa" << QStringList{"aa", "aa", "aa"};
        QTest::newRow("words typed apart") << "een café au lait"
                                           << "café   au" << QStringList{"café au"};
        QTest::newRow("not across a line break") << "café\nau"
                                                 << "café au" << QStringList{};
        QTest::newRow("after a pair") << QStringLiteral("\U0001D400b") << "b" << QStringList{"b"};
        QTest::newRow("far in the text") << far + "Zoek" + far + "zoek"
                                         << "zoek" << QStringList{"Zoek", "zoek"};
        QTest::newRow("across a checkpoint") << QString(254, u'x') + "zoek"
                                             << "zoek" << QStringList{"zoek"};
        QTest::newRow("a pair at a checkpoint")
            << QString(255, u'x') + QStringLiteral("\U0001D400zoek") << "zoek" << QStringList{"zoek"};
        QTest::newRow("accents past a checkpoint") << QString(300, u'é') + "Één"
                                                   << "een" << QStringList{"Één"};
        QTest::newRow("nothing typed") << "tekst"
                                       << "  " << QStringList{};
        QTest::newRow("no match") << "tekst"
                                  << "zoek" << QStringList{};
    }

    void findsTheStretchesThatFoldToTheQuery()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const FindableText findable(text);
        const std::string folded = FindableText::foldedQuery(query);
        QStringList stretches;
        for (const std::size_t offset : findable.occurrences(folded)) {
            const FindableText::Range range = findable.rangeOf(offset, folded.size());
            stretches << text.mid(range.start, range.end - range.start);
            QCOMPARE(findable.offsetOf(range.start), offset); // and back
        }
        QCOMPARE(stretches, found);
    }

    void aLongerQueryIsFoundAmongTheShortersPlaces()
    {
        const FindableText findable(QString(500, u'z') + "zee zeer Zeeland zoet");
        const std::vector<std::size_t> z = findable.occurrences("z");
        QCOMPARE(findable.occurrencesAmong("zee", z), findable.occurrences("zee"));
        QCOMPARE(findable.occurrencesAmong("zeer", findable.occurrencesAmong("zee", z)), findable.occurrences("zeer"));
        QVERIFY(findable.occurrencesAmong("", z).empty());
    }
};

QTEST_APPLESS_MAIN(TestFindableText)
#include "tst_findabletext.moc"
