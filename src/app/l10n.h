#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The interface texts: two built-in tables (English and Arabic) from key to text.
// Pure functions over constant data; safe from any thread.
class Tr
{
public:
    // A translator for one interface language code (resolved: "ar" or "en").
    explicit Tr(const QString& languageCode = QStringLiteral("ar"));

    // "ar" or "en".
    QString lang() const { return m_lang; }
    // The text of key in this language, or the key itself when the table has none.
    QString text(const QString& key) const { return tr(m_lang, key); }

    // The text of key in the Arabic table when lang is "ar", else in the English table;
    // the key itself when that table has no such key.
    static QString tr(const QString& lang, const QString& key);
    // The supported interface language for a stored code: "en" for "en", else "ar".
    static QString resolveLanguage(const QString& code);
    // Every key, in table order (the Arabic table holds all of them).
    static QStringList allKeys();
    // The keys of one table ("ar" or "en"), in table order.
    static QStringList keys(const QString& lang);

private:
    QString m_lang;
};

// Day/month/year with two-digit day and month, e.g. 05/03/2025. Empty for an invalid date.
QString formatDate(const QDateTime& dateTime);
// m:ss under one hour as mm:ss (07:05), else h:mm:ss (1:02:09). Negative counts as 0.
QString formatDuration(qint64 milliseconds);
