/*
 * Words an exception for the user in Dutch. reason() gives only the clause that says why; report()
 * gives a full sentence, which for a store error with a path joins the failed action and the file
 * to that same clause. The exception's dynamic type picks the wording, so an error must arrive by
 * reference to the original object, not as a sliced copy.
 */
#include "windows/errortext.h"

#include "store/notestore.h"

#include <new>

namespace errortext {
namespace {

using Reason = notestore::Error::Reason;
using Action = notestore::Error::Action;

QString reasonOf(const notestore::Error& error)
{
    // Other, like a value without a case, leaves the switch for the system's own text below.
    switch (error.reason()) {
    case Reason::NotFound: return QStringLiteral("het bestand of de map bestaat niet");
    case Reason::NoPermission: return QStringLiteral("u hebt daar geen toestemming voor");
    case Reason::DiskFull: return QStringLiteral("de schijf is vol");
    case Reason::NotARegularFile: return QStringLiteral("het is geen gewoon bestand");
    case Reason::IsAFolder: return QStringLiteral("er staat een map met die naam");
    case Reason::NameTooLong: return QStringLiteral("de naam is te lang");
    case Reason::RefusedName: return QStringLiteral("deze naam is niet toegestaan");
    case Reason::InUse: return QStringLiteral("een ander programma gebruikt het bestand");
    case Reason::ReadOnlyFileSystem: return QStringLiteral("de schijf is alleen-lezen");
    case Reason::TooLarge: return QStringLiteral("het bestand is te groot");
    case Reason::AlreadyExists: return QStringLiteral("er bestaat al een bestand met die naam");
    case Reason::Other: break;
    }
    return QString::fromStdString(error.systemText());
}

// "Kan "<path>" niet <verb>" for what the store was doing.
QString failedAction(const notestore::Error& error)
{
    const QString path = QString::fromStdString(error.path());
    switch (error.action()) {
    case Action::Open: return QStringLiteral("Kan \"%1\" niet openen").arg(path);
    case Action::Read: return QStringLiteral("Kan \"%1\" niet lezen").arg(path);
    case Action::Save: return QStringLiteral("Kan \"%1\" niet opslaan").arg(path);
    case Action::Delete: return QStringLiteral("Kan \"%1\" niet verwijderen").arg(path);
    case Action::Rename: return QStringLiteral("Kan de naam van \"%1\" niet wijzigen").arg(path);
    case Action::UseName:
    case Action::Other: break;
    }
    return QStringLiteral("Er ging iets mis met \"%1\"").arg(path);
}

} // namespace

// Stored as UTF-8, which report() reads back with fromUtf8(), so accented letters survive the trip
// through what().
Report::Report(const QString& text)
    : std::runtime_error(text.toStdString())
{
}

QString reason(const std::exception& error)
{
    if (const auto* storeError = dynamic_cast<const notestore::Error*>(&error))
        return reasonOf(*storeError);
    // what() of a bad_alloc is the library's own wording, so it gets a Dutch clause here.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("er is niet genoeg geheugen");
    return QString::fromUtf8(error.what());
}

QString report(const std::exception& error)
{
    if (dynamic_cast<const Report*>(&error))
        return QString::fromUtf8(error.what());
    const auto* storeError = dynamic_cast<const notestore::Error*>(&error);
    // Without a path there is no file to name: a full disk then gives "Er is iets misgegaan: de
    // schijf is vol." With one, both parts go in by a single arg() call, so that a %2 within a
    // file name is not taken for a placeholder.
    if (storeError && !storeError->path().empty())
        return QStringLiteral("%1: %2.").arg(failedAction(*storeError), reasonOf(*storeError));
    return QStringLiteral("Er is iets misgegaan: %1.").arg(reason(error));
}

} // namespace errortext
