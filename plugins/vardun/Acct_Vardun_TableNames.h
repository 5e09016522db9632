#pragma once
// The Vardun tables the plugin reads and writes, by the names the server knows them by; a table is
// opened under its own name, so these are the work areas' aliases too.
#include <QString>

namespace vardun_tables {

inline const QString kAssignment = QStringLiteral("assignment");
inline const QString kCode = QStringLiteral("code");
inline const QString kContacts = QStringLiteral("contacts");
inline const QString kCustomer = QStringLiteral("customer");
inline const QString kEmploy = QStringLiteral("employ");
inline const QString kInvoices = QStringLiteral("invoices");
inline const QString kLinkdoc = QStringLiteral("linkdoc");
inline const QString kMaindetl = QStringLiteral("maindetl");
inline const QString kMainsite = QStringLiteral("mainsite");
inline const QString kMaintain = QStringLiteral("maintain");
inline const QString kOrders = QStringLiteral("orders");
inline const QString kOrdet = QStringLiteral("ordet");
inline const QString kProduct = QStringLiteral("product");
inline const QString kSchedule = QStringLiteral("schedule");
inline const QString kScripts = QStringLiteral("scripts");
inline const QString kServcard = QStringLiteral("servcard");
inline const QString kSevdetl = QStringLiteral("sevdetl");
inline const QString kSevitems = QStringLiteral("sevitems");
inline const QString kStages = QStringLiteral("stages");
inline const QString kSuppinv = QStringLiteral("suppinv");
inline const QString kTime = QStringLiteral("time");
inline const QString kVariations = QStringLiteral("variatio");

} // namespace vardun_tables
