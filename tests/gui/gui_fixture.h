#pragma once
// What the window's tests share: a program folder of their own (the message file and the
// built flow simulator, so that saving VALTO.cfg touches nothing else) and a copy of an example
// data folder in a temporary folder.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/gui/main_window.h"

namespace valto::guitest {

inline QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

inline bool writeAll(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toLatin1()) >= 0;
}

struct TestFolders {
    QTemporaryDir root;
    QString program, data;

    TestFolders() {
        program = root.filePath("program");
        data = root.filePath("data");
        QDir().mkpath(program);
        QDir().mkpath(data);
        const QString built = QStringLiteral(VALTO_TEST_PROGRAM_DIR);
        QFile::copy(built + "/ERRMSG.VTO", program + "/ERRMSG.VTO");
        QFile::link(built + "/modflw96", program + "/modflw96");
    }

    // Copies an example into the data folder.
    void copyExample(const QString& name) {
        const QDir example(QStringLiteral(VALTO_SOURCE_DIR "/examples/") + name);
        for (const QString& file : example.entryList(QDir::Files))
            QFile::copy(example.filePath(file), data + "/" + file);
    }

    // Replaces the number of simulations (fifth integer of data table 1) of STIMULI.DAT.
    void setSimulations(int nsims) {
        const QString path = data + "/STIMULI.DAT";
        QString text = readAll(path);
        text.replace(QRegularExpression(QStringLiteral("\\*/\\s*\\n3 1 (\\d+) (\\d+) \\d+ ")),
                     QStringLiteral("*/\n3 1 \\1 \\2 %1 ").arg(nsims));
        writeAll(path, text);
    }

    // Puts a variant of the example's STIMULI.DAT (STIMULI_OP2.DAT, ...) in its place.
    void useStimuli(const QString& variant) {
        QFile::remove(data + "/STIMULI.DAT");
        QFile::copy(data + "/" + variant, data + "/STIMULI.DAT");
    }

    // The confined example's flow model saves its heads to the binary file heads.hds (unit 30)
    // for the head map: a seventh MODFLOW file and a save in the output control.
    void saveHeads() {
        const QString path = data + "/STIMULI.DAT";
        QString stimuli = readAll(path);
        stimuli.replace(QRegularExpression(QStringLiteral("\\*/\\s*\\n3 1 6 ")),
                        QStringLiteral("*/\n3 1 7 "));
        stimuli.replace(QStringLiteral("PCG    23 model.pcg\n"),
                        QStringLiteral("PCG    23 model.pcg\nDATA(BINARY) 30 heads.hds\n"));
        writeAll(path, stimuli);
        writeAll(data + "/model.oc",
                 "HEAD SAVE UNIT 30\nPERIOD 1 STEP 1\n  PRINT BUDGET\n  SAVE HEAD\n");
    }

    QString work(const QString& name) const { return data + "/SOWORK/" + name; }
};

// Clicks a button of the window and waits until the operation it started has ended; the
// answer is whether it completed.
inline bool clickAndWait(MainWindow& window, const QString& caption, int timeoutMs = 300000) {
    QSignalSpy ended(&window, &MainWindow::operationEnded);
    QPushButton* b = window.button(caption);
    if (!b) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    if (ended.isEmpty() && !ended.wait(timeoutMs)) return false;
    return ended.takeFirst().at(0).toBool();
}

}  // namespace valto::guitest
