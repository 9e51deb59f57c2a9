#pragma once
// The front end an operation sees while the window runs it on a worker thread. The progress
// display is kept here and handed to the window as one snapshot per refresh (a queued signal);
// boxes that must return an answer are shown by the window through a blocking queued call, so
// the worker waits for the user as the operation expects.
#include <QObject>
#include <QString>
#include <functional>
#include <mutex>

#include "core/front_end.h"

namespace valto {

struct DisplaySnapshot {
    QString title;
    QString status[3];
    int lower = 0, upper = 0, position = 0;
};

// The box presenter of the window: called on the window's thread.
class BoxPresenter {
  public:
    virtual ~BoxPresenter() = default;
    virtual bool askOkCancel(const QString& caption, const QString& text) = 0;
    virtual void inform(const QString& caption, const QString& text) = 0;
    virtual void showFileOf(const QString& path) = 0;
};

class WindowFrontEnd : public QObject, public FrontEnd {
    Q_OBJECT
  public:
    // receiver lives on the window's thread; presenter is called there.
    WindowFrontEnd(QObject* receiver, BoxPresenter& presenter);

    void setTitle(const std::string& text) override;
    void setStatus(int line, const std::string& text) override;
    void setProgressRange(int lower, int upper) override;
    void setProgressPosition(int value) override;
    void refresh() override;
    bool warnOrCancel(const std::string& caption, const std::string& text) override;
    void notice(const std::string& caption, const std::string& text) override;
    void showFile(const std::string& path) override;
    void progressUpdate(const RunProgress& progress) override;

    DisplaySnapshot snapshot() const;
    // Completes each progress report on the operation's thread before it is sent to the window.
    void setProgressJudge(std::function<RunProgress(const RunProgress&)> judge);

  signals:
    void refreshed(const valto::DisplaySnapshot& display);
    void progressReported(const valto::RunProgress& progress);

  private:
    // Runs f on the receiver's thread and waits for it (directly when already there).
    template <typename F>
    void onWindowThread(F&& f);

    QObject* receiver_;
    BoxPresenter& presenter_;
    mutable std::mutex mutex_;
    DisplaySnapshot display_;
    std::function<RunProgress(const RunProgress&)> judge_;
};

}  // namespace valto

Q_DECLARE_METATYPE(valto::DisplaySnapshot)
Q_DECLARE_METATYPE(valto::RunProgress)
