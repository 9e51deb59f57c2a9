// valto-gui: the desktop window. The program folder (ERRMSG.VTO, VALTO.cfg, the simulators) is
// the folder of this program unless --program-folder names another.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include "app/gui/main_window.h"

int main(int argc, char** argv) {
    // QApplication must exist before the parser reads its arguments and before any widget is made.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VALTO"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("VALTO: simulation-optimization for groundwater management"));
    parser.addHelpOption();
    // The program folder defaults to the folder holding this executable.
    QCommandLineOption programFolder(
        QStringLiteral("program-folder"),
        QStringLiteral("The folder with ERRMSG.VTO, VALTO.cfg and the simulators."),
        QStringLiteral("DIR"), QApplication::applicationDirPath());
    QCommandLineOption data(QStringLiteral("data"),
                            QStringLiteral("The data folder to start with."),
                            QStringLiteral("DIR"));
    parser.addOption(programFolder);
    parser.addOption(data);
    // process handles --help itself by printing usage and ending the program; an unknown option
    // also ends it with an error.
    parser.process(app);

    // A relative --program-folder is made absolute against the current directory.
    valto::MainWindow window(QDir(parser.value(programFolder)).absolutePath());
    // A --data folder that cannot be set is reported in a box, and the window still opens.
    if (parser.isSet(data)) window.setDataFolder(parser.value(data));
    window.show();
    return app.exec();
}
