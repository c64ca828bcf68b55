// The end of the session closes whatever dialogs are open, however deeply
// nested, so that the code that opened them goes on to the end.
#include "platform/ZqSessionEnd.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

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

// What the cut-off lets go of while other threads still run keeps its
// number until the process has ended: an open on another thread never gets
// it, so a late write through the old number cannot reach that thread's file.
TEST(SessionEnd, TheCutOffLetsNoNumberBeTakenAgainBeforeTheEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ZqSessionEnd::installCutOff();
            // The lowest free number: once let go, the next open gets it;
            // many more after it make the cut-off's walk take a while.
            const int released = ::open("/dev/null", O_RDONLY);
            for (int i = 0; i < 800; ++i)
                ::dup(released);
            std::atomic<int> opens{0};
            std::thread([released, &opens] {
                for (;;) {
                    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                    if (fd == released) {
                        const char said[] = "number taken again\n";
                        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, said, sizeof said - 1);
                    }
                    // A number below it is kept: no hole below hides it.
                    if (fd > released)
                        ::close(fd);
                    ++opens;
                }
            }).detach();
            while (opens.load() < 1000)
                std::this_thread::yield();
            ::raise(SIGALRM);
        },
        ::testing::ExitedWithCode(1),
        ::testing::AllOf(::testing::HasSubstr("ended without waiting further"),
                         ::testing::Not(::testing::HasSubstr("number taken again"))));
}

} // namespace
