#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A path field with a browse button. The path is kept as typed (tokens and
// relative names are resolved by whoever uses it).
class ZqPathEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString path READ Path WRITE SetPath NOTIFY PathChanged)
public:
    enum class Mode { Folder, File };
    explicit ZqPathEdit(Mode mode = Mode::Folder, QWidget* parent = nullptr);

    QString Path() const;
    void SetPath(const QString& path);
    // Where the browse dialog starts when the path is empty or relative.
    void SetBrowseStart(const QString& folder) { m_browseStart = folder; }
    QLineEdit* LineEdit() const { return m_edit; }
    QToolButton* BrowseButton() const { return m_button; }

Q_SIGNALS:
    void PathChanged(const QString& path);

private:
    void Browse();

    Mode m_mode;
    QLineEdit* m_edit;
    QToolButton* m_button;
    QString m_browseStart;
};
