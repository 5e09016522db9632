#pragma once
// The golden texts of the record tests, golden/<Name>.xml in this folder: a record kind's XML form
// as stored files and the other system hold it. A line "<!-- NAME -->" stands for a nested part
// whose own text is pinned elsewhere; Parts gives that text, written in the line's place.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

inline QString Golden(const QString& name, const std::vector<std::pair<QString, QString>>& parts = {})
{
    QFile file(QStringLiteral(TW_TEST_DATA_DIR "/golden/") + name + QStringLiteral(".xml"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no golden text " << name.toStdString();
        return QString();
    }
    QString text = QString::fromUtf8(file.readAll());
    for (const auto& [part, xml] : parts) {
        const QString mark = QStringLiteral("<!-- %1 -->\n").arg(part);
        EXPECT_TRUE(text.contains(mark)) << name.toStdString() << " has no place for " << part.toStdString();
        text.replace(mark, xml);
    }
    return text;
}
