#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

class QGridLayout;
class QLabel;

// The stream-info panel: the technical figures of the engine's streamInfo() as a list of
// labelled rows and a verdict on the stream's health. Ignores the pointer. Owned by its
// PlayerScreen, which polls the engine every second while the panel shows.
class PlayerInfoPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Verdict { Loading, SlowNet, SlowServer, Good };

    struct Row
    {
        QString labelKey;  // localisation key of the label, e.g. "infoPicture"
        QString value;
        bool operator==(const Row&) const = default;
    };

    explicit PlayerInfoPanel(const QString& language, QWidget* parent = nullptr);

    // Redraws from a streamInfo() map and the engine's buffering flag.
    void setInfo(const QVariantMap& info, bool buffering);
    const QList<Row>& shownRows() const { return m_rows; }
    Verdict shownVerdict() const { return m_verdict; }
    QString verdictText() const;

    // The rows shown for a map, in order, each only under its condition.
    static QList<Row> rows(const QVariantMap& info);
    static Verdict verdict(const QVariantMap& info, bool buffering);
    static QString verdictKey(Verdict verdict);
    // "4K", "FHD", "HD", "SD" or empty, from the picture size.
    static QString pictureClass(int width, int height);
    // The codec under key as shown: a known family name ("H.264", "HEVC", "AV1", "AAC",
    // "EAC3", "AC3") or the stored text.
    static QString codecText(const QVariantMap& info, const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_lang;
    QList<Row> m_rows;
    Verdict m_verdict = Verdict::Good;
    QGridLayout* m_grid = nullptr;
    QLabel* m_verdictLabel = nullptr;
};
