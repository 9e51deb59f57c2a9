#include "app/gui/operation_thread.h"

#include <optional>

#include "core/folders.h"
#include "core/stop_flag.h"
#include "engine/operations.h"
#include "engine/session.h"

namespace valto {

OperationThread::OperationThread(Session& session, Operation operation, bool takeLock,
                                 QObject* parent)
    : QThread(parent), session_(session), operation_(std::move(operation)), takeLock_(takeLock) {
    qRegisterMetaType<RunEnd>();
}

void OperationThread::run() {
    RunEnd end;
    clearStopRequest();
    try {
        withArrayMessages(session_, [&] {
            // A second run on the same data folder (another window or the CLI) would delete
            // this one's files.
            std::optional<WorkFolderLock> lock;
            if (takeLock_ && session_.folders.dataSet)
                lock.emplace(lockWorkFolder(session_.folders.work));
            operation_(session_);
        });
        end.completed = true;
    } catch (const Stop& stop) {
        end.caption = QString::fromStdString(stop.caption);
        end.text = QString::fromStdString(stop.text);
        end.icon = stop.icon;
        end.exitCode = stop.exitCode;
    } catch (const std::exception& e) {
        // A fault of the program itself: say so instead of ending the window.
        end.caption = QString::fromUtf8(kErrorCaption);
        end.text = QStringLiteral("Internal error: ") + QString::fromUtf8(e.what());
        end.exitCode = 1;
    }
    session_.log.closeQuietly();
    clearStopRequest();
    emit ended(end);
}

}  // namespace valto
