#pragma once

#include <QByteArray>
#include <QString>

class Preferences;
class DeviceInfo;

// How the provider panel recognises this device: a MAC-style text of five hex bytes
// ("0a:1b:2c:3d:4e"), a six-digit key and the platform name. Both texts derive from a stable
// per-machine id, so they survive restarts and reinstallation. An immutable value; the
// default-constructed one is the placeholder with three empty texts.
class DeviceIdentity
{
public:
    DeviceIdentity() = default;
    DeviceIdentity(QString mac, QString key, QString platform);

    QString mac() const { return m_mac; }
    QString key() const { return m_key; }
    QString platform() const { return m_platform; }
    // True for the placeholder (before load).
    bool isEmpty() const { return m_mac.isEmpty() && m_key.isEmpty() && m_platform.isEmpty(); }

    // The identity of this machine: derived from the system id when the device service
    // gives one, else from the random seed stored under "deviceSeed" (drawn and stored,
    // without waiting for the write, on the first run that needs it). Either argument may
    // be null: no device service means no system id; no store means an unsaved seed.
    static DeviceIdentity load(Preferences* preferences, const DeviceInfo* device);

    // SHA-256 of "corvelplayer:" + baseId.
    static QByteArray digestOf(const QString& baseId);
    // mac and key from a 32-byte digest (a shorter one is padded with zero bytes).
    static DeviceIdentity fromDigest(const QByteArray& digest, const QString& platform);
    // 16 secure random bytes, each in lower-case hex without a leading zero, concatenated.
    static QString newSeed();

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;

private:
    QString m_mac;
    QString m_key;
    QString m_platform;
};
