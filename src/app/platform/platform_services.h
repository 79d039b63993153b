#pragma once

class Preferences;
class CredentialStore;
class DeviceInfo;
class AwakeLock;
class DownloadService;
class NetworkContext;
class Notifier;

// The platform services the host registers before handing control to the app.
// The host owns them; they outlive the app's root.
struct PlatformServices
{
    Preferences* preferences = nullptr;
    CredentialStore* credentials = nullptr;
    DeviceInfo* device = nullptr;
    // Keeps the screen awake while a video plays; null where the platform has none.
    AwakeLock* awakeLock = nullptr;
    // Transfers movies and episodes to files in the background; null where the platform has
    // none (the Downloads section then stays empty).
    DownloadService* downloads = nullptr;
    // The User-Agent and the connection pools every network client of the app uses; null:
    // each client makes a context of its own.
    const NetworkContext* network = nullptr;
    // Desktop notifications (the guide's reminders); null where the platform has none: the
    // in-window notice is all there is then.
    Notifier* notifier = nullptr;
};
