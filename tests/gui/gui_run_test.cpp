// Whole runs from the window: OP1 of the confined example on the worker thread, a Stop in the
// middle of a longer run, and pictures of the window and the head map kept as test artifacts.
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <set>

#include "app/gui/chart_export.h"
#include "app/gui/convergence_chart.h"
#include "app/gui/head_map.h"
#include "gui/gui_fixture.h"

using namespace valto;
using namespace valto::guitest;

namespace {

// The strategies of a STIR file of the confined example: name, 6 rates, 12 heads and 2
// gradients per line. A line of any other length is a row that was cut short.
struct StirRows {
    int complete = 0, broken = 0;
};
StirRows stirRows(const QString& text) {
    StirRows rows;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QStringList tokens = line.simplified().split(' ', Qt::SkipEmptyParts);
        if (tokens.isEmpty()) continue;
        bool numbers = tokens.size() == 21;
        for (int i = 1; numbers && i < tokens.size(); ++i) tokens[i].toDouble(&numbers);
        ++(numbers ? rows.complete : rows.broken);
    }
    return rows;
}

// Records, from the thread that refreshes, every display the operation shows.
struct DisplayLog {
    QMutex mutex;
    int refreshes = 0, onWindowThread = 0;
    std::set<QString> status2;

    explicit DisplayLog(MainWindow& window) {
        QObject::connect(
            &window.frontEnd(), &WindowFrontEnd::refreshed, &window,
            [this, &window](const DisplaySnapshot& d) {
                QMutexLocker lock(&mutex);
                ++refreshes;
                if (QThread::currentThread() == window.thread()) ++onWindowThread;
                status2.insert(d.status[1]);
            },
            Qt::DirectConnection);
    }
};

// A flow simulator that counts its runs in the file "runs" of the folder it runs in.
void countSimulatorRuns(const TestFolders& folders) {
    const QString simulator = folders.program + "/modflw96";
    QFile::remove(simulator);
    writeAll(simulator, QStringLiteral("#!/bin/sh\nn=$(cat runs 2>/dev/null || echo 0); "
                                       "echo $((n + 1)) >runs\nexec %1 \"$@\"\n")
                            .arg(QStringLiteral(VALTO_TEST_PROGRAM_DIR "/modflw96")));
    QFile::setPermissions(simulator, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

class GuiRunTest : public QObject {
    Q_OBJECT
  private slots:
    void op1RunsOnTheWorkerThread();
    void stopEndsTheRunAndKeepsEveryRecordedRow();
    void windowAndHeadMapAreRenderedToPictures();
};

void GuiRunTest::op1RunsOnTheWorkerThread() {
    TestFolders folders;
    folders.copyExample(QStringLiteral("confined-30x30"));
    folders.setSimulations(6);
    MainWindow window(folders.program);
    window.answerBoxesWith(true);
    QVERIFY(window.setDataFolder(folders.data));
    DisplayLog log(window);

    QSignalSpy ended(&window, &MainWindow::operationEnded);
    QTest::mouseClick(window.button(QStringLiteral("OP0 OR OP1")), Qt::LeftButton);
    // While it runs, no second operation can start and Stop is offered.
    QVERIFY(window.running());
    QVERIFY(!window.button(QStringLiteral("OP2 OR OP3"))->isEnabled());
    QVERIFY(!window.button(QStringLiteral("Data Files Location"))->isEnabled());
    QVERIFY(window.button(QStringLiteral("Stop"))->isEnabled());
    QVERIFY(ended.wait(300000));
    QVERIFY2(ended.takeFirst().at(0).toBool(),
             qPrintable(window.shownBoxes().empty() ? QString() : window.shownBoxes().back().text));

    QVERIFY(log.refreshes > 6);
    QCOMPARE(log.onWindowThread, 0);  // every refresh came from the worker thread
    for (int n = 1; n <= 6; ++n)
        QVERIFY2(log.status2.count(QStringLiteral("Simulation %1 of    6").arg(n, 4)),
                 qPrintable(QString::number(n)));
    QCOMPARE(window.progressBar()->maximum(), 6);
    QCOMPARE(window.convergenceChart()->pointCount(), 6);  // one per recorded simulation
    QCOMPARE(window.windowTitle(), QStringLiteral("VALTO"));
    QVERIFY(window.button(QStringLiteral("OP2 OR OP3"))->isEnabled());
    QVERIFY(!window.button(QStringLiteral("Stop"))->isEnabled());

    const StirRows rows = stirRows(readAll(folders.work("STIR.OUT")));
    QCOMPARE(rows.complete, 6);
    QCOMPARE(rows.broken, 0);
}

void GuiRunTest::stopEndsTheRunAndKeepsEveryRecordedRow() {
    TestFolders folders;
    folders.copyExample(QStringLiteral("confined-30x30"));
    folders.setSimulations(500);
    countSimulatorRuns(folders);
    MainWindow window(folders.program);
    window.answerBoxesWith(true);
    QVERIFY(window.setDataFolder(folders.data));

    QSignalSpy ended(&window, &MainWindow::operationEnded);
    QTest::mouseClick(window.button(QStringLiteral("OP0 OR OP1")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.progressBar()->value() >= 3, 120000);
    QTest::mouseClick(window.button(QStringLiteral("Stop")), Qt::LeftButton);
    QVERIFY(ended.wait(120000));
    QVERIFY(!ended.takeFirst().at(0).toBool());
    QCOMPARE(window.shownBoxes().back().text, QStringLiteral("Run stopped by the user."));

    // Every simulation that ran left its whole row, and the run ended long before its end.
    const int runs = readAll(folders.work("runs")).trimmed().toInt();
    QVERIFY(runs >= 3 && runs < 500);
    QString stir = readAll(folders.work("STIR.$$$"));
    if (stir.isEmpty()) stir = readAll(folders.work("STIR.OUT"));
    const StirRows rows = stirRows(stir);
    QCOMPARE(rows.broken, 0);
    QCOMPARE(rows.complete, runs);

    // The window is idle again and the work folder free: a new run goes through.
    QVERIFY(window.button(QStringLiteral("OP0 OR OP1"))->isEnabled());
    QVERIFY(!window.button(QStringLiteral("Stop"))->isEnabled());
    folders.setSimulations(2);
    QVERIFY(clickAndWait(window, QStringLiteral("OP0 OR OP1")));
    QCOMPARE(stirRows(readAll(folders.work("STIR.OUT"))).complete, 2);
}

void GuiRunTest::windowAndHeadMapAreRenderedToPictures() {
    TestFolders folders;
    folders.copyExample(QStringLiteral("confined-30x30"));
    folders.setSimulations(4);
    // The model saves its heads to a binary file (unit 30) for the head map.
    QString stimuli = readAll(folders.data + "/STIMULI.DAT");
    stimuli.replace(QStringLiteral("3 1 6 0 4 1"), QStringLiteral("3 1 7 0 4 1"));
    stimuli.replace(QStringLiteral("PCG    23 model.pcg\n"),
                    QStringLiteral("PCG    23 model.pcg\nDATA(BINARY) 30 heads.hds\n"));
    writeAll(folders.data + "/STIMULI.DAT", stimuli);
    // Location 5 (row 12, column 15) bounded from below by more than its head.
    QString rhs = readAll(folders.data + "/RHS.DAT");
    rhs.replace(QStringLiteral("\n5 1 97.05 200.0\n"), QStringLiteral("\n5 1 99.5 200.0\n"));
    writeAll(folders.data + "/RHS.DAT", rhs);
    writeAll(folders.data + "/model.oc",
             "HEAD SAVE UNIT 30\nPERIOD 1 STEP 1\n  PRINT BUDGET\n  SAVE HEAD\n");
    MainWindow window(folders.program);
    window.answerBoxesWith(true);
    window.resize(1400, 900);
    QVERIFY(window.setDataFolder(folders.data));
    QVERIFY(clickAndWait(window, QStringLiteral("OP0 OR OP1")));
    const QString artifacts = QStringLiteral(VALTO_GUI_ARTIFACTS_DIR);
    QDir().mkpath(artifacts);

    QVERIFY(clickAndWait(window, QStringLiteral("Model Viewer")));
    HeadMap* map = window.headMap();
    QVERIFY(map->hasHeads());
    // The map shows the heads of the last simulation, which the data folder's head file holds:
    // at the 12 head control locations they are the heads of the last row of STIR.OUT (6 rates,
    // then the heads in location order).
    QCOMPARE(map->source(), folders.data + "/heads.hds");
    const HeadMapProblem& problem = map->problem();
    QCOMPARE(problem.pumpingBlocks.size(), size_t(6));
    QCOMPARE(problem.headLocations.size(), size_t(12));
    const HeadLayer* shown = map->heads().find(1, 1);
    QVERIFY(shown);
    QCOMPARE(shown->nrow, 30);
    const QStringList lines = readAll(folders.work("STIR.OUT")).split('\n', Qt::SkipEmptyParts);
    const QStringList last = lines.back().simplified().split(' ');
    QCOMPARE(last.size(), 21);
    int violations = 0;
    for (size_t i = 0; i < problem.headLocations.size(); ++i) {
        const HeadLocation& loc = problem.headLocations[i];
        const double recorded = last[7 + int(i)].toDouble();
        const double mapped = shown->at(loc.cell.row, loc.cell.column);
        QVERIFY2(std::abs(mapped - recorded) <= 1e-5 * std::abs(recorded),
                 qPrintable(QStringLiteral("%1: %2 %3").arg(i + 1).arg(mapped).arg(recorded)));
        QVERIFY(loc.bounded[0]);
        if (violatesBounds(loc, 1, mapped)) ++violations;
    }
    QVERIFY(violatesBounds(problem.headLocations[4], 1, shown->at(12, 15)));
    QCOMPARE(map->canvas()->violations(), violations);

    window.show();
    QCOMPARE(exportPicture(&window, artifacts + "/gui-main-window.png"), QString());
    // The chart as its tab shows it.
    window.findChild<QTabWidget*>()->setCurrentIndex(0);
    QCOMPARE(exportPicture(window.convergenceChart(), artifacts + "/gui-convergence.png"),
             QString());
    QCOMPARE(QImage(artifacts + "/gui-convergence.png").size(), window.convergenceChart()->size());
    QCOMPARE(exportPicture(map->canvas(), artifacts + "/gui-head-map.png"), QString());
    QImage picture(artifacts + "/gui-head-map.png");
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), map->canvas()->size());
    if (svgExportAvailable()) {
        QCOMPARE(exportPicture(map->canvas(), artifacts + "/gui-head-map.svg"), QString());
        QVERIFY(readAll(artifacts + "/gui-head-map.svg").contains(QStringLiteral("<svg")));
    }
}

QTEST_MAIN(GuiRunTest)
#include "gui_run_test.moc"
