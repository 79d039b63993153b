/*
 * Turns a base id into a device identity. load() takes the system id, else the stored seed, else a
 * newly drawn one; digestOf() hashes it and fromDigest() cuts both texts out of the hash. The
 * prefix, byte positions and arithmetic must stay as they are, or an existing device would get
 * another identity.
 */
#include "services/device_identity.h"

#include "platform/device_info.h"
#include "platform/preferences.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

namespace {
const QString kSeedKey = QStringLiteral("deviceSeed");
}

DeviceIdentity::DeviceIdentity(QString mac, QString key, QString platform)
    : m_mac(std::move(mac))
    , m_key(std::move(key))
    , m_platform(std::move(platform))
{
}

QByteArray DeviceIdentity::digestOf(const QString& baseId)
{
    return QCryptographicHash::hash(QStringLiteral("corvelplayer:").append(baseId).toUtf8(),
                                    QCryptographicHash::Sha256);
}

DeviceIdentity DeviceIdentity::fromDigest(const QByteArray& digest, const QString& platform)
{
    QByteArray d = digest;
    // Byte 8 is the highest index read below, so nine bytes are enough.
    if (d.size() < 9)
        d.append(QByteArray(9 - d.size(), '\0'));
    const auto byte = [&d](int i) { return static_cast<quint32>(static_cast<quint8>(d.at(i))); };

    QStringList groups;
    for (int i = 0; i < 5; ++i)
        groups.append(QStringLiteral("%1").arg(byte(i), 2, 16, QLatin1Char('0')));
    const quint32 n = byte(6) * 65536 + byte(7) * 256 + byte(8);
    // The remainder is 0..899999, so the key has six digits: bytes 1, 2, 3 give n = 66051 and key
    // 166051.
    return DeviceIdentity(groups.join(QLatin1Char(':')), QString::number(n % 900000 + 100000), platform);
}

QString DeviceIdentity::newSeed()
{
    QString seed;
    QRandomGenerator* random = QRandomGenerator::system();
    // A byte of 5 adds "5", not "05", so the seed's length varies from 16 to 32.
    for (int i = 0; i < 16; ++i)
        seed += QString::number(random->bounded(256), 16);
    return seed;
}

DeviceIdentity DeviceIdentity::load(Preferences* preferences, const DeviceInfo* device)
{
    QString baseId = device ? device->systemId() : QString();
    if (baseId.isEmpty()) {
        const std::optional<QString> stored = preferences ? preferences->getString(kSeedKey) : std::nullopt;
        if (stored && !stored->isEmpty()) {
            baseId = *stored;
        } else {
            baseId = newSeed();
            if (preferences)
                preferences->setString(kSeedKey, baseId);
        }
    }
    const QString platform = device ? device->platformName().toLower() : QString();
    return fromDigest(digestOf(baseId), platform);
}
