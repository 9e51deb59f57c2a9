#pragma once
// Runs one operation of the engine on a thread of its own, so that the window stays responsive
// and its Stop button can ask the engine to stop at the next simulation boundary.
#include <QString>
#include <QThread>
#include <functional>

#include "core/stop.h"

namespace valto {

struct Session;

// How an operation ended.
struct RunEnd {
    bool completed = false;  // the operation ran to its end
    QString caption, text;   // the message that ended it otherwise
    Icon icon = Icon::Error;
    int exitCode = 0;
};

class OperationThread : public QThread {
    Q_OBJECT
  public:
    using Operation = std::function<void(Session&)>;
    // takeLock: hold the work folder's lock while the operation runs (every operation does; a
    // job that only reads the data folder does not).
    OperationThread(Session& session, Operation operation, bool takeLock, QObject* parent);

  signals:
    void ended(const valto::RunEnd& end);

  protected:
    void run() override;

  private:
    Session& session_;
    Operation operation_;
    bool takeLock_;
};

}  // namespace valto

Q_DECLARE_METATYPE(valto::RunEnd)
