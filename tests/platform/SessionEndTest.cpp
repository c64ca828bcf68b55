// The end of the session closes whatever dialogs are open, however deeply
// nested, so that the code that opened them goes on to the end.
#include "platform/ZqSessionEnd.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(SessionEnd, ClosesEveryOpenDialogHoweverDeeplyNested)
{
    QStringList returned;
    int closed = -1;
    QTimer::singleShot(0, [&] {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("t"),
                        QStringLiteral("settings could not be saved"), QMessageBox::Ok);
        QTimer::singleShot(0, [&] {
            QFileDialog dialog(nullptr, QStringLiteral("Save as"));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            QTimer::singleShot(0, [&] {
                QMessageBox inner(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("inner"),
                                  QMessageBox::Ok);
                QTimer::singleShot(0, [&] { closed = ZqSessionEnd::closeOpenDialogs(); });
                inner.exec();
                returned << QStringLiteral("inner");
            });
            dialog.exec();
            returned << QStringLiteral("file");
        });
        box.exec();
        returned << QStringLiteral("box");
    });
    // Bounded: should they stay open, they are ended here, and the test fails.
    QTimer::singleShot(5000, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                dialog->done(QDialog::Rejected);
    });
    for (int i = 0; i < 200 && returned.size() < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(returned,
              (QStringList{QStringLiteral("inner"), QStringLiteral("file"), QStringLiteral("box")}));
    EXPECT_EQ(closed, 3);
    EXPECT_FALSE(ZqSessionEnd::requested()) << "closing dialogs is not the end of the session";
}

} // namespace
