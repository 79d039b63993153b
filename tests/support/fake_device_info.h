/*
 * Keeps two strings in memory and hands them back on request, so a test can choose them at
 * construction or replace them midway, starting from a null id and "linux" by default.
 */
#pragma once

#include "platform/device_info.h"

// A DeviceInfo for tests with a settable system id and platform name.
class FakeDeviceInfo : public DeviceInfo
{
public:
    explicit FakeDeviceInfo(QString systemId = QString(), QString platformName = QStringLiteral("linux"))
        : m_systemId(std::move(systemId))
        , m_platformName(std::move(platformName))
    {
    }

    QString systemId() const override { return m_systemId; }
    QString platformName() const override { return m_platformName; }

    void setSystemId(const QString& id) { m_systemId = id; }
    void setPlatformName(const QString& name) { m_platformName = name; }

private:
    QString m_systemId;
    QString m_platformName;
};
