// tarnwell-demo-myob [--region AUS|NZ|UK|SG|MY] OUTPUT
// Writes the demo company file of a region (AUS when not given); see CompanyDemo.h for its content.
#include "CompanyDemo.h"
#include "Errors.h"
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString region = "AUS";
    QString output;
    // Arguments are read in one pass: "--region X" or "--region=X" sets the region, and the first
    // word not starting with "--" is the output path. Anything else, such as an unknown option, a
    // second path or a trailing "--region", clears the output so the usage message follows.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--region" && i + 1 < args.size())
            region = args[++i];
        else if (args[i].startsWith("--region="))
            region = args[i].mid(9);
        else if (output.isEmpty() && !args[i].startsWith("--"))
            output = args[i];
        else {
            output.clear();
            break;
        }
    }
    if (output.isEmpty()) {
        std::fprintf(stderr, "usage: tarnwell-demo-myob [--region AUS|NZ|UK|SG|MY] OUTPUT\n");
        // Exit code 2 means bad usage and 1 a failure while writing; success prints the output
        // path and returns 0.
        return 2;
    }
    try {
        MyobDriver::CreateDemoCompany(output, region);
    } catch (const Exception& e) {
        std::fprintf(stderr, "tarnwell-demo-myob: %s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", output.toLocal8Bit().constData());
    return 0;
}
