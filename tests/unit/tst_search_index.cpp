// NameIndex: the lower-cased name buffer that keystroke filtering scans.
#include "models/name_index.h"

#include <QTest>

// The numbers compared here are positions in the order of appending, counted from 0. The expected
// result for a query is the list of names whose lower-cased form contains the lower-cased query,
// which two of the tests also work out with plain QString calls.
class TestSearchIndex : public QObject
{
    Q_OBJECT

    static NameIndex indexOf(const QStringList& names)
    {
        NameIndex index;
        for (const QString& name : names)
            index.append(name.toUtf8());
        return index;
    }

    // Copies the result into a QList so that it can be compared with the QList columns. The
    // comparison covers order as well, so positions must come back ascending and without repeats.
    static QList<int> hits(const NameIndex& index, const QString& query)
    {
        const std::vector<int> found = index.match(query);
        return QList<int>(found.begin(), found.end());
    }

private slots:
    void matchesLikeLowerCasedContains_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("expected");

        const QStringList mixed{QStringLiteral("BBC One HD"), QStringLiteral("bbc two"), QStringLiteral("CNN"),
                                QStringLiteral("Sky Sports"), QStringLiteral("sKY news")};
        QTest::newRow("case folded both ways") << mixed << QStringLiteral("bBc") << QList<int>{0, 1};
        // Hits are in "One", "CNN" and "news". CNN holds the letter twice but is listed once.
        QTest::newRow("one letter") << mixed << QStringLiteral("n") << QList<int>{0, 2, 4};
        // The space counts as an ordinary character: "sky sports" contains "y s", while "sky news"
        // has "y n" at that place.
        QTest::newRow("across words") << mixed << QStringLiteral("y s") << QList<int>{3};
        QTest::newRow("no hit") << mixed << QStringLiteral("zdf") << QList<int>{};
        QTest::newRow("empty query matches all") << mixed << QString() << QList<int>{0, 1, 2, 3, 4};
        // "aaaa" has four hits for "a" but may add position 0 only once, so after a hit the scan
        // has to go on with the next name.
        QTest::newRow("one hit per name") << QStringList{QStringLiteral("aaaa"), QStringLiteral("a")}
                                          << QStringLiteral("a") << QList<int>{0, 1};
        // A hit may not run across the end of one name into the next.
        QTest::newRow("no match across names") << QStringList{QStringLiteral("ab"), QStringLiteral("cd")}
                                               << QStringLiteral("bc") << QList<int>{};

        const QStringList arabic{QStringLiteral("قناة الجزيرة"), QStringLiteral("الجزيرة الرياضية HD"),
                                 QStringLiteral("MBC مصر"), QStringLiteral("Al Jazeera English")};
        QTest::newRow("arabic") << arabic << QStringLiteral("الجزيرة") << QList<int>{0, 1};
        QTest::newRow("arabic with latin") << arabic << QStringLiteral("mbc مص") << QList<int>{2};
        QTest::newRow("latin in mixed names") << arabic << QStringLiteral("hd") << QList<int>{1};
        QTest::newRow("latin only") << arabic << QStringLiteral("JAZ") << QList<int>{3};

        // Non-ASCII capitals are folded too (not only A-Z).
        const QStringList accented{QStringLiteral("ÉCOLE TV"), QStringLiteral("Österreich 1"), QStringLiteral("ΑΘΗΝΑ")};
        // É takes two bytes in UTF-8, so folding single bytes from A to Z would leave it unchanged
        // and "école" would find nothing.
        QTest::newRow("accented capitals") << accented << QStringLiteral("école") << QList<int>{0};
        QTest::newRow("umlaut") << accented << QStringLiteral("ÖSTER") << QList<int>{1};
        QTest::newRow("greek") << accented << QStringLiteral("αθη") << QList<int>{2};
    }

    void matchesLikeLowerCasedContains()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, query);
        QFETCH(QList<int>, expected);
        const NameIndex index = indexOf(names);
        QCOMPARE(hits(index, query), expected);
        // The reference rule, name by name.
        QList<int> reference;
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].toLower().contains(query.toLower()))
                reference.append(i);
        }
        // The same hits are checked twice, against the list written in the row and against the
        // computed one, so a wrong expectation in the table shows up as well.
        QCOMPARE(hits(index, query), reference);
    }

    void buildsFromRecordsAndKeepsPositions()
    {
        struct Item { QByteArray name; };
        // The empty name must keep its place. If it were dropped, "ALPHABET" would move from
        // position 2 to 1 and hits would point at the wrong record.
        const QList<Item> items{{"Alpha"}, {""}, {"ALPHABET"}, {"beta"}};
        const NameIndex index = NameIndex::build(items, [](const Item& i) { return QByteArrayView(i.name); });
        QCOMPARE(index.size(), 4);
        QCOMPARE(hits(index, QStringLiteral("alpha")), (QList<int>{0, 2}));
        QCOMPARE(index.folded(2), QByteArrayView("alphabet"));
        QCOMPARE(index.folded(1), QByteArrayView(""));
        // The query goes through fold before it reaches contains: "ET" becomes "et", which ends
        // the folded name "beta".
        QVERIFY(index.contains(3, NameIndex::fold(QStringLiteral("ET"))));
        QVERIFY(!index.contains(0, NameIndex::fold(QStringLiteral("beta"))));
    }

    void zeroBytesInNamesDoNotSplitThem()
    {
        NameIndex index;
        // The length is given because a view made from the literal alone would end at the zero
        // byte and hold just "ab".
        index.append(QByteArrayView("ab\0cd", 5));
        index.append("ef");
        QCOMPARE(index.size(), 2);
        // Were the zero byte taken as the end of a name, "cd" would become a name of its own and
        // "ef" would be found at 2 instead of 1.
        QCOMPARE(hits(index, QStringLiteral("ef")), QList<int>{1});
        QCOMPARE(hits(index, QStringLiteral("cd")), QList<int>{0});
    }

    // The scan works on 16-byte blocks: names of every length and hits at every offset,
    // near block edges and at the very end of the buffer, against the plain rule.
    void agreesWithThePlainRuleOnGeneratedNames()
    {
        QStringList names;
        // The words share beginnings and endings, so hits also arise across joined words. The long
        // one has 17 characters, one more than a block; followed by "c" it gives the 18 characters
        // of the longest query below.
        const QStringList words{"ab", "Abc", "xabcx", "الجزيرة", "ZZ", "bca", "abcabcabcabcabcab", "c"};
        quint32 seed = 12345;
        // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same numbers on each
        // run, so a failure can be repeated. The result lies between 0 and 32767.
        auto next = [&] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
        for (int i = 0; i < 3000; ++i) {
            QString name;
            const int parts = 1 + int(next() % 5);
            // A space follows a word only when the number divides by 3, about one time in three,
            // so most words touch and some names contain "ab zz".
            for (int p = 0; p < parts; ++p)
                name += words[int(next() % words.size())] + (next() % 3 ? QString() : QStringLiteral(" "));
            names.append(name);
        }
        const NameIndex index = indexOf(names);
        for (const QString& query : {QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("ABCA"),
                                     QStringLiteral("bcab"), QStringLiteral("cabcabcabcab"), QStringLiteral("zz"),
                                     QStringLiteral("c"), QStringLiteral("الج"), QStringLiteral("ab zz"),
                                     QStringLiteral("abcabcabcabcabcabc")}) {
            QList<int> reference;
            for (int i = 0; i < names.size(); ++i) {
                if (names[i].toLower().contains(query.toLower()))
                    reference.append(i);
            }
            QCOMPARE(hits(index, query), reference);
        }
    }

    void emptyIndex()
    {
        const NameIndex index;
        QVERIFY(index.match(QStringLiteral("a")).empty());
        // An empty query matches each name there is, and here there are none, so the result is
        // empty rather than an invalid position.
        QVERIFY(index.match(QString()).empty());
    }
};

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "tst_search_index.moc"
