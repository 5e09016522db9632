#pragma once
// Pictures of the program's classes live in the resources as ":/bitmaps/<class name>.png".
// A library that adds pictures lists them in its own .qrc under the prefix "/bitmaps".
#include <QIcon>
#include <QImage>
#include <QString>

// The picture of that name; a null image when there is none.
QImage LoadBitmap(const QString& name);
// The picture drawn into a 16 by 16 square, as lists and trees show it; empty for a null image.
QIcon SmallIcon(const QImage& picture);
