// tarnwell-demo-vardun: writes the demo Vardun data folder (content: VardunDemo.h).
//   tarnwell-demo-vardun [--size small|large|<invoices>] [--date yyyy-mm-dd] [--user NAME]
//                        [--password-file FILE] <output folder>
// The login password comes from the file or from the environment variable TARNWELL_VARDUN_PASSWORD,
// never from the command line, where other users of the machine could read it.
#include "VardunDemo.h"
#include "VardunTypes.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {
constexpr int kSmall = 40;
constexpr int kLarge = 100000;

// Prints the message on stderr under the program's name and returns exit status 1 for main to
// return.
int Fail(const QString& message)
{
    std::fprintf(stderr, "tarnwell-demo-vardun: %s\n", message.toLocal8Bit().constData());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a demo Vardun data folder."));
    parser.addHelpOption();
    parser.addOption(
        {"size", "small (40 invoices), large (100,000 invoices) or a number of invoices.", "size", "small"});
    parser.addOption({"date", "The demo's date, yyyy-mm-dd (default today).", "date"});
    parser.addOption({"user", "The login user (default admin).", "user", "admin"});
    parser.addOption({"password-file", "A file whose first line is the login password.", "file"});
    parser.addPositionalArgument("folder", "The output folder (must not hold Vardun data yet).");
    parser.process(app);
    // Exactly one output folder must be given; none or several fail.
    if (parser.positionalArguments().size() != 1)
        return Fail(QStringLiteral("give one output folder"));

    vardun::TVardunDemoOptions options;
    const QString size = parser.value("size").trimmed().toLower();
    bool ok = true;
    // ok starts true so that "small" and "large" pass. A non-numeric size leaves ok false, and a
    // zero or negative count fails the check that follows.
    options.Invoices = size == "small" ? kSmall : size == "large" ? kLarge : size.toInt(&ok);
    if (!ok || options.Invoices < 1)
        return Fail(QStringLiteral("invalid size: %1").arg(size));
    if (parser.isSet("date")) {
        // Only an ISO date (yyyy-mm-dd) is accepted; anything else stops the program.
        options.Today = QDate::fromString(parser.value("date"), Qt::ISODate);
        if (!options.Today.isValid())
            return Fail(QStringLiteral("invalid date: %1").arg(parser.value("date")));
    }
    options.User = parser.value("user");
    if (parser.isSet("password-file")) {
        QFile f(parser.value("password-file"));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return Fail(QStringLiteral("cannot read the password file: %1").arg(f.errorString()));
        // Only the first line is used, with both CR and LF removed, so a file with Windows line
        // ends works as well.
        options.Password = QString::fromUtf8(f.readLine()).remove('\n').remove('\r');
    } else {
        options.Password = qEnvironmentVariable("TARNWELL_VARDUN_PASSWORD");
    }
    // An empty password is refused from either source, including a password file whose first line
    // is blank.
    if (options.Password.isEmpty())
        return Fail(QStringLiteral("no password: set TARNWELL_VARDUN_PASSWORD or give --password-file"));

    try {
        // Any Exception raised while writing the folder is reported through Fail and ends the
        // program with status 1.
        const auto sum = vardun::CreateVardunDemo(parser.positionalArguments().first(), options);
        // The number of pending invoices is cast to long long to match %lld.
        std::printf("Vardun demo data: %d jobs, %d quotations, %d invoices (%lld pending), %d receipts, "
                    "%d purchase orders, %d supplier invoices\n",
                    sum.Jobs, sum.Quotations, sum.Invoices, static_cast<long long>(sum.PendingInvoices.size()),
                    sum.Receipts, sum.Orders, sum.SupplierInvoices);
    } catch (const Exception& e) {
        return Fail(e.Message());
    }
    return 0;
}
