// The window without runs: the checks before every action, the data folder, the configuration
// dialog, the file viewer and the head file reader.
#include <QApplication>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "app/gui/best_heads.h"
#include "app/gui/config_dialog.h"
#include "app/gui/convergence_chart.h"
#include "app/gui/file_viewer.h"
#include "app/gui/head_file.h"
#include "core/config.h"
#include "gui/gui_fixture.h"

using namespace valto;
using namespace valto::guitest;

namespace {

const QString kNoDataFolder = QStringLiteral(
    "You must first specify the data folder location by clicking on the Data Files Location "
    "button!");

// A record of a MODFLOW unformatted file: length, bytes, length.
void appendRecord(QByteArray& file, const QByteArray& bytes) {
    const qint32 n = qint32(bytes.size());
    file.append(reinterpret_cast<const char*>(&n), 4);
    file.append(bytes);
    file.append(reinterpret_cast<const char*>(&n), 4);
}

void appendArray(QByteArray& file, int kstp, int kper, const char* text, int ncol, int nrow,
                 int layer, const std::vector<float>& values) {
    QByteArray header(44, ' ');
    const qint32 steps[2] = {kstp, kper};
    const float times[2] = {1.0f, float(kper)};
    const qint32 dims[3] = {ncol, nrow, layer};
    std::memcpy(header.data(), steps, 8);
    std::memcpy(header.data() + 8, times, 8);
    const QByteArray label = QByteArray(text).rightJustified(16, ' ');
    std::memcpy(header.data() + 16, label.constData(), 16);
    std::memcpy(header.data() + 32, dims, 12);
    appendRecord(file, header);
    appendRecord(file, QByteArray(reinterpret_cast<const char*>(values.data()),
                                  qsizetype(values.size() * sizeof(float))));
}

}  // namespace

class GuiTest : public QObject {
    Q_OBJECT
  private slots:
    void actionsWithoutDataFolderGiveTheirMessage_data();
    void actionsWithoutDataFolderGiveTheirMessage();
    void choosingDataFolderUpdatesTheLabel();
    void configurationDialogRefusesOutOfRangeValues();
    void configurationFromTheWindowSavesOnlyOnOk();
    void filesWithoutEditorOpenInTheViewer();
    void savedHeadsAreReadPerLayerAndPeriod();
    void mapShowsOnlyTheBestStrategysHeads();
    void convergenceChartDrawsTheCoarsestStepReported();
};

void GuiTest::actionsWithoutDataFolderGiveTheirMessage_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("operation");
    for (const char* op :
         {"OP0 OR OP1", "OP2 OR OP3", "OP4", "OP0 Robustness eval.", "OP2 Stochastic opt.",
          "OP4 Stochastic opt.", "Automated OPs", " STIR FILE CREATION   (OP0-OP1)", "Analysis"})
        QTest::newRow(op) << QString::fromUtf8(op) << true;
    // Showing files and the dialogs: the box check (output files) and message 600 (STIMULI.DAT).
    for (const char* action : {"Configuration", "StdIn", "STIMULI.DAT", "HO.OUT", "QERN-In",
                               "Model Viewer", "ROBUSTNESS.OUT (robustness eval.)"})
        QTest::newRow(action) << QString::fromUtf8(action) << false;
}

void GuiTest::actionsWithoutDataFolderGiveTheirMessage() {
    QFETCH(QString, caption);
    QFETCH(bool, operation);
    TestFolders folders;
    MainWindow window(folders.program);
    window.answerBoxesWith(true);
    QPushButton* button = window.button(caption);
    QVERIFY2(button, qPrintable(caption));
    if (operation) {
        // The entry point runs on the worker thread and ends with its message.
        QVERIFY(!clickAndWait(window, caption));
    } else {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(window.shownBoxes().size(), size_t(1));
    QCOMPARE(window.shownBoxes().back().caption, QStringLiteral("VALTO Error Message:"));
    QCOMPARE(window.shownBoxes().back().text, kNoDataFolder);
    QCOMPARE(window.windowTitle(), QStringLiteral("VALTO"));
    QVERIFY(!window.running());
    QVERIFY(window.button(QStringLiteral("OP0 OR OP1"))->isEnabled());
}

void GuiTest::choosingDataFolderUpdatesTheLabel() {
    TestFolders folders;
    MainWindow window(folders.program);
    window.answerBoxesWith(true);
    QVERIFY(window.dataFolderLabel().isEmpty());

    QVERIFY(window.setDataFolder(folders.data));
    const QString canonical = QDir(folders.data).canonicalPath();
    QCOMPARE(window.dataFolderLabel(), QStringLiteral("Data Files Location: ") + canonical);
    // The run log exists from then on, so that MSG.$$$ can be shown before a run.
    QVERIFY(QFile::exists(folders.work("Msg.$$$")));
    QVERIFY(window.shownBoxes().empty());

    // A folder that does not exist is refused with a message; the folder chosen before stays.
    QVERIFY(!window.setDataFolder(folders.root.filePath("missing")));
    QCOMPARE(window.shownBoxes().size(), size_t(1));
    QVERIFY2(window.shownBoxes().back().text.contains(QStringLiteral("missing")),
             qPrintable(window.shownBoxes().back().text));
}

void GuiTest::configurationDialogRefusesOutOfRangeValues() {
    ConfigRecord record = builtInDefaults();
    ConfigDialog dialog(record, nullptr);
    dialog.show();
    struct Case {
        const char* field;
        const char* value;
    };
    for (const Case c : {Case{"volume-balance-error", "150"}, Case{"max-unqualified", "0"},
                         Case{"seed-option", "50001"}, Case{"minimize-console", "0.5"},
                         Case{"volume-balance-error", "abc"}}) {
        QLineEdit* edit = dialog.edit(c.field);
        QVERIFY2(edit, c.field);
        const QString before = edit->text();
        edit->setText(QString::fromUtf8(c.value));
        dialog.accept();
        QVERIFY2(dialog.isVisible(), c.field);  // kept open on the refused field
        QVERIFY2(dialog.refusal().contains(QString::fromUtf8(c.value)),
                 qPrintable(dialog.refusal()));
        edit->setText(before);
    }
    // The refusal names the field's range where it has one.
    dialog.edit("volume-balance-error")->setText(QStringLiteral("-1"));
    dialog.accept();
    QVERIFY2(dialog.refusal().contains(QStringLiteral("Value can range from 0 to 100.")),
             qPrintable(dialog.refusal()));
    dialog.edit("volume-balance-error")->setText(QStringLiteral("1"));

    // The fields this edition fixes are shown disabled.
    QVERIFY(!dialog.edit("cycling-gain-factor")->isEnabled());
    QVERIFY(!dialog.edit("max-or-iterations")->isEnabled());
    QVERIFY(dialog.edit("text-editor")->isEnabled());

    dialog.restoreDefaults();
    QCOMPARE(dialog.edit("seed-option")->text(), QStringLiteral("2000"));
    QCOMPARE(dialog.edit("max-ho-iterations")->text(), QStringLiteral("20000"));
    dialog.edit("volume-balance-error")->setText(QStringLiteral("2.5"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.record().volumeBalanceError, 2.5);
    QCOMPARE(dialog.record().seedOption, 2000);
    QCOMPARE(dialog.record().solverSelector, 1);
}

void GuiTest::configurationFromTheWindowSavesOnlyOnOk() {
    TestFolders folders;
    MainWindow window(folders.program);
    window.answerBoxesWith(true);
    QVERIFY(window.setDataFolder(folders.data));
    const QString cfg = folders.program + "/VALTO.cfg";

    // Answers the modal dialog once it is open: the seed option, then OK or Cancel.
    auto answerDialog = [](const char* seed, bool ok) {
        QTimer::singleShot(0, [seed, ok] {
            auto* dialog = qobject_cast<ConfigDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->edit("seed-option")->setText(QString::fromUtf8(seed));
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
    };
    answerDialog("1234", false);
    QTest::mouseClick(window.button(QStringLiteral("Configuration")), Qt::LeftButton);
    QVERIFY(!QFile::exists(cfg));
    QCOMPARE(window.session().config.seedOption, 0);

    answerDialog("1234", true);
    QTest::mouseClick(window.button(QStringLiteral("Configuration")), Qt::LeftButton);
    QCOMPARE(window.session().config.seedOption, 1234);
    QCOMPARE(loadConfig(folders.program.toStdString()).seedOption, 1234);
}

void GuiTest::filesWithoutEditorOpenInTheViewer() {
    TestFolders folders;
    writeAll(folders.data + "/STIMULI.DAT", "/* table */\n3 1 6 0 20 1\nEND\nlast line\n");
    MainWindow window(folders.program);
    window.answerBoxesWith(true);
    QVERIFY(window.setDataFolder(folders.data));
    // The built-in editor command "NotePad" is not a program here: the viewer shows the file.
    QTest::mouseClick(window.button(QStringLiteral("STIMULI.DAT")), Qt::LeftButton);
    FileViewer* viewer = window.fileViewer();
    QCOMPARE(QFileInfo(viewer->shownPath()).fileName(), QStringLiteral("STIMULI.DAT"));
    QVERIFY(viewer->text().contains(QStringLiteral("last line")));
    viewer->setSearchText(QStringLiteral("END"));
    QVERIFY(viewer->findNext());
    viewer->setSearchText(QStringLiteral("nowhere"));
    QVERIFY(!viewer->findNext());

    // A result that does not exist yet is said so (from the work folder, not the data folder).
    writeAll(folders.data + "/HO.OUT", "in the data folder\n");
    QTest::mouseClick(window.button(QStringLiteral("HO.OUT")), Qt::LeftButton);
    QCOMPARE(window.shownBoxes().size(), size_t(1));
    QVERIFY(window.shownBoxes().back().text.contains(QStringLiteral("SOWORK")));
    QVERIFY(window.shownBoxes().back().text.contains(QStringLiteral("does not exist")));
}

void GuiTest::savedHeadsAreReadPerLayerAndPeriod() {
    QTemporaryDir dir;
    const QString path = dir.filePath("heads.hds");
    QByteArray file;
    // Period 1 in two steps (the second counts), a drawdown array to skip, period 2.
    appendArray(file, 1, 1, "HEAD", 3, 2, 1, {1, 1, 1, 1, 1, 1});
    appendArray(file, 2, 1, "HEAD", 3, 2, 1, {10, 11, 12, 13, 14, 15});
    appendArray(file, 2, 1, "DRAWDOWN", 3, 2, 1, {0, 0, 0, 0, 0, 0});
    appendArray(file, 1, 2, "HEAD", 3, 2, 1, {20, 21, 22, 23, 24, 25});
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    std::string error;
    SavedHeads heads = readSavedHeads(path.toStdString(), error);
    QVERIFY2(error.empty(), error.c_str());
    QCOMPARE(heads.layers.size(), size_t(2));
    QCOMPARE(heads.periods(), (std::vector<int>{1, 2}));
    QCOMPARE(heads.find(1, 1)->at(2, 3), 15.0f);
    QCOMPARE(heads.find(1, 1)->step, 2);
    QCOMPARE(heads.find(2, 1)->at(1, 2), 21.0f);
    QVERIFY(!heads.find(3, 1));

    // A truncated file and a text file are refused with the file named.
    for (const QByteArray& bad : {file.left(file.size() - 10), QByteArray("1 1 1 100.0\n")}) {
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(bad);
        broken.close();
        error.clear();
        QVERIFY(readSavedHeads(path.toStdString(), error).layers.empty());
        QVERIFY2(error.find("heads.hds") != std::string::npos, error.c_str());
    }

    HeadLocation location{{1, 1, 1}, {true, false}, {95.0, 0.0}, {100.0, 0.0}};
    QVERIFY(!violatesBounds(location, 1, 97.0));
    QVERIFY(violatesBounds(location, 1, 94.9));
    QVERIFY(violatesBounds(location, 1, 100.1));
    QVERIFY(!violatesBounds(location, 2, 50.0));  // not bounded in period 2
    QVERIFY(!violatesBounds(location, 3, 50.0));
}

void GuiTest::mapShowsOnlyTheBestStrategysHeads() {
    // A grid of 2 x 3 cells, one pumping block, one head control location (row 2, column 3)
    // bounded to 95..100; a STIR row is name, rate, head.
    HeadMapProblem problem;
    problem.nlay = 1, problem.nrow = 2, problem.ncol = 3, problem.nper = 1;
    problem.headLocations.push_back({{1, 2, 3}, {true}, {95.0}, {100.0}});
    problem.stirLayout.nper = 1;
    problem.stirLayout.pumpingBlocks = 1;
    problem.stirLayout.svCounts[int(SvKind::Head)] = 1;
    problem.binaryFiles = {"heads.hds"};
    QTemporaryDir dir;
    Folders folders;
    folders.data = dir.path().toStdString();
    folders.work = dir.filePath("SOWORK").toStdString();
    QDir(dir.path()).mkpath("SOWORK/OP2/Best Strategy");
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    auto heads = [](float head) {
        QByteArray file;
        appendArray(file, 1, 1, "HEAD", 3, 2, 1, {99, 98, 97, 99, 98, head});
        return file;
    };
    // Strategy 3 is the best: feasible before the infeasible 2 with its smaller objective.
    write("SOWORK/STIR.OUT", "   1_4  -100.0  96.5\n   2_4  -500.0  94.0\n   3_4  -300.0  97.25\n");
    write("SOWORK/STIR_OBJ.OUT", "   1_4  -100.0  1\n   2_4  -500.0  0\n   3_4  -300.0  1\n");
    write("heads.hds", heads(94.0f));  // the last simulation's, strategy 2
    write("SOWORK/OP2/Best Strategy/heads.hds", heads(97.25f));

    MapHeads shown = mapHeads(problem, folders);
    QVERIFY(shown.haveBest);
    QCOMPARE(shown.best.name, std::string("3_4"));
    QCOMPARE(shown.best.simulation, std::string("3"));
    QVERIFY(shown.best.feasible);
    QCOMPARE(shown.source, folders.work + "/OP2/Best Strategy/heads.hds");
    QCOMPARE(recordedHead(problem, shown.best, 0, 1), 97.25);

    // A head file of another strategy is not taken for the best one's.
    QFile::remove(dir.filePath("SOWORK/OP2/Best Strategy/heads.hds"));
    shown = mapHeads(problem, folders);
    QVERIFY(shown.haveBest);
    QVERIFY(shown.heads.layers.empty());
    QVERIFY2(shown.note.find("are not kept") != std::string::npos, shown.note.c_str());
    std::string error;
    const SavedHeads last = readSavedHeads(dir.filePath("heads.hds").toStdString(), error);
    QVERIFY(!headsAreOf(last, problem, shown.best));
    BestStrategy second = shown.best;
    second.values = {-500.0, 94.0};
    QVERIFY(headsAreOf(last, problem, second));
    second.values = {-500.0, 94.01};
    QVERIFY(!headsAreOf(last, problem, second));

    // The newest objective list counts: a later run's list in its result folder names
    // strategy 2 (there feasible), whose heads the data folder's file holds.
    write("SOWORK/OP2/STIR.OUT", "   2_4  -500.0  94.0\n");
    write("SOWORK/OP2/STIR_OBJ.OUT", "   2_4  -500.0  1\n");
    QFile older(dir.filePath("SOWORK/STIR_OBJ.OUT"));
    QVERIFY(older.open(QIODevice::ReadWrite));
    QVERIFY(older.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime));
    older.close();
    shown = mapHeads(problem, folders);
    QCOMPARE(shown.best.name, std::string("2_4"));
    QCOMPARE(shown.source, folders.data + "/heads.hds");

    // Without an objective list there is no best strategy: the last simulation's heads, said to
    // be so.
    QFile::remove(dir.filePath("SOWORK/STIR_OBJ.OUT"));
    QFile::remove(dir.filePath("SOWORK/OP2/STIR_OBJ.OUT"));
    shown = mapHeads(problem, folders);
    QVERIFY(!shown.haveBest);
    QCOMPARE(shown.source, folders.data + "/heads.hds");
    QVERIFY2(shown.note.find("No best strategy is known") != std::string::npos &&
                 shown.note.find("the heads of the last simulation") != std::string::npos,
             shown.note.c_str());
}

// The y values of the chart's series of the given name.
std::vector<double> seriesValues(ConvergenceChart& chart, const QString& name) {
    for (QAbstractSeries* s : chart.chart()->series()) {
        if (s->name() != name) continue;
        std::vector<double> values;
        for (const QPointF& p : static_cast<QLineSeries*>(s)->points()) values.push_back(p.y());
        return values;
    }
    return {};
}

void GuiTest::convergenceChartDrawsTheCoarsestStepReported() {
    using Unit = RunProgress::Unit;
    ConvergenceChart chart;
    auto report = [&](Unit unit, int step, int done, double best, int feasible) {
        RunProgress p;
        p.unit = unit;
        p.step = step;
        p.simulationsDone = done;
        p.simulationsTotal = 20;
        p.hasBest = best != 0;
        p.bestObjective = best;
        p.feasibleCount = feasible;
        chart.addProgress(p);
    };
    // Simulations of generation 1, then the generations: the chart goes over to generations
    // and leaves the later single simulations out.
    report(Unit::Simulation, 0, 1, -100, 1);
    report(Unit::Simulation, 0, 2, -150, 1);
    QCOMPARE(chart.pointCount(), 2);
    report(Unit::Generation, 1, 10, -200, 6);
    report(Unit::Simulation, 0, 11, -250, 7);
    report(Unit::Generation, 2, 20, -300, 15);
    QCOMPARE(chart.unit(), Unit::Generation);
    QCOMPARE(chart.pointCount(), 2);
    QCOMPARE(seriesValues(chart, "Best objective so far"), (std::vector<double>{-200, -300}));
    QCOMPARE(seriesValues(chart, "Feasible"), (std::vector<double>{6, 15}));
    QCOMPARE(seriesValues(chart, "Infeasible"), (std::vector<double>{4, 5}));
    // A report without an objective or a feasibility count is a point without those values.
    report(Unit::Generation, 3, 30, 0, -1);
    QCOMPARE(chart.pointCount(), 3);
    QCOMPARE(seriesValues(chart, "Best objective so far").size(), size_t(2));
    chart.clear();
    QCOMPARE(chart.pointCount(), 0);
    QCOMPARE(chart.unit(), Unit::Simulation);
}

QTEST_MAIN(GuiTest)
#include "gui_test.moc"
