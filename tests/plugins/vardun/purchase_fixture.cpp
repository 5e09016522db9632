#include "purchase_fixture.h"
#include "Format.h"
#include "VardunJobEntry.h"
#include "VardunServer.h"

namespace vardun_test {

int Children(const TConduitItem& item, const char* name)
{
    int count = 0;
    for (int i = 0; i < item.XML().Root().Count(); ++i)
        count += item.XML().Root().Item(i)->Name() == QLatin1String(name);
    return count;
}

TRecordetCalls::TRecordetCalls(TVardunWorld& w)
{
    const vardun::TVardunOperation* own = vardun::FindJobEntryOperation(QStringLiteral("vardun_recordet"));
    w.Plugin->Server().RegisterOperation(
        QStringLiteral("vardun_recordet"),
        [calls = m_calls, own = *own](vardun::TVardunServer& s, QVariantList& args) {
            *calls << QStringLiteral("%1|%2|mode %3|note %4|freight %5")
                          .arg(args.value(0).toString(), args.value(5).toBool() ? "invoice" : "receive",
                               args.value(6).toString(), args.value(7).toString(), FloatToStr(args.value(11).toDouble()));
            return own(s, args);
        });
}

} // namespace vardun_test
