/*
 * Calls a handler and turns what it throws into a message box and a false result, so the exception
 * does not travel on into Qt.
 */
#include "windows/handlerguard.h"

#include "windows/dialogs.h"
#include "windows/errortext.h"

#include <exception>

namespace handlerguard {

bool run(QWidget* window, const std::function<void()>& handler)
{
    QString reason;
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        reason = errortext::report(error);
    } catch (...) {
        reason = QStringLiteral("Onbekende fout");
    }
    // Shown after the catch blocks, from a text that no longer needs the exception.
    dialogs::tell(window, reason, dialogs::BoxType::Error);
    return false;
}

} // namespace handlerguard
