/*
 * Loads class pictures from the framework's compiled-in resources and draws them as 16 by 16
 * icons; each load first makes sure the resources are registered, once per process.
 */
#include "Acct_Base_Bitmaps.h"
#include <QPainter>
#include <QPixmap>

static void InitFrameworkResources()
{
    // Resources of a static library must be brought in by hand.
    static const bool done = [] {
        Q_INIT_RESOURCE(framework);
        return true;
    }();
    (void)done;
}

QImage LoadBitmap(const QString& name)
{
    InitFrameworkResources();
    if (name.isEmpty())
        return QImage();
    return QImage(QStringLiteral(":/bitmaps/") + name + QStringLiteral(".png"));
}

QIcon SmallIcon(const QImage& picture)
{
    // Filled transparent first, so a null picture still gives a blank 16 by 16 icon.
    QPixmap small(16, 16);
    small.fill(Qt::transparent);
    if (!picture.isNull()) {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 16, 16), picture);
    }
    return QIcon(small);
}
