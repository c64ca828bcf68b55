/*
 * Feeds log lines to the attached views, converting them to QString first. Between the begin and
 * end of a fill, lines are collected and then appended as one block; outside a fill each line is
 * appended at once.
 */
#include "foundation/qt/TZQtlog_Memo.h"

#include "foundation/ZqTextEncoding.h"

TZQtlog_Memo::TZQtlog_Memo()
{
    MemoView = nullptr;
    RichEditView = nullptr;
    Reset();
}

TZQtlog_Memo::~TZQtlog_Memo()
{
    OnDetachView();
}

void TZQtlog_Memo::Reopen()
{
    TZQtlog::Reopen();
}

bool TZQtlog_Memo::ClearLog()
{
    return TZQtlog::ClearLog();
}

void TZQtlog_Memo::OnBeginFill()
{
    m_filling = true;
    m_fillLines.clear();
}

void TZQtlog_Memo::OnLine(const std::string& line)
{
    // Lines from a log that a Windows copy wrote may not be UTF-8.
    const QString text = QString::fromUtf8(ZQ_DecodeTextToUtf8(line));
    if (m_filling) {
        m_fillLines << text;
        return;
    }
    forEachView([&](QPlainTextEdit* v) { v->appendPlainText(text); });
}

void TZQtlog_Memo::OnEndFill()
{
    m_filling = false;
    // Appending an empty text would add a blank paragraph. A single empty log line still gets
    // through, since the list then holds one entry.
    if (m_fillLines.isEmpty())
        return;
    const QString text = m_fillLines.join(QLatin1Char('\n'));
    m_fillLines.clear();
    forEachView([&](QPlainTextEdit* v) { v->appendPlainText(text); });
}

void TZQtlog_Memo::OnClearView()
{
    forEachView([](QPlainTextEdit* v) { v->clear(); });
}

void TZQtlog_Memo::OnDetachView()
{
    MemoView = nullptr;
    RichEditView = nullptr;
}
