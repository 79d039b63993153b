/*
 * Reads an id of the machine from the operating system and names the platform. When no usable id
 * is found, systemId() returns an empty string and reports no error.
 */
#include "desktop_device_info.h"

#include <QFile>
#include <QSysInfo>

#ifdef Q_OS_MACOS
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>
#endif

namespace {

#ifdef Q_OS_MACOS
QString platformUuid()
{
    QString uuid;
    // IOServiceGetMatchingService() consumes the matching dictionary, so only the service it
    // returns has to be released here.
    const io_service_t service =
        IOServiceGetMatchingService(kIOMainPortDefault, IOServiceMatching("IOPlatformExpertDevice"));
    if (!service)
        return uuid;
    const CFTypeRef value =
        IORegistryEntryCreateCFProperty(service, CFSTR(kIOPlatformUUIDKey), kCFAllocatorDefault, 0);
    if (value) {
        // The property comes as an untyped object, so its type is checked before the cast. It is
        // ours to release whether or not it is a string.
        if (CFGetTypeID(value) == CFStringGetTypeID())
            uuid = QString::fromCFString(static_cast<CFStringRef>(value));
        CFRelease(value);
    }
    IOObjectRelease(service);
    return uuid.trimmed();
}
#endif

} // namespace

DesktopDeviceInfo::DesktopDeviceInfo(QString machineIdPath)
    : m_machineIdPath(std::move(machineIdPath))
{
}

QString DesktopDeviceInfo::systemId() const
{
#ifdef Q_OS_MACOS
    return platformUuid();
#else
    QFile file(m_machineIdPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The id is one line of 32 hex digits; a larger file is not a machine id.
    const QByteArray content = file.read(4096).trimmed();
    // "uninitialized" is what systemd leaves there before the first full boot.
    if (content.contains('\n') || content.contains('\0') || content == "uninitialized")
        return QString();
    return QString::fromUtf8(content);
#endif
}

QString DesktopDeviceInfo::platformName() const
{
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    // Gives "linux" on Linux, in lower case like the macOS name above.
    return QSysInfo::kernelType().toLower();
#endif
}
