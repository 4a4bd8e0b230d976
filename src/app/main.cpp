#include "base/widgets/a11y.h"
#include "base/appvalues.h"
#include "shell/mainwindow.h"
#include "base/widgets/prompts.h"
#include "base/settings.h"
#include "shell/startup.h"
#include "data/connection.h"
#include "data/serverlink.h"
#include "browser/webloader.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <unistd.h>

int main(int argc, char *argv[])
{
    tavro::Connection::setUpEngine();
    // The embedded browser's engine refuses to start as root unless its sandbox is off.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(tavro::kProgramTitle));
    QApplication::setOrganizationName(QStringLiteral("Tavro"));
    QApplication::setApplicationVersion(QStringLiteral("3.0"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tavro.png")));
    tavro::installAccessibilityIds(app);
    tavro::installWebViews(QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral(TAVRO_WEB_MODULE))));

    tavro::DialogPrompts prompts;
    tavro::AppValues values;
    values.prompts = &prompts;
    // "tavro shop.db" (or "tavro postgresql://ann@shop-server/shop") opens that catalogue
    // instead of the one used last.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1 && !arguments.at(1).startsWith(QLatin1Char('-'))) {
        const QString named = arguments.at(1);
        values.startingPath = tavro::ServerLink::isServerAddress(named) ? named : QFileInfo(named).absoluteFilePath();
    }
    auto frame = tavro::Main(values);
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    // For the benchmark: TAVRO_STARTUP_PROBE makes the program say the moment its frame and
    // Products window have shown (on the machine's monotonic clock, in nanoseconds) and quit.
    if (qEnvironmentVariableIsSet("TAVRO_STARTUP_PROBE")) {
        QTimer::singleShot(0, &app, [&app] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("rows shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            app.quit();
        });
    }
    return app.exec();
}
