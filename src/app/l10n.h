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

    // The CLDR plural categories; English uses One and Other, Arabic all six.
    enum class Plural { Zero, One, Two, Few, Many, Other };
    // The category of the count n (its magnitude) in lang: English one for 1, else other;
    // Arabic zero, one, two, few (n % 100 in 3..10), many (n % 100 in 11..99), other.
    static Plural plural(const QString& lang, qint64 n);
    // A count with its noun in the form lang needs for it: count("en", "seasons", 3) is
    // "3 seasons", in Arabic "3 مواسم" (and "موسمان" for two). The key names a counted noun
    // (countKeys()); an unknown key gives the bare number.
    static QString count(const QString& lang, const QString& key, qint64 n);
    QString count(const QString& key, qint64 n) const { return count(m_lang, key, n); }
    // The keys count() knows, in table order.
    static QStringList countKeys();
    // The text of one plural category of a count key, with {n} where the number goes
    // (Arabic writes none for one and two); empty for an unknown key.
    static QString countForm(const QString& lang, const QString& key, Plural category);

    // A figure and its unit as lang writes them: "7 MB" in English, "7 ميغابايت" in Arabic
    // (the number first in reading order in both). unitKey is a key of the text table
    // (unit_MB, unit_GB, unit_Mbps, unit_ms, unit_s).
    static QString amount(const QString& lang, const QString& figure, const QString& unitKey);
    // Text that reads left to right in either layout (times, offsets): wrapped in a
    // left-to-right isolate, so a neighbouring Arabic title does not reorder it.
    static QString isolatedLtr(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

private:
    QString m_lang;
};

// Day/month/year with two-digit day and month, e.g. 05/03/2025. Empty for an invalid date.
QString formatDate(const QDateTime& dateTime);
// m:ss under one hour as mm:ss (07:05), else h:mm:ss (1:02:09). Negative counts as 0.
QString formatDuration(qint64 milliseconds);
