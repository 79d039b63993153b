#pragma once

#include <QString>

// Notifications on the desktop (outside the window). Fire and forget: a platform without a
// notification service shows nothing and reports nothing. UI thread only.
class Notifier
{
public:
    virtual ~Notifier() = default;

    virtual void notify(const QString& title, const QString& text) = 0;
};
