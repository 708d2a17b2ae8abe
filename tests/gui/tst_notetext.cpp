// The note text survives the text box byte for byte, even when it is not
// valid UTF-8, and line breaks are CR LF on the note's side.
#include "guifixture.h"
#include "text/notetext.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

using namespace std::string_literals;

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and the
// slot with the same name minus that ending then runs once per row.
class TestNoteText : public QObject {
    Q_OBJECT

private slots:
    void roundTripThroughTextBox_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii lines") << QByteArray("melk\r\nbrood\r\n");
        QTest::newRow("utf-8 letters and emoji")
            << QByteArray("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\x9d\r\n");
        QTest::newRow("windows-1252 note") << QByteArray("caf\xe9 na\xefve \x80 \x93quote\x94\r\n");
        // The literal is split because a hex escape swallows the hex digits after it: \x80b would
        // be one escape, not byte 80 and the letter b.
        QTest::newRow("stray continuation byte") << QByteArray("a\x80"
                                                               "b\r\n");
        QTest::newRow("truncated sequence at the end") << QByteArray("ab\xe6\x97");
        // The payload bits give U+2029, packed in four bytes where three suffice. A lenient
        // decoder would turn them into a line break and lose the bytes.
        QTest::newRow("overlong paragraph separator") << QByteArray("\xf0\x82\x80\xa9\r\n");
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf\r\n");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80\r\n");
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80\r\n");
        // The length 5 is needed: without it QByteArray stops at the NUL and holds just "a".
        QTest::newRow("NUL byte") << QByteArray("a\0b\r\n", 5);
        QTest::newRow("no-break space and tab") << QByteArray("a\xc2\xa0"
                                                              "b\tc\r\n");
        QTest::newRow("line and paragraph separators in a note") << QByteArray("a\xe2\x80\xa8"
                                                                               "b\xe2\x80\xa9"
                                                                               "c\r\n");
        // QTextDocument uses these two code points inside itself to mark where a frame begins and
        // ends, so a note that holds them could be mistaken for structure.
        QTest::newRow("frame markers U+FDD0 and U+FDD1") << QByteArray("a\xef\xb7\x90"
                                                                       "b\xef\xb7\x91"
                                                                       "c\r\n");
        // This is U+12028. Cut down to 16 bits it would be U+2028, the line separator.
        QTest::newRow("supplementary character near the separators") << QByteArray("\xf0\x92\x80\xa8\r\n");
        QTest::newRow("blank lines") << QByteArray("\r\n\r\n\r\n");
        QTest::newRow("empty") << QByteArray();
    }

    void roundTripThroughTextBox()
    {
        QFETCH(QByteArray, bytes);
        const std::string note = bytes.toStdString();
        QPlainTextEdit box;
        notetext::setText(box, note);
        QCOMPARE(notetext::text(box), note);
    }

    void lineBreaksBecomeCrLf_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QByteArray>("note");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QByteArray("a\r\nb");
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << QByteArray("a\r\nb");
        QTest::newRow("line separator (Shift+Enter)") << QStringLiteral("a\u2028b") << QByteArray("a\r\nb");
        QTest::newRow("trailing break") << QStringLiteral("melk\n") << QByteArray("melk\r\n");
    }

    void lineBreaksBecomeCrLf()
    {
        QFETCH(QString, editor);
        QFETCH(QByteArray, note);
        QCOMPARE(notetext::fromEditor(editor), note.toStdString());
    }

    void noteLineBreaksBecomeOneEditorBreak()
    {
        // CR LF counts as one break, not two; a lone LF and a lone CR give one each.
        QCOMPARE(notetext::toEditor("a\r\nb\nc\rd"), QStringLiteral("a\nb\nc\nd"));
    }

    void editElsewhereKeepsUntouchedBytes()
    {
        const std::string note = "caf\xe9\r\nstray \xff byte\r\n\xc3\xa9t\xe9\r\n";
        QPlainTextEdit box;
        notetext::setText(box, note);
        QTextCursor cursor(box.document());
        // The note ends in a line break, so the end is an empty last paragraph and "nieuw" follows
        // the final CR LF directly.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("nieuw"));
        QCOMPARE(notetext::text(box), note + "nieuw");
    }

    void typedTextIsUtf8()
    {
        QPlainTextEdit box;
        typeText(&box, QStringLiteral("é€ 📝"));
        // The letters take 2, 3 and 4 bytes; with the space that makes 10.
        QCOMPARE(notetext::text(box), "\xc3\xa9\xe2\x82\xac \xf0\x9f\x93\x9d"s);
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output must be included below it or linking
// fails.
QTEST_MAIN(TestNoteText)
#include "tst_notetext.moc"
