// Note text through a real text box, as the note window takes it in and gives
// it back, on arbitrary bytes: a shown QPlainTextEdit (the note window's size,
// wrapped at its width) on Qt's offscreen platform, laid out and painted
// after every input. What the box or its document would change on the way
// (a character it takes for a paragraph break ...) is caught here, where the
// conversion alone cannot show it.
// - notetext::setText, then notetext::text: what a save writes after the
//   text was put into the box (a recovered text, a new note);
// - notetext::load: what opening a note gives as the text on disk;
// - notetext::fromEditor(notetext::toEditor(...)), the conversion alone;
// each gives the bytes with every line break (CR LF, lone CR, lone LF) made
// CR LF, so text that already has CR LF line breaks comes back byte for byte,
// valid UTF-8 or not. After load the box holds that text as well.
#include "text/notetext.h"

#include <QApplication>
#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string crlfLineBreaks(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            out += "\r\n";
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "notetext: %s\n", what);
        std::abort();
    }
}

// The application and the box live for the whole run (never destroyed: the
// process ends without tearing Qt down).
QPlainTextEdit* box = nullptr;

} // namespace

// Qt's font fallback, laying out characters of a script it has not met yet,
// keeps fontconfig's match patterns where LeakSanitizer does not see them.
// Every such report starts in fontconfig; nothing of the note text's own does.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_notetext";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    box = new QPlainTextEdit;
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->resize(534, 352);
    box->show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string expected = crlfLineBreaks(bytes);

    check(notetext::fromEditor(notetext::toEditor(bytes)) == expected, "the conversion round trip changed the bytes");

    notetext::setText(*box, bytes);
    check(notetext::text(*box) == expected, "the text box round trip changed the bytes");

    box->clear();
    check(notetext::load(*box, bytes) == expected, "load gave other bytes");
    check(notetext::text(*box) == expected, "after load the text box holds other bytes");
    QApplication::processEvents();
    return 0;
}
