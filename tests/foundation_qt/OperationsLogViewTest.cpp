/*
 * Checks how a log mirrors its lines into attached text views. Each test writes a file into a
 * temporary folder, attaches the views before Open, and then compares their text as lines are
 * read, written and cleared. The first test also reads the file back once the log object is gone.
 */
#include "foundation/qt/TZQtlog_Memo.h"

#include "tests/support/TempDir.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <memory>

using orvanta::test::TempDir;

namespace {

QStringList viewLines(const QPlainTextEdit& view)
{
    return view.toPlainText().split('\n');
}

TEST(OperationsLogView, MirrorsReadAndWrittenLinesIntoBothViews)
{
    TempDir tmp;
    // The lone byte E9 is Latin-1 and must reach the views as the character whose UTF-8 form is C3
    // A9.
    const std::string path = tmp.write("log.txt", "first\r\ncaf\xe9\r\n");
    QPlainTextEdit memo;
    auto rich = std::make_unique<QPlainTextEdit>();
    rich->setPlainText("stale");
    {
        TZQtlog_Memo log;
        log.MemoView = &memo;
        log.RichEditView = rich.get();
        ASSERT_TRUE(log.Open(path, true));
        EXPECT_EQ(viewLines(memo), (QStringList{"first", QString::fromUtf8("caf\xc3\xa9")}));
        EXPECT_EQ(viewLines(*rich), viewLines(memo));
        EXPECT_TRUE(rich->updatesEnabled());

        // The log still has this view attached when it is destroyed, and the next write must reach
        // the remaining one.
        rich.reset();
        log.WriteLine("<b>second</b>");
        EXPECT_EQ(viewLines(memo).last(), "<b>second</b>");

        EXPECT_TRUE(log.ClearLog());
        EXPECT_TRUE(memo.toPlainText().isEmpty());
        log.WriteLine("third");
        log.Shutdown();
        // The end marker is written after the views are let go.
        EXPECT_EQ(viewLines(memo), QStringList{"third"});
    }
    // Only the first seven bytes are compared, because the end marker follows them.
    EXPECT_EQ(TempDir::read(path).substr(0, 7), "third\r\n");
}

TEST(OperationsLogView, ReadLinesReachTheViewInOneCall)
{
    TempDir tmp;
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    const std::string path = tmp.write("log.txt", text);
    QPlainTextEdit view;
    QSignalSpy changes(&view, &QPlainTextEdit::textChanged);
    TZQtlog_Memo log;
    log.RichEditView = &view;
    ASSERT_TRUE(log.Open(path, true));
    // The CRLF after the last line must not add an empty 501st block.
    EXPECT_EQ(view.blockCount(), 500);
    EXPECT_EQ(view.document()->lastBlock().text(), "line 499");
    EXPECT_LE(changes.count(), 2); // the clear, then the fill
    log.WriteLine("next");
    EXPECT_EQ(view.blockCount(), 501);
}

} // namespace
