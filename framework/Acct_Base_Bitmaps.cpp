#include "Acct_Base_Bitmaps.h"

static void InitFrameworkResources()
{
    // Resources of a static library must be brought in by hand.
    static const bool done = [] { Q_INIT_RESOURCE(framework); return true; }();
    (void)done;
}

QImage LoadBitmap(const QString& name)
{
    InitFrameworkResources();
    if (name.isEmpty())
        return QImage();
    return QImage(QStringLiteral(":/bitmaps/") + name + QStringLiteral(".png"));
}
