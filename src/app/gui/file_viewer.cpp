/*
 * Builds a read-only file pane: a heading that names the file shown or says why it could not be
 * read, a search row, and a monospaced, unwrapped text area. showFile loads a whole file into the
 * text area and records its path. findNext searches forward from the text cursor and restarts from
 * the top on a miss, so repeated presses cycle through every match.
 */
#include "app/gui/file_viewer.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace valto {

FileViewer::FileViewer(QWidget* parent) : QWidget(parent) {
    heading_ = new QLabel(tr("No file shown"), this);
    heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(tr("Find in file"));
    auto* next = new QPushButton(tr("Find next"), this);
    view_ = new QPlainTextEdit(this);
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(next);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addLayout(searchRow);
    layout->addWidget(view_, 1);

    // Return in the search field and the button run the same search, so each press moves on to the
    // following match.
    connect(search_, &QLineEdit::returnPressed, this, &FileViewer::findNext);
    connect(next, &QPushButton::clicked, this, &FileViewer::findNext);
}

bool FileViewer::showFile(const QString& path) {
    path_ = path;
    QFile file(path);
    // On failure the old text is cleared, so the reason in the heading never sits above another
    // file's contents; path_ still takes the unreadable path.
    if (!file.open(QIODevice::ReadOnly)) {
        heading_->setText(tr("%1 cannot be read: %2").arg(path, file.errorString()));
        view_->clear();
        return false;
    }
    // Result files are plain ASCII; latin-1 shows any other byte as itself instead of failing.
    view_->setPlainText(QString::fromLatin1(file.readAll()));
    heading_->setText(path);
    return true;
}

QString FileViewer::text() const {
    return view_->toPlainText();
}

void FileViewer::setSearchText(const QString& text) {
    search_->setText(text);
}

bool FileViewer::findNext() {
    const QString wanted = search_->text();
    // An empty search is refused rather than matching everywhere.
    if (wanted.isEmpty()) return false;
    // find searches forward from the current cursor with default flags, so letter case is ignored,
    // and it selects the match it finds.
    if (view_->find(wanted)) return true;
    // With nothing after the cursor, the cursor goes to the start and one more search runs; it
    // either finds an earlier match or confirms there is none.
    QTextCursor start = view_->textCursor();
    start.movePosition(QTextCursor::Start);
    view_->setTextCursor(start);
    return view_->find(wanted);
}

}  // namespace valto
