/*
 * Joins a line edit and a browse button into one path field. The line edit's text is the only copy
 * of the path, so typing, SetPath and the dialog all report through its textChanged signal.
 */
#include "app/settings/ZqPathEdit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

ZqPathEdit::ZqPathEdit(Mode mode, QWidget* parent)
    : QWidget(parent), m_mode(mode), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_button->setText(QStringLiteral("..."));
    // Focus given to the whole widget lands in the text field.
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &ZqPathEdit::PathChanged);
    connect(m_button, &QToolButton::clicked, this, &ZqPathEdit::Browse);
}

QString ZqPathEdit::Path() const
{
    return m_edit->text();
}

void ZqPathEdit::SetPath(const QString& path)
{
    m_edit->setText(path);
}

void ZqPathEdit::Browse()
{
    const QString current = Path();
    QString start = QFileInfo(current).isAbsolute() ? current : m_browseStart;
    // A path that is not a folder is cut to its parent, so "/a/b.txt" starts the dialog in "/a".
    if (m_mode == Mode::File && !start.isEmpty() && !QFileInfo(start).isDir())
        start = QFileInfo(start).absolutePath();
    const QString chosen = m_mode == Mode::Folder ? QFileDialog::getExistingDirectory(this, QString(), start)
                                                  : QFileDialog::getOpenFileName(this, QString(), start);
    // A cancelled dialog returns an empty string, which keeps the current path.
    if (!chosen.isEmpty())
        SetPath(QDir::cleanPath(chosen));
}
