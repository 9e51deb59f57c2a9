// Whole runs from the window: OP1 of the confined example on the worker thread with its chart, a
// Stop in the middle of a longer run, OP2, OP3 and OP4 with a chart point per step, and the head
// map of the best strategy, with pictures of the window and the map kept as test artifacts.
#include <QGuiApplication>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <algorithm>
#include <set>

#include "app/gui/best_heads.h"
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

// One line of an objective list (STIR_OBJ.OUT): row name, objective, feasibility flag.
struct Listed {
    QString name;
    double objective = 0;
    bool feasible = false;
};
std::vector<Listed> objectiveList(const QString& path) {
    std::vector<Listed> list;
    for (const QString& line : readAll(path).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() == 3) list.push_back({f[0], f[1].toDouble(), f[2] == QLatin1String("1")});
    }
    return list;
}

// The ranking's best: feasible before infeasible, then the smallest objective.
Listed bestOf(const std::vector<Listed>& list) {
    Listed best = list.front();
    for (const Listed& l : list)
        if ((l.feasible && !best.feasible) ||
            (l.feasible == best.feasible && l.objective < best.objective))
            best = l;
    return best;
}

// The 20 values (6 rates, 12 heads, 2 gradients) of the row of a confined-example STIR file
// with the given name (the name on a line of its own or before the values).
QList<double> rowValues(const QString& stirText, const QString& name) {
    const QStringList tokens = stirText.simplified().split(' ');
    const qsizetype at = tokens.indexOf(name);
    QList<double> values;
    for (qsizetype i = at + 1; at >= 0 && i < tokens.size() && values.size() < 20; ++i)
        values << tokens[i].toDouble();
    return values;
}

bool near(double a, double b) {
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
}

// The head control locations of the best strategy outside their bounds in period 1, judged
// from the heads its row recorded.
int violationsOfRow(const HeadMapProblem& problem, const QList<double>& row) {
    int n = 0;
    for (size_t i = 0; i < problem.headLocations.size(); ++i)
        if (violatesBounds(problem.headLocations[i], 1, row[6 + int(i)])) ++n;
    return n;
}

// The folder the pictures are kept in; those made on an X server (Xvfb) get names of their own.
QString picture(const QString& name) {
    const QString artifacts = QStringLiteral(VALTO_GUI_ARTIFACTS_DIR);
    QDir().mkpath(artifacts);
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    return artifacts + "/gui-" + name + (x11 ? "-xvfb" : "") + ".png";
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
    void automatedStepsAreChartedEachFromItsStart();
    void optimizersDrawOnePointPerStep_data();
    void optimizersDrawOnePointPerStep();
    void headMapShowsTheBestStrategysKeptHeads();
    void headMapSaysWhenTheBestHeadsAreNotKept();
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

    // The chart's lines are the run's own judgement, as its objective list records it at the
    // end: feasible and infeasible strategies so far, and the best feasible objective so far.
    const std::vector<Listed> list = objectiveList(folders.work("STIR_OBJ.OUT"));
    QCOMPARE(list.size(), size_t(6));
    const ConvergenceChart* chart = window.convergenceChart();
    const QList<QPointF> feasible = chart->points(ConvergenceChart::Line::Feasible);
    const QList<QPointF> infeasible = chart->points(ConvergenceChart::Line::Infeasible);
    const QList<QPointF> best = chart->points(ConvergenceChart::Line::Best);
    QCOMPARE(feasible.size(), 6);
    QCOMPARE(infeasible.size(), 6);
    int feasibleSoFar = 0, bestAt = 0;
    double bestSoFar = 0;
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(feasible[k].x(), double(k + 1));
        if (list[size_t(k)].feasible) {
            if (feasibleSoFar == 0 || list[size_t(k)].objective < bestSoFar)
                bestSoFar = list[size_t(k)].objective;
            ++feasibleSoFar;
        }
        QCOMPARE(feasible[k].y(), double(feasibleSoFar));
        QCOMPARE(infeasible[k].y(), double(k + 1 - feasibleSoFar));
        if (feasibleSoFar == 0) continue;
        QVERIFY(bestAt < best.size());
        QCOMPARE(best[bestAt].x(), double(k + 1));
        QVERIFY2(near(best[bestAt].y(), bestSoFar),
                 qPrintable(QStringLiteral("%1 %2").arg(best[bestAt].y()).arg(bestSoFar)));
        ++bestAt;
    }
    QVERIFY(feasibleSoFar > 0 && feasibleSoFar < 6);  // the fixture has both kinds
    QCOMPARE(best.size(), bestAt);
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

void GuiRunTest::automatedStepsAreChartedEachFromItsStart() {
    // The example's sequence: OP1 (20 strategies), then OP0 on the three best of them, each
    // step with a STIMULI.DAT of its own written by the batch files of the program folder.
    TestFolders folders;
    folders.copyExample(QStringLiteral("confined-30x30"));
    QFile::remove(folders.data + "/MASTER.DAT");
    QFile::copy(folders.data + "/MASTER_AUTOMATED.DAT", folders.data + "/MASTER.DAT");
    for (const char* script : {"auto_op1.sh", "auto_op0_from_best.sh"}) {
        const QString to = folders.program + "/" + script;
        QFile::copy(folders.data + "/" + script, to);
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    MainWindow window(folders.program);
    window.answerBoxesWith(true);
    QVERIFY(window.setDataFolder(folders.data));
    QVERIFY2(clickAndWait(window, QStringLiteral("Automated OPs")),
             qPrintable(window.shownBoxes().empty() ? QString() : window.shownBoxes().back().text));

    // The chart ends with the OP0 step judged from its own start against its own list.
    const std::vector<Listed> list = objectiveList(folders.work("STIR_OBJ.OUT"));
    QCOMPARE(list.size(), size_t(3));
    const QList<QPointF> feasible =
        window.convergenceChart()->points(ConvergenceChart::Line::Feasible);
    const QList<QPointF> infeasible =
        window.convergenceChart()->points(ConvergenceChart::Line::Infeasible);
    QCOMPARE(feasible.size(), 20 + 3);
    int feasibleSoFar = 0;
    for (int k = 0; k < 3; ++k) {
        feasibleSoFar += list[size_t(k)].feasible ? 1 : 0;
        QCOMPARE(feasible[20 + k].x(), double(k + 1));
        QCOMPARE(feasible[20 + k].y(), double(feasibleSoFar));
        QCOMPARE(infeasible[20 + k].y(), double(k + 1 - feasibleSoFar));
    }
}

void GuiRunTest::optimizersDrawOnePointPerStep_data() {
    QTest::addColumn<QString>("stimuli");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("logLine");  // the run log's line for each step
    // Whether STIR.DAT's strategies count among the run's simulations: in OP2 they are part of
    // the first generation and in OP4 of the first training set; OP3 only starts from them.
    QTest::addColumn<bool>("countsGiven");
    QTest::newRow("OP2") << "STIMULI_OP2.DAT"
                         << "OP2 OR OP3" << int(RunProgress::Unit::Generation)
                         << "Average fitness of generation" << true;
    QTest::newRow("OP3") << "STIMULI_OP3.DAT"
                         << "OP2 OR OP3" << int(RunProgress::Unit::Trial) << "TRIAL #" << false;
    QTest::newRow("OP4") << "STIMULI_OP4.DAT"
                         << "OP4" << int(RunProgress::Unit::Cycle) << "-- Cycle " << true;
}

void GuiRunTest::optimizersDrawOnePointPerStep() {
    QFETCH(QString, stimuli);
    QFETCH(QString, button);
    QFETCH(int, unit);
    QFETCH(QString, logLine);
    QFETCH(bool, countsGiven);
    TestFolders folders;
    folders.copyExample(QStringLiteral("confined-30x30"));
    folders.useStimuli(stimuli);
    if (button == QLatin1String("OP4")) {
        QFile::remove(folders.data + "/GA.DAT");
        QFile::copy(folders.data + "/GA_OP4.DAT", folders.data + "/GA.DAT");
    }
    MainWindow window(folders.program);
    window.answerBoxesWith(true);
    QVERIFY(window.setDataFolder(folders.data));
    QProgressBar* bar = window.progressBar();
    QList<QPair<int, int>> shown;  // the bar's value and maximum at every change of its value
    const QMetaObject::Connection watch = connect(bar, &QProgressBar::valueChanged, [&](int v) {
        shown.append({v, bar->maximum()});
    });
    QVERIFY2(clickAndWait(window, button),
             qPrintable(window.shownBoxes().empty() ? QString() : window.shownBoxes().back().text));

    disconnect(watch);
    // The bar moved through the run with the simulations done, never back, and is full at its
    // end.
    QCOMPARE(bar->value(), bar->maximum());
    for (qsizetype k = 1; k < shown.size(); ++k) QVERIFY(shown[k].first >= shown[k - 1].first);
    QVERIFY(bar->maximum() > 1);
    QVERIFY(std::any_of(shown.begin(), shown.end(), [](const QPair<int, int>& p) {
        return 0 < p.first && p.first < p.second;
    }));

    ConvergenceChart* chart = window.convergenceChart();
    QCOMPARE(int(chart->unit()), unit);
    const QList<QPointF> best = chart->points(ConvergenceChart::Line::Best);
    // One point per step the run log records, at steps 1, 2, ...
    QString log = readAll(folders.work("Msg.$$$"));
    if (log.isEmpty())
        log = readAll(folders.work(QStringLiteral("OP%1/Msg.$$$").arg(stimuli.mid(10, 1))));
    int steps = log.count(logLine);
    if (unit == int(RunProgress::Unit::Generation)) ++steps;  // the random generation's own line
    QVERIFY2(steps > 1, qPrintable(log.right(2000)));
    QCOMPARE(chart->pointCount(), steps);
    QCOMPARE(best.size(), steps);
    for (int k = 0; k < best.size(); ++k) QCOMPARE(best[k].x(), double(k + 1));
    // The best so far never gets worse, and it ends at the run's best feasible strategy.
    for (int k = 1; k < best.size(); ++k) QVERIFY(best[k].y() <= best[k - 1].y());
    const std::vector<Listed> list = objectiveList(folders.work("STIR_OBJ.OUT"));
    const Listed runBest = bestOf(list);
    QVERIFY(runBest.feasible);
    QVERIFY2(near(best.back().y(), runBest.objective),
             qPrintable(QStringLiteral("%1 %2").arg(best.back().y()).arg(runBest.objective)));

    // Feasible and infeasible strategies simulated so far, a point of each per step: both only
    // grow, and at the end they are the run's rows of STIR_OBJ.OUT by their feasibility flag.
    const QList<QPointF> feasible = chart->points(ConvergenceChart::Line::Feasible);
    const QList<QPointF> infeasible = chart->points(ConvergenceChart::Line::Infeasible);
    QCOMPARE(feasible.size(), steps);
    QCOMPARE(infeasible.size(), steps);
    for (int k = 0; k < steps; ++k) {
        QCOMPARE(feasible[k].x(), double(k + 1));
        QCOMPARE(infeasible[k].x(), double(k + 1));
        if (k == 0) continue;
        QVERIFY(feasible[k].y() >= feasible[k - 1].y());
        QVERIFY(infeasible[k].y() >= infeasible[k - 1].y());
        QVERIFY(feasible[k].y() + infeasible[k].y() > feasible[k - 1].y() + infeasible[k - 1].y());
    }
    int rows = 0, feasibleRows = 0;
    for (const Listed& l : list) {
        if (!countsGiven && l.name.startsWith(QLatin1String("user"))) continue;
        ++rows;
        feasibleRows += l.feasible ? 1 : 0;
    }
    QVERIFY(feasibleRows > 0 && feasibleRows < rows);  // the fixture has both kinds
    QCOMPARE(feasible.back().y(), double(feasibleRows));
    QCOMPARE(infeasible.back().y(), double(rows - feasibleRows));
}

void GuiRunTest::headMapShowsTheBestStrategysKeptHeads() {
    TestFolders folders;
    folders.copyExample(QStringLiteral("confined-30x30"));
    folders.useStimuli(QStringLiteral("STIMULI_OP2.DAT"));
    folders.saveHeads();
    // The best-strategy files option 1 (14th entry of data table 4) keeps its head file.
    QString master = readAll(folders.data + "/MASTER.DAT");
    master.replace(QStringLiteral("\n0 1 0 0 0 0 0 0 0 0 0 0 1 0 0 "),
                   QStringLiteral("\n0 1 0 0 0 0 0 0 0 0 0 0 1 1 0 "));
    writeAll(folders.data + "/MASTER.DAT", master);
    // Location 5 (row 12, column 15) bounded from below by more than any head there, so that the
    // best strategy is an infeasible one that violates it.
    QString rhs = readAll(folders.data + "/RHS.DAT");
    rhs.replace(QStringLiteral("\n5 1 97.05 200.0\n"), QStringLiteral("\n5 1 99.5 200.0\n"));
    writeAll(folders.data + "/RHS.DAT", rhs);
    MainWindow window(folders.program);
    window.answerBoxesWith(true);
    window.resize(1400, 900);
    QVERIFY(window.setDataFolder(folders.data));
    QVERIFY(clickAndWait(window, QStringLiteral("OP2 OR OP3")));
    QVERIFY(clickAndWait(window, QStringLiteral("Model Viewer")));

    HeadMap* map = window.headMap();
    const Listed best = bestOf(objectiveList(folders.work("STIR_OBJ.OUT")));
    QVERIFY(map->hasBest());
    QCOMPARE(QString::fromStdString(map->best().name), best.name);
    QVERIFY2(map->hasHeads(), qPrintable(map->note()));
    QCOMPARE(map->source(), folders.work("OP2/Best Strategy/heads.hds"));
    // The file's heads at the 12 head control locations are the ones the best row recorded.
    const QList<double> row = rowValues(readAll(folders.work("STIR.OUT")), best.name);
    QCOMPARE(row.size(), 20);
    const HeadMapProblem& problem = map->problem();
    QCOMPARE(problem.headLocations.size(), size_t(12));
    const HeadLayer* shown = map->heads().find(1, 1);
    QVERIFY(shown);
    for (size_t i = 0; i < problem.headLocations.size(); ++i) {
        const MapCell& c = problem.headLocations[i].cell;
        QVERIFY(std::abs(shown->at(c.row, c.column) - row[6 + int(i)]) <= 1e-5 * row[6 + int(i)]);
    }
    // Every strategy breaks the raised bound, the best one included.
    QVERIFY(!best.feasible);
    QVERIFY(violatesBounds(problem.headLocations[4], 1, row[10]));
    QCOMPARE(map->canvas()->violations(), violationsOfRow(problem, row));
    QVERIFY(map->canvas()->caption().startsWith(
        QStringLiteral("Heads of the best strategy (simulation %1)")
            .arg(best.name.section('_', 0, 0))));

    window.show();
    window.findChild<QTabWidget*>()->setCurrentWidget(map->parentWidget());
    QCOMPARE(exportPicture(&window, picture(QStringLiteral("main-window"))), QString());
    QCOMPARE(exportPicture(map->canvas(), picture(QStringLiteral("head-map"))), QString());
    const QImage image(picture(QStringLiteral("head-map")));
    QCOMPARE(image.size(), map->canvas()->size());
    // The grid is coloured: the pixel of a cell far from any mark is neither white nor grey.
    const QColor cellColour = image.pixelColor(image.width() / 8, image.height() / 2);
    QVERIFY(cellColour.saturation() > 100);
    window.findChild<QTabWidget*>()->setCurrentIndex(0);
    QCOMPARE(exportPicture(window.convergenceChart(), picture(QStringLiteral("convergence"))),
             QString());
    if (svgExportAvailable()) {
        const QString svg = QStringLiteral(VALTO_GUI_ARTIFACTS_DIR "/gui-head-map.svg");
        QCOMPARE(exportPicture(map->canvas(), svg), QString());
        QVERIFY(readAll(svg).contains(QStringLiteral("<svg")));
    }
}

void GuiRunTest::headMapSaysWhenTheBestHeadsAreNotKept() {
    TestFolders folders;
    folders.copyExample(QStringLiteral("confined-30x30"));
    folders.setSimulations(4);
    folders.saveHeads();
    MainWindow window(folders.program);
    window.answerBoxesWith(true);
    QVERIFY(window.setDataFolder(folders.data));
    QVERIFY(clickAndWait(window, QStringLiteral("OP0 OR OP1")));
    // The data folder's head file is the last simulation's; the best strategy is another one.
    const std::vector<Listed> list = objectiveList(folders.work("STIR_OBJ.OUT"));
    QCOMPARE(list.size(), size_t(4));
    const Listed best = bestOf(list);
    QVERIFY2(best.name != list.back().name,
             "the fixture needs a best strategy that is not the last");

    QVERIFY(clickAndWait(window, QStringLiteral("Model Viewer")));
    HeadMap* map = window.headMap();
    QVERIFY(map->hasBest());
    QCOMPARE(QString::fromStdString(map->best().name), best.name);
    QVERIFY(!map->hasHeads());
    QVERIFY2(map->note().contains(QStringLiteral("are not kept")), qPrintable(map->note()));
    QVERIFY(map->canvas()->caption().contains(QStringLiteral("its heads are not kept")));
    // The control locations are judged by the heads the best strategy's row recorded.
    const QList<double> row = rowValues(readAll(folders.work("STIR.OUT")), best.name);
    QCOMPARE(row.size(), 20);
    QCOMPARE(map->canvas()->violations(), violationsOfRow(map->problem(), row));
    // The last simulation's head file is read, and refused as not the best strategy's.
    std::string error;
    const SavedHeads last = readSavedHeads((folders.data + "/heads.hds").toStdString(), error);
    QVERIFY2(!last.layers.empty(), error.c_str());
    QVERIFY(!headsAreOf(last, map->problem(), map->best()));
    BestStrategy lastRow = map->best();
    const QList<double> lastValues = rowValues(readAll(folders.work("STIR.OUT")), list.back().name);
    lastRow.values.assign(lastValues.begin(), lastValues.end());
    QVERIFY(headsAreOf(last, map->problem(), lastRow));

    window.show();
    QCOMPARE(exportPicture(map->canvas(), picture(QStringLiteral("head-map-not-kept"))), QString());
}

QTEST_MAIN(GuiRunTest)
#include "gui_run_test.moc"
