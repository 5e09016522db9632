/*
 * Saves offscreen grabs of widgets as image files in a screenshots folder beside the test program;
 * each path lookup creates the folder if needed, and a null grab or failed save fails the current
 * test.
 */
#include "Screenshots.h"
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

QString ShotPath(const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

void SaveShot(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    const QPixmap picture = widget->grab();
    ASSERT_FALSE(picture.isNull()) << name.toStdString();
    ASSERT_TRUE(picture.save(ShotPath(name))) << name.toStdString();
}
