#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class Preferences;

// The user's settings for the whole installation (not per playlist).
// Created once at start-up and loaded before AppState; lives for the whole run.
// Every setter assigns the field, starts the write to the preferences store without
// waiting for it, and emits changed(). Setters do not validate: callers offer only
// allowed values. UI thread only. The preferences store is not owned.
class Settings : public QObject
{
    Q_OBJECT

public:
    explicit Settings(QObject* parent = nullptr);

    // Reads every setting from the store; missing keys give defaults and values outside
    // their allowed lists are replaced by defaults (the stored text stays). Never fails.
    // Synchronous: the store keeps an in-memory copy. Emits changed().
    void load(Preferences* preferences);

    QString paletteId() const { return m_paletteId; }
    QString language() const { return m_language; }
    QString appearance() const { return m_appearance; }
    QString liveFormat() const { return m_liveFormat; }
    QString engine() const { return m_engine; }
    QString engineVod() const { return m_engineVod; }
    QString externalApp() const { return m_externalApp; }
    QString decoder() const { return m_decoder; }
    double subtitleScale() const { return m_subtitleScale; }
    QString frameRate() const { return m_frameRate; }
    bool autoNext() const { return m_autoNext; }
    QString audioLang() const { return m_audioLang; }
    QString subLang() const { return m_subLang; }
    // Sort key per library section: exactly "movie" and "series".
    QMap<QString, QString> sort() const { return m_sort; }
    // How old the stored programme guide may get before it is fetched again, in hours
    // ("guideMaxAgeHours": one of kGuideMaxAgeChoices, default 12).
    int guideMaxAgeHours() const { return m_guideMaxAgeHours; }
    static constexpr int kDefaultGuideMaxAgeHours = 12;
    static constexpr int kGuideMaxAgeChoices[] = {6, 12, 24, 48};
    // The sort key of one section; "server" for a section that has none.
    QString sort(const QString& section) const;
    // The margins of a scheduled recording, in minutes before the programme's start
    // ("recordEarlyMinutes", default 2) and after its end ("recordLateMinutes", default 5),
    // each one of its choices.
    int recordEarlyMinutes() const { return m_recordEarlyMinutes; }
    int recordLateMinutes() const { return m_recordLateMinutes; }
    static constexpr int kDefaultRecordEarlyMinutes = 2;
    static constexpr int kDefaultRecordLateMinutes = 5;
    static constexpr int kRecordEarlyChoices[] = {0, 1, 2, 5, 10};
    static constexpr int kRecordLateChoices[] = {0, 2, 5, 10, 15, 30};

    void setPalette(const QString& id);
    void setLanguage(const QString& code);
    void setAppearance(const QString& value);
    void setLiveFormat(const QString& value);
    void setEngine(const QString& value);
    void setEngineVod(const QString& value);
    void setExternalApp(const QString& value);
    void setDecoder(const QString& value);
    void setFrameRate(const QString& value);
    void setAutoNext(bool value);
    void setAudioLang(const QString& value);
    void setSubLang(const QString& value);
    void setSubtitleScale(double value);
    void setSort(const QString& section, const QString& value);
    void setGuideMaxAgeHours(int hours);
    void setRecordEarlyMinutes(int minutes);
    void setRecordLateMinutes(int minutes);

signals:
    void changed();

private:
    void storeText(const QString& key, const QString& value);

    Preferences* m_preferences = nullptr;
    QString m_paletteId;
    QString m_language;
    QString m_appearance;
    QString m_liveFormat;
    QString m_engine;
    QString m_engineVod;
    QString m_externalApp;
    QString m_decoder;
    double m_subtitleScale = 1.0;
    QString m_frameRate;
    bool m_autoNext = true;
    QString m_audioLang;
    QString m_subLang;
    QMap<QString, QString> m_sort;
    int m_guideMaxAgeHours = kDefaultGuideMaxAgeHours;
    int m_recordEarlyMinutes = kDefaultRecordEarlyMinutes;
    int m_recordLateMinutes = kDefaultRecordLateMinutes;
};
