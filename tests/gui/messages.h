// What the user reads in the question boxes and messages, as the window tests
// expect it, word for word.
#pragma once

#include <QString>

namespace messages {

inline const QString saved = QStringLiteral("De notitie is opgeslagen!");
inline const QString fillIn = QStringLiteral("Vul a.u.b. iets in bij de invoervelden.");
inline const QString createFailed = QStringLiteral(
    "Er is iets misgegaan bij het maken van de notitie. Controleer of de naam geen ongeldige tekens bevat en "
    "probeer het opnieuw");
inline const QString saveFailed =
    QStringLiteral("Er is iets misgegaan bij het opslaan van de notitie. Probeer het opnieuw");
inline const QString replaceQuestion =
    QStringLiteral("Er bestaat al een notitie met deze titel. Wilt u deze vervangen?");
inline const QString discardQuestion = QStringLiteral("Weet u zeker dat u deze notitie wilt verwijderen?");
inline const QString deleteQuestion =
    QStringLiteral("Weet u zeker dat u deze notitie wilt verwijderen? Dit kan niet ongedaan worden gemaakt.");
inline const QString quitQuestion = QStringLiteral("Weet u zeker dat u Quillet wilt afsluiten?");
inline const QString overwriteQuestion = QStringLiteral(
    "Deze notitie is buiten Quillet gewijzigd sinds u haar opende. Wilt u die wijzigingen overschrijven?");

// The message after the user's text went to a new note because the note was
// changed elsewhere.
inline QString keptAsCopy(const QString& copyTitle)
{
    return QStringLiteral("Uw tekst is bewaard als notitie \"%1\".").arg(copyTitle);
}

} // namespace messages
