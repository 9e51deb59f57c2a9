#pragma once
// A read-only, monospaced view of a text file with a search field: where the window shows a
// file when no text editor is configured (or the configured one cannot be found).
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace valto {

class FileViewer : public QWidget {
    Q_OBJECT
  public:
    explicit FileViewer(QWidget* parent = nullptr);

    // Shows the file; false (and the reason in the heading) when it cannot be read.
    bool showFile(const QString& path);
    QString shownPath() const { return path_; }
    QString text() const;
    // Finds the next occurrence of the search text (case-insensitive, wrapping to the start);
    // false when there is none.
    bool findNext();
    void setSearchText(const QString& text);

  private:
    QLabel* heading_;
    QLineEdit* search_;
    QPlainTextEdit* view_;
    QString path_;
};

}  // namespace valto
