/*
 * Builds VALTO's main window and runs its operations one at a time on an OperationThread. The left
 * panel holds the header, the tool buttons and the file buttons; the right side holds tabs for the
 * convergence chart, the head map and the file viewer. A run reports back through the front end's
 * signals, queued to this thread: display snapshots update the title, status lines and progress
 * bar, and progress reports feed the chart. Every message box goes through showBox, which records
 * it and can answer without showing it. Operation buttons are disabled during a run, and Stop is
 * enabled only then.
 */
#include "app/gui/main_window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <csignal>

#include "app/gui/chart_export.h"
#include "app/gui/config_dialog.h"
#include "app/gui/convergence_chart.h"
#include "app/gui/file_viewer.h"
#include "app/gui/head_map.h"
#include "app/gui/operation_thread.h"
#include "core/messages.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "engine/operations.h"

namespace valto {

namespace {

// Shown whenever a file or tool needs the data folder and none has been set.
constexpr const char* kNoDataFolder =
    "You must first specify the data folder location by clicking on the Data Files Location "
    "button!";

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QMessageBox::Icon boxIcon(Icon icon) {
    // Error, and any value not listed, becomes a critical box.
    switch (icon) {
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Error:
            break;
    }
    return QMessageBox::Critical;
}

// The file a caption names: the caption without its note in brackets.
QString fileOfCaption(const QString& caption) {
    // Used for file buttons whose caption is a file name plus a note: "STIR.DAT (optional)" and
    // "GA.DAT    (OP2)" give "STIR.DAT" and "GA.DAT". A caption without a bracket is only trimmed.
    QString name = caption;
    const int bracket = name.indexOf('(');
    if (bracket >= 0) name.truncate(bracket);
    return name.trimmed();
}

}  // namespace

MainWindow::MainWindow(const QString& programFolder, QWidget* parent)
    : QMainWindow(parent),
      frontEnd_(std::make_unique<WindowFrontEnd>(this, *this)),
      session_(*frontEnd_) {
    session_.folders.program = programFolder.toStdString();
    // Queued, so applyDisplay and showRunProgress run on the window's thread, where widgets may be
    // touched, even when the front end emits from a run's thread.
    connect(frontEnd_.get(), &WindowFrontEnd::refreshed, this, &MainWindow::applyDisplay,
            Qt::QueuedConnection);
    connect(frontEnd_.get(), &WindowFrontEnd::progressReported, this, &MainWindow::showRunProgress,
            Qt::QueuedConnection);
    // Campaign reports get their feasibility and objective on the run's thread (see
    // CampaignFeed); campaign_ is reset before each operation starts.
    frontEnd_->setProgressJudge(
        [this](const RunProgress& p) { return campaign_.judged(p, session_); });

    setWindowTitle(QStringLiteral("VALTO"));
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About VALTO..."), this, &MainWindow::showAbout);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(buildHeader());
    leftLayout->addWidget(buildOperations());
    leftLayout->addWidget(buildFiles(), 1);

    tabs_ = new QTabWidget(this);
    chart_ = new ConvergenceChart(this);
    headMap_ = new HeadMap(this);
    viewer_ = new FileViewer(this);
    // Each chart page gets a save button that exports the given widget. An optional extra action
    // button is registered as an operation button, so it is off during runs.
    auto withExport = [this](QWidget* view, QWidget* exported, const QString& name,
                             std::function<void()> extra, const QString& extraCaption) {
        auto* page = new QWidget(this);
        auto* layout = new QVBoxLayout(page);
        auto* row = new QHBoxLayout;
        if (extra) {
            auto* b = new QPushButton(extraCaption, page);
            connect(b, &QPushButton::clicked, this, extra);
            operationButtons_.push_back(b);
            row->addWidget(b);
        }
        auto* save = new QPushButton(tr("Save as PNG or SVG..."), page);
        connect(save, &QPushButton::clicked, this,
                [this, exported, name] { exportView(exported, name); });
        row->addWidget(save);
        row->addStretch(1);
        layout->addLayout(row);
        layout->addWidget(view, 1);
        return page;
    };
    // The chart exports itself; the head map exports only its canvas, without the selection boxes.
    tabs_->addTab(withExport(chart_, chart_, QStringLiteral("convergence"), {}, {}),
                  tr("Convergence"));
    tabs_->addTab(withExport(
                      headMap_, headMap_->canvas(), QStringLiteral("head-map"),
                      [this] { loadHeadMap(); }, tr("Load the best strategy's heads")),
                  tr("Head map"));
    tabs_->addTab(viewer_, tr("File"));

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->addWidget(left, 0);
    layout->addWidget(tabs_, 1);
    setCentralWidget(central);
    QPalette p = left->palette();
    p.setColor(QPalette::Window, QColor(126, 197, 218));
    left->setAutoFillBackground(true);
    left->setPalette(p);
    // The window starts idle, with operation buttons enabled and Stop disabled.
    setRunning(false);
    resize(1280, 860);
}

MainWindow::~MainWindow() {
    // thread_ is non-null only while an operation runs.
    if (thread_) {
        // Closing the window ends the run at the next simulation boundary, as a Stop does.
        requestStop(SIGTERM);
        // wait blocks until the run has returned, so the session and widgets it uses are not
        // destroyed under it.
        thread_->wait();
    }
}

QWidget* MainWindow::buildHeader() {
    auto* box = new QWidget(this);
    auto* layout = new QGridLayout(box);
    auto* title = new QLabel(tr("SIMULATION OPTIMIZATION MODELING SYSTEM"), box);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    title->setFont(big);
    layout->addWidget(title, 0, 0, 1, 4);
    layout->addWidget(new QLabel(tr("VALTO(QERN3) vs.2.2c"), box), 1, 0, 1, 2);
    layout->addWidget(new QLabel(tr("Using Heuristic Optimization and Intelligence Models"), box),
                      1, 2, 1, 2);
    layout->addWidget(new QLabel(tr("Optimization software for managing:   (a) Groundwater flow   "
                                    "(b) Solute transport   (c) Conjunctive use"),
                                 box),
                      2, 0, 1, 4);
    layout->addWidget(new QLabel(tr("BEGIN HERE"), box), 3, 0);
    layout->addWidget(new QLabel(tr("SELECT >>"), box), 3, 1);
    // The data folder and configuration buttons are operation buttons, so they cannot change the
    // session during a run.
    QPushButton* data = addButton(
        box, tr("Data Files Location"), [this] { chooseDataFolder(); }, true);
    layout->addWidget(data, 3, 2);
    layout->addWidget(addButton(
                          box, tr("Configuration"), [this] { openConfiguration(); }, true),
                      3, 3);
    dataFolder_ = new QLabel(box);
    dataFolder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dataFolder_->setWordWrap(true);
    layout->addWidget(dataFolder_, 4, 0, 1, 4);
    for (int i = 0; i < 3; ++i) {
        status_[i] = new QLabel(box);
        // Each status line gets an object name, status1 to status3, so it can be found by name.
        status_[i]->setObjectName(QStringLiteral("status%1").arg(i + 1));
        layout->addWidget(status_[i], 5 + i, 0, 1, 4);
    }
    progress_ = new QProgressBar(box);
    // A range of 0 to 1 at value 0 shows an empty bar until a run sets its own range.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    layout->addWidget(progress_, 8, 0, 1, 3);
    stop_ = new QPushButton(tr("Stop"), box);
    stop_->setToolTip(
        tr("Stop the run after the simulation in progress; everything recorded "
           "so far stays."));
    // Stop is enabled only during a run; see setRunning.
    connect(stop_, &QPushButton::clicked, this, &MainWindow::requestStopOfRun);
    layout->addWidget(stop_, 8, 3);
    layout->addWidget(new QLabel(tr("OR ONE FROM BELOW:"), box), 9, 0, 1, 4);
    return box;
}

QPushButton* MainWindow::addButton(QWidget* parent, const QString& caption,
                                   std::function<void()> action, bool operation) {
    auto* b = new QPushButton(caption, parent);
    // The window is the connection's context, so the action is disconnected when the window is
    // destroyed.
    connect(b, &QPushButton::clicked, this, std::move(action));
    // Operation buttons are enabled and disabled together by setRunning.
    if (operation) operationButtons_.push_back(b);
    return b;
}

QWidget* MainWindow::buildOperations() {
    auto* group = new QGroupBox(tr("VALTO tools"), this);
    auto* grid = new QGridLayout(group);
    const std::vector<std::pair<QString, Operation>> operations = {
        {QStringLiteral("OP0 OR OP1"), runOp0Op1},
        {QStringLiteral("OP2 OR OP3"), runOp2Op3},
        {QStringLiteral("OP4"), runOp4},
        {QStringLiteral("OP0 Robustness eval."),
         [](Session& s) { runStochastic(s, StochasticEntry::Op0Robustness); }},
        {QStringLiteral("OP2 Stochastic opt."),
         [](Session& s) { runStochastic(s, StochasticEntry::Op2Stochastic); }},
        {QStringLiteral("OP4 Stochastic opt."),
         [](Session& s) { runStochastic(s, StochasticEntry::Op4Stochastic); }},
        {QStringLiteral("Automated OPs"), runAutomated},
        {QStringLiteral(" STIR FILE CREATION   (OP0-OP1)"), runStirCreation},
        {QStringLiteral("Analysis"), runAnalysis},
    };
    // The nine tools are laid out three per row in rows 0 to 2. Row 3 holds three buttons that
    // start no operation and so stay enabled during runs.
    int n = 0;
    for (const auto& [caption, operation] : operations) {
        // The entry points make the data folder check themselves (with their own message).
        QPushButton* b = addButton(
            group, caption,
            [this, caption = caption, operation = operation] {
                // takeLock is true, so the chart and campaign are reset and the chart tab is shown
                // before the run starts.
                startOperation(caption, operation, true);
            },
            true);
        grid->addWidget(b, n / 3, n % 3);
        ++n;
    }
    grid->addWidget(addButton(
                        group, tr("QERN-In"), [this] { openSpreadsheet(); }, false),
                    3, 0);
    grid->addWidget(addButton(
                        group, tr("Model Viewer"), [this] { openModelViewer(); }, false),
                    3, 1);
    // MSG.$$$ needs no message-600 check, but showFileFrom still refuses to open it without a data
    // folder.
    grid->addWidget(addButton(
                        group, QStringLiteral("  MSG.$$$ (OP2-OP4)"),
                        [this] { showFileFrom(Folder::Work, "Msg.$$$", Check::None); }, false),
                    3, 2);
    return group;
}

QWidget* MainWindow::buildFiles() {
    struct FileButton {
        const char* caption;
        Folder folder;
        Check check;
        // An explicit name is used as given, in place of the name taken from the caption.
        const char* file = nullptr;  // when the caption does not name it
    };
    const std::vector<std::pair<const char*, std::vector<FileButton>>> groups = {
        {"OP0 or OP1 input",
         {{"STIMULI.DAT", Folder::Data, Check::Code600},
          {"CONSTRAINTS.DAT", Folder::Data, Check::Code600},
          {"RHS.DAT", Folder::Data, Check::Code600},
          {"OBJECTIVES.DAT", Folder::Data, Check::Code600},
          {"MASTER.DAT", Folder::Data, Check::Code600},
          {"CONFIG.DAT", Folder::Data, Check::Code600},
          {"STIR.DAT (optional)", Folder::Data, Check::Box}}},
        {"Stochastic model",
         {{"SMI.DAT (optional)", Folder::Data, Check::Code600},
          {"SMI.DAT", Folder::Data, Check::Box},
          {"ANALYSIS.DAT", Folder::Data, Check::Box},
          {"ROBUSTNESS.OUT (robustness eval.)", Folder::Work, Check::Box, "ROBUSTESS.OUT"}}},
        {"OP2 / OP3 input (Heuristic Optimization)",
         {{"GA.DAT    (OP2)", Folder::Data, Check::Box},
          {"SA.DAT    (OP3)", Folder::Data, Check::Box},
          {"   STIR.DAT     (OP2: optional)", Folder::Data, Check::Box},
          {" TS.DAT (optional)", Folder::Data, Check::Box},
          {"GA.DAT (for OP2)", Folder::Data, Check::Box}}},
        {"OP4 input (ANN-GA Optimization)",
         {{"ANN.DAT", Folder::Data, Check::Box},
          {"ANN_link.DAT", Folder::Data, Check::Box},
          {"GA.DAT", Folder::Data, Check::Box},
          {"STIR.DAT", Folder::Data, Check::Box},
          {"TS.DAT (optional)", Folder::Data, Check::Box}}},
        {"OP0 and OP1 output",
         {{"STIR.OUT", Folder::Work, Check::Box},
          {"   STIR_OBJ.OUT           (optional)", Folder::Work, Check::Box},
          {"   SIM.OUT      (optional)", Folder::Work, Check::Box}}},
        {"OP2 / OP3 / Stoch. opt. output",
         {{"HO.OUT", Folder::Work, Check::Box},
          {"STIR_OBJ.OUT", Folder::Work, Check::Box},
          {"ANALYSIS.OUT", Folder::Work, Check::Box}}},
        {"OP4 output", {{"OPT.OUT", Folder::Work, Check::Box}}},
    };
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    int g = 0;
    for (const auto& [title, buttons] : groups) {
        auto* group = new QGroupBox(tr(title), box);
        auto* layout = new QGridLayout(group);
        int n = 0;
        // The first four groups are input groups and get a StdIn button first, so their file
        // buttons start at slot 1.
        if (g < 4) {
            // Each input group opens the standard input files too.
            layout->addWidget(addButton(
                                  group, tr("StdIn"), [this] { openStandardInputs(); }, false),
                              0, 0);
            ++n;
        }
        for (const FileButton& f : buttons) {
            const QString caption = QString::fromUtf8(f.caption);
            // The file comes from the explicit name when one is given, and otherwise from the
            // caption through fileOfCaption.
            const QString file = f.file ? QString::fromUtf8(f.file) : fileOfCaption(caption);
            const Folder folder = f.folder;
            const Check check = f.check;
            layout->addWidget(
                addButton(
                    group, caption,
                    [this, folder, file, check] { showFileFrom(folder, file, check); }, false),
                n / 2, n % 2);
            ++n;
        }
        grid->addWidget(group, g / 2, g % 2);
        ++g;
    }
    return box;
}

QPushButton* MainWindow::button(const QString& caption) const {
    // Returns the first push button anywhere under the window whose text equals the caption
    // exactly, or nullptr.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

QString MainWindow::dataFolderLabel() const {
    return dataFolder_->text();
}

QString MainWindow::statusLine(int line) const {
    // Lines are numbered 1 to 3; any other number gives an empty string.
    return line >= 1 && line <= 3 ? status_[line - 1]->text() : QString();
}

void MainWindow::answerBoxesWith(bool ok) {
    // Once set, every later box is recorded but not shown, and it is answered as chosen here;
    // nothing in this window turns this off again.
    quietBoxes_ = true;
    quietAnswer_ = ok;
}

QMessageBox::StandardButton MainWindow::showBox(const QString& caption, const QString& text,
                                                QMessageBox::Icon icon, bool okCancel) {
    // Every box is recorded and echoed in the status bar, whether it is shown or answered quietly.
    boxes_.push_back({caption, text, icon});
    statusBar()->showMessage(caption + QLatin1Char(' ') + text);
    // Quiet answers: a plain box always gets Ok, and an OK/Cancel box gets Ok or Cancel as
    // answerBoxesWith chose.
    if (quietBoxes_) return quietAnswer_ || !okCancel ? QMessageBox::Ok : QMessageBox::Cancel;
    QMessageBox box(icon, caption, text,
                    okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
    // exec blocks in its own event loop until the user answers.
    return QMessageBox::StandardButton(box.exec());
}

bool MainWindow::askOkCancel(const QString& caption, const QString& text) {
    // Only an explicit OK counts as yes; Cancel or any other answer is a no.
    return showBox(caption, text, QMessageBox::Warning, true) == QMessageBox::Ok;
}

void MainWindow::inform(const QString& caption, const QString& text) {
    // Captions starting with the warning caption get a warning icon; all others get an information
    // icon.
    const QMessageBox::Icon icon = caption.startsWith(QLatin1String(kWarningCaption))
                                       ? QMessageBox::Warning
                                       : QMessageBox::Information;
    showBox(caption, text, icon, false);
}

bool MainWindow::dataFolderChecked(Check check) {
    // When no check is wanted, or a data folder is already set, there is nothing to report.
    if (check == Check::None || session_.folders.dataSet) return true;
    QString text = QString::fromUtf8(kNoDataFolder);
    if (check == Check::Code600) {
        // The text of message 600 comes from the message file, as in every other place.
        try {
            // When report raises a Stop for message 600, that Stop's caption, text and icon fill
            // the box.
            report(session_, 600, 0, 0, "");
        } catch (const Stop& stop) {
            showBox(q(stop.caption), q(stop.text), boxIcon(stop.icon), false);
            return false;
        }
    }
    // Reached for Check::Box, and for Code600 when report raised no Stop; the fixed text is shown
    // instead.
    showBox(QString::fromUtf8(kErrorCaption), text, QMessageBox::Critical, false);
    return false;
}

bool MainWindow::setDataFolder(const QString& folder) {
    try {
        // A Stop from setting the folder or creating the log leaves the label and the head map
        // unchanged.
        valto::setDataFolder(session_, folder.toStdString());
        // The run log is created here, so that "MSG.$$$" can be shown before the first run.
        session_.log.open(session_.folders.work);
        session_.log.close();
    } catch (const Stop& stop) {
        showBox(q(stop.caption), q(stop.text), boxIcon(stop.icon), false);
        return false;
    }
    dataFolder_->setText(tr("Data Files Location: %1").arg(q(session_.folders.data)));
    // Heads loaded for an earlier folder no longer apply, so the map is cleared.
    headMap_->clearHeads(tr("No heads loaded."));
    return true;
}

void MainWindow::chooseDataFolder() {
    // The dialog opens at the current data folder when one is set.
    const QString start = session_.folders.dataSet ? q(session_.folders.data) : QString();
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Data Files Location"), start);
    // An empty result means the dialog was cancelled.
    if (!chosen.isEmpty()) setDataFolder(chosen);
}

void MainWindow::openConfiguration() {
    if (!dataFolderChecked(Check::Box)) return;
    ConfigDialog dialog(session_.config, this);
    if (dialog.exec() == QDialog::Accepted) {
        // Accepted settings stay in the session even when saving VALTO.cfg fails.
        session_.config = dialog.record();
        if (!saveConfig(session_.folders.program, session_.config))
            showBox(QString::fromUtf8(kWarningCaption),
                    tr("VALTO.cfg could not be saved in %1; the settings hold until VALTO ends.")
                        .arg(q(session_.folders.program)),
                    QMessageBox::Warning, false);
    }
    // Runs after the dialog whether it was accepted or not, using the configuration now held by
    // the session.
    swapExecutables(session_.folders.program, session_.config);
}

void MainWindow::openStandardInputs() {
    if (!dataFolderChecked(Check::Box)) return;
    QDialog dialog(this);
    dialog.setWindowTitle(tr("VALTO Standard Input Files"));
    auto* layout = new QVBoxLayout(&dialog);
    // The captions name the standard files; the names actually opened are the ones in the second
    // column, letter case included.
    const std::pair<const char*, const char*> files[] = {{"MASTER.DAT", "master.DAT"},
                                                         {"STIMULI.DAT", "stimuli.DAT"},
                                                         {"RHS.DAT", "rhs.DAT"},
                                                         {"CONSTRAINTS.DAT", "CONSTRAINTS.DAT"},
                                                         {"OBJECTIVES.DAT", "objectives.DAT"}};
    for (const auto& [caption, file] : files) {
        auto* b = new QPushButton(QString::fromUtf8(caption), &dialog);
        const QString name = QString::fromUtf8(file);
        connect(b, &QPushButton::clicked, this,
                [this, name] { showFileFrom(Folder::Data, name, Check::None); });
        layout->addWidget(b);
    }
    layout->addWidget(
        new QLabel(tr("(rhd.dat and objectives.dat are optional for OP0 and OP1)"), &dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // OK and Cancel both just close the dialog; the file buttons act while it is open.
    dialog.exec();
}

void MainWindow::showFileFrom(Folder folder, const QString& name, Check check) {
    if (!dataFolderChecked(check)) return;
    // This check is needed even for Check::None, because the file's path is built from the data or
    // work folder.
    if (!session_.folders.dataSet) {
        showBox(QString::fromUtf8(kErrorCaption), QString::fromUtf8(kNoDataFolder),
                QMessageBox::Critical, false);
        return;
    }
    const std::string& base =
        folder == Folder::Data ? session_.folders.data : session_.folders.work;
    // Folder::Work picks the session's work folder; any other value picks the data folder.
    showFileOf(q(joinPath(base, name.toStdString())));
}

void MainWindow::showFileOf(const QString& path) {
    // The configured editor when it can be found; otherwise the viewer of the window (the
    // built-in default "NotePad" is not a program here).
    QStringList command = QProcess::splitCommand(q(session_.config.editorCommand));
    // An empty editor command skips straight to the viewer.
    if (!command.isEmpty()) {
        const QString program = command.takeFirst();
        const QString found = QStandardPaths::findExecutable(program);
        // The editor gets its configured arguments followed by the file's path. A program that is
        // not on the search path, or that fails to start, falls back to the viewer.
        if (!found.isEmpty() && QProcess::startDetached(found, command << path)) return;
    }
    // Existence is checked only before using the viewer; an external editor is handed the path as
    // is.
    if (!QFileInfo::exists(path)) {
        showBox(QString::fromUtf8(kNoticeCaption),
                tr("%1 does not exist (yet).").arg(QDir::toNativeSeparators(path)),
                QMessageBox::Information, false);
        return;
    }
    // A read failure shows in the viewer's heading, and the tab is switched to either way.
    viewer_->showFile(path);
    tabs_->setCurrentWidget(viewer_);
}

void MainWindow::openSpreadsheet() {
    if (!dataFolderChecked(Check::Box)) return;
    const std::string sheet = "VALTODataInput.xls";
    // On first use in a data folder, the template from the program folder is copied in under the
    // working name.
    if (!fileExists(session_.folders.data, sheet)) {
        try {
            copyFile(session_.folders.program, "VALTODataInputTool.xls", session_.folders.data,
                     sheet);
        } catch (const Stop& stop) {
            showBox(q(stop.caption), q(stop.text), boxIcon(stop.icon), false);
            return;
        }
    }
    // The file is checked again after the copy; if it is still missing, the notice names the
    // program folder.
    if (!fileExists(session_.folders.data, sheet)) {
        showBox(QString::fromUtf8(kNoticeCaption),
                tr("No input spreadsheet is installed: VALTODataInputTool.xls is not in the "
                   "program folder %1.")
                    .arg(q(session_.folders.program)),
                QMessageBox::Information, false);
        return;
    }
    const QString path = q(joinPath(session_.folders.data, sheet));
    // The desktop's handler for the file type opens it; false from openUrl means none could.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        showBox(QString::fromUtf8(kNoticeCaption),
                tr("No program on this desktop opens %1.").arg(path), QMessageBox::Information,
                false);
}

void MainWindow::openModelViewer() {
    // The head map sits on a page built by withExport, so its parent is the tab's page.
    tabs_->setCurrentWidget(headMap_->parentWidget());
    // During a run only the tab switches, because startOperation starts nothing while a thread
    // exists.
    if (!running()) loadHeadMap();
}

void MainWindow::loadHeadMap() {
    if (!dataFolderChecked(Check::Box)) return;
    struct Loaded {
        HeadMapProblem problem;
        MapHeads heads;
    };
    // Shared between the run's lambda, which fills it, and the afterwards step, which moves it
    // into the head map; the shared pointer keeps it alive across both.
    auto loaded = std::make_shared<Loaded>();
    const RunServices& base = session_;
    // takeLock is false, so the chart, the campaign and the progress bar keep what the last run
    // left.
    startOperation(
        tr("Head map"),
        [loaded, &base](Session&) {
            // The scratch folder is removed when the lambda returns, after the problem files have
            // been read.
            QTemporaryDir scratch;
            if (!scratch.isValid())
                stopWith("No scratch folder can be made for reading the problem files.", 1);
            loaded->problem = readHeadMapProblem(base, scratch.path().toStdString());
            loaded->heads = mapHeads(loaded->problem, base.folders);
        },
        false,
        [this, loaded] {
            // Runs on the window's thread and only when the read completed; a failed read leaves
            // the map unchanged and shows the failure in a box.
            headMap_->setContent(std::move(loaded->problem), std::move(loaded->heads));
        });
}

void MainWindow::startOperation(const QString& caption, Operation operation, bool takeLock,
                                std::function<void()> afterwards) {
    // Only one operation runs at a time; a start while a thread exists is ignored without a
    // message.
    if (thread_) return;
    if (takeLock) {
        chart_->clear();
        campaign_.reset();
        tabs_->setCurrentWidget(chart_->parentWidget());
        progress_->setValue(progress_->minimum());
    }
    // The bar follows display snapshots until a progress report gives a simulation total.
    barFollowsRun_ = false;
    statusBar()->showMessage(caption);
    // afterwards runs only if the operation completes; see operationFinished.
    afterRun_ = std::move(afterwards);
    thread_ = new OperationThread(session_, std::move(operation), takeLock, this);
    // Queued, so operationFinished runs on the window's thread after ended is emitted.
    connect(thread_, &OperationThread::ended, this, &MainWindow::operationFinished,
            Qt::QueuedConnection);
    setRunning(true);
    thread_->start();
}

void MainWindow::operationFinished(const RunEnd& end) {
    // The thread has emitted ended but may still be returning, so wait ensures it has finished
    // before it is scheduled for deletion.
    thread_->wait();
    thread_->deleteLater();
    // From here on, startOperation accepts the next operation.
    thread_ = nullptr;
    // What the display showed last, then the idle title.
    applyDisplay(frontEnd_->snapshot());
    setWindowTitle(QStringLiteral("VALTO"));
    setRunning(false);
    if (end.completed) {
        // A run may end before its total (a frozen annealing, an estimated OP4 total): done is
        // done. A stopped or failed run keeps the share it reached.
        progress_->setValue(progress_->maximum());
        statusBar()->showMessage(tr("Completed."));
        // afterRun_ is cleared below in both branches, so a stopped or failed operation never runs
        // it and it never runs twice.
        if (afterRun_) afterRun_();
    } else {
        showBox(end.caption, end.text, boxIcon(end.icon), false);
    }
    afterRun_ = {};
    emit operationEnded(end.completed);
}

void MainWindow::applyDisplay(const DisplaySnapshot& display) {
    // An empty title keeps the current one.
    if (!display.title.isEmpty()) setWindowTitle(display.title);
    for (int i = 0; i < 3; ++i) status_[i]->setText(display.status[i]);
    // Snapshot ranges drive the bar only until a progress report takes over, and an empty range is
    // ignored. Lower 0 and upper 0 leave the bar alone; lower 0, upper 10 and position 12 show 10.
    if (!barFollowsRun_ && display.upper > display.lower) {
        progress_->setRange(display.lower, display.upper);
        progress_->setValue(std::clamp(display.position, display.lower, display.upper));
    }
}

void MainWindow::setRunning(bool running) {
    // Operation buttons and Stop are always in opposite states.
    for (QPushButton* b : operationButtons_) b->setEnabled(!running);
    stop_->setEnabled(running);
}

void MainWindow::requestStopOfRun() {
    if (!thread_) return;
    // This is the same signal-based stop as closing the window. The run carries on to the end of
    // its simulation, and operationFinished then resets the buttons; disabling Stop prevents
    // repeated requests.
    requestStop(SIGTERM);
    stop_->setEnabled(false);
    statusBar()->showMessage(tr("Stopping after the simulation in progress..."));
}

void MainWindow::showRunProgress(const RunProgress& progress) {
    chart_->addProgress(progress);
    // Every report reaches the chart, but the bar takes over only when a total is known: a total
    // of 200 with 250 done shows 200 of 200.
    if (progress.simulationsTotal > 0) {
        barFollowsRun_ = true;
        progress_->setRange(0, progress.simulationsTotal);
        progress_->setValue(std::clamp(progress.simulationsDone, 0, progress.simulationsTotal));
    }
}

void MainWindow::exportView(QWidget* view, const QString& suggestedName) {
    // SVG is offered only when the export supports it.
    const QString filter = svgExportAvailable() ? tr("PNG picture (*.png);;SVG drawing (*.svg)")
                                                : tr("PNG picture (*.png)");
    // When a data folder is set, the save dialog starts in the work folder, with the suggested
    // name plus .png.
    const QString start = session_.folders.dataSet ? q(session_.folders.work) : QString();
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save picture"), start + QLatin1Char('/') + suggestedName + ".png", filter);
    if (path.isEmpty()) return;
    const QString error = exportPicture(view, path);
    // exportPicture returns an empty string on success and the reason for failure otherwise.
    if (!error.isEmpty())
        showBox(QString::fromUtf8(kErrorCaption), error, QMessageBox::Critical, false);
}

void MainWindow::showAbout() {
    QMessageBox::about(this, tr("About VALTO"),
                       tr("VALTO (QERN3) version 2.2c\n\nSimulation-optimization for groundwater "
                          "management. VALTO uses the simulation models MODFLOW96 and MT3DMS."));
}

}  // namespace valto
