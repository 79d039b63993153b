// An M3U playlist of the local provider in the real program's parts: the state reads the list,
// the Live screen shows its groups as categories with the list's numbers, and the channel whose
// entry asks for its own User-Agent and Referer (the provider refuses it without them) plays
// through the real session and libmpv (null outputs).
#include "recovery_rig.h"

#include "local_provider.h"
#include "signed_in.h"

#include "player/playback_session.h"
#include "screens/live_screen.h"
#include "services/browse/catalog_sort.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace recovery;

class TestM3uPlayback : public QObject, public SignedIn
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Media m_media;
    LocalProvider m_provider;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(makeMedia(m_dir.path(), m_media, true, false, false));
        QVERIFY(m_provider.start({}, m_media.live));
    }

    void cleanup() { reset(); }

    void liveShowsTheListAndTheGuardedChannelPlays()
    {
        signInToList(m_provider.base() + QStringLiteral("/playlist.m3u"), m_dir.filePath(QStringLiteral("lists")));
        QVERIFY(m_state->current());

        AppContext context;
        context.settings = m_settings.get();
        context.state = m_state.get();
        QWidget window;
        window.resize(1280, 760);
        auto* live = new LiveScreen(context, &window);
        live->resize(window.size());
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(live->categories().has_value(), 20000);
        QStringList names;
        for (const Category& c : *live->categories())
            names.append(c.name());
        QVERIFY2(names.contains(QStringLiteral("Guarded")), qPrintable(names.join(u',')));
        live->selectCategory(live->categories()->at(names.indexOf(QStringLiteral("Guarded"))).id());
        QTRY_COMPARE_WITH_TIMEOUT(live->channels().size(), 1, 20000);
        const LiveStream guarded = live->channels().first();
        QCOMPARE(guarded.name(), QStringLiteral("Guarded Channel"));
        QTRY_VERIFY(live->counts().contains(guarded.categoryId()));
        QCOMPARE(live->counts().value(guarded.categoryId()), 1);
        // tvg-chno: after the provider's channels.
        QVERIFY(guarded.num() > 1);

        PlayItem item;
        item.title = guarded.name();
        item.ref = m_state->source()->liveRef(guarded.id(), QStringLiteral("ts"));
        PlaybackSession::Options options;
        options.timings.retryStep = 20ms;
        options.state = m_state.get();
        PlaybackSession session({item}, 0, true, std::nullopt, options);
        QSignalSpy shown(&session, &PlaybackSession::pictureShown);
        QVERIFY(session.createEngine());
        session.begin();
        QVERIFY(shown.wait(20000));
        QVERIFY(!session.failed());
        session.dispose();
    }
};

QTEST_MAIN(TestM3uPlayback)
#include "tst_m3u_playback.moc"
