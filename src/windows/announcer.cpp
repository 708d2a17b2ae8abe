#include "windows/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace {

constexpr const char* noticeName = "announcement";

// The notice as a screen reader sees it: a notification named by its text.
class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Notification)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* noticeAccessible(const QString&, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    if (label && label->objectName() == QLatin1String(noticeName))
        return new NoticeAccessible(label);
    return nullptr;
}

} // namespace

Announcer::Announcer(QWidget* window)
    : QObject(window)
    , notice(new QLabel(window))
{
    static const bool installed = (QAccessible::installFactory(noticeAccessible), true);
    Q_UNUSED(installed);
    notice->setObjectName(QLatin1String(noticeName));
    notice->setTextFormat(Qt::PlainText);
    notice->setGeometry(0, 0, 0, 0); // read, never seen
    notice->hide();
}

void Announcer::announce(const QString& text)
{
    if (text == notice->text() && notice->isVisible())
        return;
    // A notification is read as it comes into sight.
    notice->hide();
    notice->setText(text);
    notice->show();
    tellSystem(notice->window(), text);
}

void Announcer::reset()
{
    notice->hide();
    notice->clear();
}
