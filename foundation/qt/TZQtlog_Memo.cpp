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
    forEachView([](QPlainTextEdit* v) { v->setUpdatesEnabled(false); });
}

void TZQtlog_Memo::OnLine(const std::string& line)
{
    // Lines from a log that a Windows copy wrote may not be UTF-8.
    const QString text = QString::fromUtf8(ZQ_DecodeTextToUtf8(line));
    forEachView([&](QPlainTextEdit* v) { v->appendPlainText(text); });
}

void TZQtlog_Memo::OnEndFill()
{
    forEachView([](QPlainTextEdit* v) { v->setUpdatesEnabled(true); });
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
