#pragma once

#include "platform/device_info.h"

// DeviceInfo of a desktop machine: on Linux the systemd/D-Bus machine id
// (/etc/machine-id), on macOS the IOPlatformUUID. Thread-safe; reads are not cached.
class DesktopDeviceInfo : public DeviceInfo
{
public:
    // machineIdPath: where the Linux machine id is read from (tests point it elsewhere).
    explicit DesktopDeviceInfo(QString machineIdPath = QStringLiteral("/etc/machine-id"));

    QString systemId() const override;
    QString platformName() const override;

private:
    QString m_machineIdPath;
};
