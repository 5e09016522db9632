// tarnwell-myob-program [--file-version V] [--product-version P] OUTPUT
// Writes the stand-in MYOB program file: a data-only PE file whose version resource names the
// ODBC driver (FileVersion "19.0.1.0" and ProductVersion "19.0 Australia" when not given).
#include "Errors.h"
#include "VersionResourceWriter.h"
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString fileVersion = QStringLiteral("19.0.1.0");
    QString productVersion = QStringLiteral("19.0 Australia");
    QString output;
    bool bad = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--file-version") && i + 1 < args.size())
            fileVersion = args[++i];
        else if (args[i] == QLatin1String("--product-version") && i + 1 < args.size())
            productVersion = args[++i];
        else if (output.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            output = args[i];
        else
            bad = true;
    }
    if (bad || output.isEmpty()) {
        std::fprintf(stderr, "usage: tarnwell-myob-program [--file-version V] [--product-version P] OUTPUT\n");
        return 2;
    }
    try {
        WriteMyobProgramFile(output, fileVersion, productVersion);
    } catch (const Exception& e) {
        std::fprintf(stderr, "tarnwell-myob-program: %s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", output.toLocal8Bit().constData());
    return 0;
}
