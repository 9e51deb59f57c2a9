#pragma once
// The main window of valto-gui: the data folder, the configuration, every operation, the input
// and result files, the progress display (title, three status lines, progress bar) and the
// charts. Operations run on a worker thread; the window only checks, dispatches and shows.
#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <vector>

#include "app/gui/campaign_feed.h"
#include "app/gui/window_front_end.h"
#include "engine/session.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace valto {

class ConvergenceChart;
class FileViewer;
class HeadMap;
class OperationThread;
struct RunEnd;

// A box the window showed (kept for the status bar's history and for tests).
struct ShownBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

class MainWindow : public QMainWindow, public BoxPresenter {
    Q_OBJECT
  public:
    explicit MainWindow(const QString& programFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The data folder dialog's OK: sets the folder, reloads the configuration, updates the
    // label and creates the run log. False (with a box) when the folder is refused.
    bool setDataFolder(const QString& folder);
    QString dataFolderLabel() const;
    Session& session() { return session_; }
    WindowFrontEnd& frontEnd() { return *frontEnd_; }
    bool running() const { return thread_ != nullptr; }
    QPushButton* button(const QString& caption) const;
    ConvergenceChart* convergenceChart() const { return chart_; }
    HeadMap* headMap() const { return headMap_; }
    FileViewer* fileViewer() const { return viewer_; }
    QString statusLine(int line) const;
    QProgressBar* progressBar() const { return progress_; }

    // Boxes answer at once without being shown (for scripted use and tests): warnings that
    // ask OK/Cancel get the given answer.
    void answerBoxesWith(bool ok);
    const std::vector<ShownBox>& shownBoxes() const { return boxes_; }

    // BoxPresenter, on the window's thread.
    bool askOkCancel(const QString& caption, const QString& text) override;
    void inform(const QString& caption, const QString& text) override;
    void showFileOf(const QString& path) override;

    // Reads the problem and the saved heads of the work folder into the head map (on the
    // worker thread; the map fills when it ends).
    void loadHeadMap();
    // Asks the running operation to stop after the simulation in progress.
    void requestStopOfRun();
    void showAbout();

  signals:
    // The operation started by a click has ended (after its box, when it ended with one).
    void operationEnded(bool completed);

  public slots:
    void showRunProgress(const valto::RunProgress& progress);

  private:
    using Operation = std::function<void(Session&)>;
    enum class Check { None, Box, Code600 };
    enum class Folder { Data, Work };

    QWidget* buildHeader();
    QWidget* buildOperations();
    QWidget* buildFiles();
    QPushButton* addButton(QWidget* parent, const QString& caption, std::function<void()> action,
                           bool operation);
    void chooseDataFolder();
    void openConfiguration();
    void openStandardInputs();
    void openSpreadsheet();
    void openModelViewer();
    void startOperation(const QString& caption, Operation operation, bool takeLock,
                        std::function<void()> afterwards = {});
    void operationFinished(const RunEnd& end);
    void applyDisplay(const DisplaySnapshot& display);
    void setRunning(bool running);
    // The data folder check of an action; false after its message.
    bool dataFolderChecked(Check check);
    void showFileFrom(Folder folder, const QString& name, Check check);
    void exportView(QWidget* view, const QString& suggestedName);
    QMessageBox::StandardButton showBox(const QString& caption, const QString& text,
                                        QMessageBox::Icon icon, bool okCancel);

    std::unique_ptr<WindowFrontEnd> frontEnd_;
    Session session_;
    OperationThread* thread_ = nullptr;
    std::function<void()> afterRun_;
    CampaignFeed campaign_;
    bool quietBoxes_ = false, quietAnswer_ = true;
    std::vector<ShownBox> boxes_;

    QLabel* dataFolder_;
    QLabel* status_[3];
    QProgressBar* progress_;
    // Set once the run reports simulations done and total: from then on the bar shows those, not
    // the engine's per-step range (a generation's children, reset when the operation ends).
    bool barFollowsRun_ = false;
    QPushButton* stop_;
    std::vector<QPushButton*> operationButtons_;
    QTabWidget* tabs_;
    ConvergenceChart* chart_;
    HeadMap* headMap_;
    FileViewer* viewer_;
};

}  // namespace valto
