#pragma once
// Shared by the transaction record tests: dates and the golden-text helper.
#include "fixtures.h"
#include <QApplication>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

inline TDateTime At(int year, int month, int day, int hour = 0, int min = 0, int sec = 0, int msec = 0)
{
    return EncodeDate(year, month, day) + EncodeTime(hour, min, sec, msec);
}

// Nested parts are pinned by their own tests: each element named in Nested must hold exactly the
// given fragment (in order per name) and is then emptied, so the returned text shows the record's
// own elements with "<NAME/>" where a part sits.
inline QString OwnElements(const QString& xml, const std::vector<std::pair<QString, QString>>& nested)
{
    std::map<QString, std::vector<QString>> pending;
    for (const auto& [name, fragment] : nested)
        pending[name].push_back(fragment);
    TXmlDocument doc;
    doc.LoadFromString(xml);
    TXmlElement& root = doc.Root();
    for (int i = 0; i < root.Count(); ++i) {
        TXmlElement* child = root.Item(i);
        auto it = pending.find(child->Name());
        if (it == pending.end())
            continue;
        if (it->second.empty()) {
            ADD_FAILURE() << "unexpected " << child->Name().toStdString();
            continue;
        }
        EXPECT_EQ(child->SaveToString() + QLatin1Char('\n'), it->second.front()) << child->Name().toStdString();
        it->second.erase(it->second.begin());
        child->Clear();
    }
    for (const auto& [name, left] : pending)
        EXPECT_TRUE(left.empty()) << name.toStdString() << " missing";
    return doc.SaveToString();
}
