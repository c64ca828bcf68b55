#pragma once

#include "foundation/TZQtlog.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>

// The operations log with up to two text views that show every line read from
// the file or written to it. The views are not owned; a view that is deleted
// is simply no longer fed.
class TZQtlog_Memo : public TZQtlog {
public:
    TZQtlog_Memo();
    ~TZQtlog_Memo() override;

    void Reopen() override;
    bool ClearLog() override;

    QPointer<QPlainTextEdit> MemoView;
    QPointer<QPlainTextEdit> RichEditView;

protected:
    void OnBeginFill() override;
    void OnLine(const std::string& line) override;
    void OnEndFill() override;
    void OnClearView() override;
    void OnDetachView() override;

private:
    // Lines read from the file while the view is being filled: they reach the
    // views in one call at the end of the fill, not one by one.
    bool m_filling = false;
    QStringList m_fillLines;

    template <typename F> void forEachView(F f)
    {
        for (QPlainTextEdit* view : {MemoView.data(), RichEditView.data()})
            if (view)
                f(view);
    }
};
