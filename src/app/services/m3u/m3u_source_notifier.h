#pragma once

#include <QObject>

// Tells the calls waiting for a load or a refresh that it ended (owned by the loads' state).
class M3uSourceNotifier : public QObject
{
    Q_OBJECT
signals:
    void loadFinished();
    void refreshFinished();
};
