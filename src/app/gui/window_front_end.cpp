/*
 * Connects an operation running on a worker thread to the window. The setters store the title,
 * three status lines and progress bounds under a mutex. refresh emits a locked copy of them, so
 * the window reads only whole snapshots and never the live fields. Progress reports pass through
 * an optional judge before they are emitted. warnOrCancel and notice run the presenter on the
 * receiver's thread and wait for it, while showFile only queues its call and returns at once.
 */
#include "app/gui/window_front_end.h"

#include <QMetaObject>
#include <QThread>

namespace valto {

WindowFrontEnd::WindowFrontEnd(QObject* receiver, BoxPresenter& presenter)
    : receiver_(receiver), presenter_(presenter) {
    // Registering both types lets them travel as arguments of signals over queued, cross-thread
    // connections.
    qRegisterMetaType<DisplaySnapshot>();
    qRegisterMetaType<RunProgress>();
}

void WindowFrontEnd::setTitle(const std::string& text) {
    std::lock_guard lock(mutex_);
    display_.title = QString::fromStdString(text);
}

void WindowFrontEnd::setStatus(int line, const std::string& text) {
    if (line < 1 || line > 3) return;
    std::lock_guard lock(mutex_);
    display_.status[line - 1] = QString::fromStdString(text);
}

void WindowFrontEnd::setProgressRange(int lower, int upper) {
    std::lock_guard lock(mutex_);
    display_.lower = lower;
    display_.upper = upper;
}

void WindowFrontEnd::setProgressPosition(int value) {
    std::lock_guard lock(mutex_);
    display_.position = value;
}

DisplaySnapshot WindowFrontEnd::snapshot() const {
    std::lock_guard lock(mutex_);
    // The copy is made while the lock is held, so a snapshot never mixes values from before and
    // after a setter call.
    return display_;
}

void WindowFrontEnd::setProgressJudge(std::function<RunProgress(const RunProgress&)> judge) {
    judge_ = std::move(judge);
}

void WindowFrontEnd::progressUpdate(const RunProgress& progress) {
    // Without a judge the report is emitted unchanged.
    emit progressReported(judge_ ? judge_(progress) : progress);
}

void WindowFrontEnd::refresh() {
    emit refreshed(snapshot());
}

template <typename F>
void WindowFrontEnd::onWindowThread(F&& f) {
    // When the caller is already on the window thread, a blocking queued call would wait for
    // itself forever, so f runs directly.
    if (QThread::currentThread() == receiver_->thread())
        f();
    else
        QMetaObject::invokeMethod(receiver_, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

bool WindowFrontEnd::warnOrCancel(const std::string& caption, const std::string& text) {
    bool ok = false;
    // Capturing by reference works here because onWindowThread does not return until the lambda
    // has run.
    onWindowThread([&] {
        ok = presenter_.askOkCancel(QString::fromStdString(caption), QString::fromStdString(text));
    });
    return ok;
}

void WindowFrontEnd::notice(const std::string& caption, const std::string& text) {
    onWindowThread(
        [&] { presenter_.inform(QString::fromStdString(caption), QString::fromStdString(text)); });
}

void WindowFrontEnd::showFile(const std::string& path) {
    // The operation need not wait while the user reads.
    const QString file = QString::fromStdString(path);
    // The queued call may run after this function has returned, so the lambda captures a pointer
    // and a copy of the path rather than references to locals.
    BoxPresenter* presenter = &presenter_;
    QMetaObject::invokeMethod(
        receiver_, [presenter, file] { presenter->showFileOf(file); }, Qt::QueuedConnection);
}

}  // namespace valto
