// The favourites' own order: a favourite moves one place among those of its kind (the other
// kinds keep their places), the ends refuse, the order is stored per playlist and read back
// by a new store, and a list stored before favourites could move keeps its order.
#include "memory_preferences.h"

#include "services/library_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

SavedItem item(const QString& kind, const QString& id)
{
    return SavedItem(kind, id, kind + QLatin1Char(' ') + id, QString(), QJsonObject());
}

QStringList idsOf(const QList<SavedItem>& items)
{
    QStringList ids;
    for (const SavedItem& i : items)
        ids.append(i.id());
    return ids;
}

// Favourites are added newest first: adding in reverse gives the order named.
void addInOrder(LibraryStore& store, const QString& kind, const QStringList& ids)
{
    for (auto it = ids.crbegin(); it != ids.crend(); ++it)
        store.toggleFavorite(item(kind, *it));
}

} // namespace

class TestFavoriteOrder : public QObject
{
    Q_OBJECT

private slots:
    void moves_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QStringList>("live");
        QTest::newRow("down") << "a" << 1 << true << QStringList{"b", "a", "c"};
        QTest::newRow("up") << "c" << -1 << true << QStringList{"a", "c", "b"};
        // Over the movie that sits between them in the stored list.
        QTest::newRow("down over another kind") << "b" << 1 << true << QStringList{"a", "c", "b"};
        QTest::newRow("up over another kind") << "c" << -1 << true << QStringList{"a", "c", "b"};
        QTest::newRow("first up") << "a" << -1 << false << QStringList{"a", "b", "c"};
        QTest::newRow("last down") << "c" << 1 << false << QStringList{"a", "b", "c"};
        QTest::newRow("not a favourite") << "z" << 1 << false << QStringList{"a", "b", "c"};
        QTest::newRow("no step") << "b" << 0 << false << QStringList{"a", "b", "c"};
    }

    void moves()
    {
        QFETCH(QString, id);
        QFETCH(int, step);
        QFETCH(bool, moved);
        QFETCH(QStringList, live);
        MemoryPreferences prefs;
        LibraryStore store(&prefs);
        store.load(QStringLiteral("p1"));
        // Stored list: live a, live b, movie m, live c.
        addInOrder(store, QStringLiteral("live"), {QStringLiteral("c")});
        store.toggleFavorite(item(QStringLiteral("movie"), QStringLiteral("m")));
        addInOrder(store, QStringLiteral("live"), {QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(idsOf(store.favoritesOf(QStringLiteral("live"))), QStringList({"a", "b", "c"}));
        QSignalSpy changed(&store, &LibraryStore::favoritesChanged);

        QCOMPARE(store.moveFavorite(QStringLiteral("live"), id, step), moved);
        QCOMPARE(idsOf(store.favoritesOf(QStringLiteral("live"))), live);
        QCOMPARE(changed.size(), moved ? 1 : 0);
        if (moved)
            QCOMPARE(changed.first().first().toString(), QStringLiteral("live"));
        // The movie stays a favourite, and a movie is never moved as a channel.
        QCOMPARE(idsOf(store.favoritesOf(QStringLiteral("movie"))), QStringList({"m"}));
        QVERIFY(!store.moveFavorite(QStringLiteral("live"), QStringLiteral("m"), 1));

        // What was stored is what a new store reads.
        LibraryStore again(&prefs);
        again.load(QStringLiteral("p1"));
        QCOMPARE(idsOf(again.favoritesOf(QStringLiteral("live"))), live);
    }

    void orderIsPerPlaylist()
    {
        MemoryPreferences prefs;
        LibraryStore store(&prefs);
        store.load(QStringLiteral("p1"));
        addInOrder(store, QStringLiteral("live"), {QStringLiteral("a"), QStringLiteral("b")});
        store.load(QStringLiteral("p2"));
        addInOrder(store, QStringLiteral("live"), {QStringLiteral("a"), QStringLiteral("b")});
        QVERIFY(store.moveFavorite(QStringLiteral("live"), QStringLiteral("a"), 1));
        QCOMPARE(idsOf(store.favoritesOf(QStringLiteral("live"))), QStringList({"b", "a"}));
        store.load(QStringLiteral("p1"));
        QCOMPARE(idsOf(store.favoritesOf(QStringLiteral("live"))), QStringList({"a", "b"}));
        store.load(QStringLiteral("p2"));
        QCOMPARE(idsOf(store.favoritesOf(QStringLiteral("live"))), QStringList({"b", "a"}));
    }

    // A list written before favourites could move (items without any order field) reads in
    // its stored order, and a move keeps it a plain list of items.
    void olderStoredListKeepsItsOrder()
    {
        MemoryPreferences prefs;
        QJsonArray stored;
        for (const char* id : {"x", "y", "z"})
            stored.append(QJsonObject{{"kind", "live"}, {"id", id}, {"name", id}, {"image", ""}, {"data", QJsonObject()}});
        prefs.setString(QStringLiteral("favorites_p1"), QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
        LibraryStore store(&prefs);
        store.load(QStringLiteral("p1"));
        QCOMPARE(idsOf(store.favoritesOf(QStringLiteral("live"))), QStringList({"x", "y", "z"}));
        QVERIFY(store.moveFavorite(QStringLiteral("live"), QStringLiteral("z"), -1));
        const QJsonDocument written = QJsonDocument::fromJson(prefs.getString(QStringLiteral("favorites_p1")).value_or(QString()).toUtf8());
        QVERIFY(written.isArray());
        QStringList ids;
        for (const QJsonValue& v : written.array())
            ids.append(v.toObject().value("id").toString());
        QCOMPARE(ids, QStringList({"x", "z", "y"}));
    }
};

QTEST_MAIN(TestFavoriteOrder)
#include "tst_favorite_order.moc"
