#pragma once

#include <QObject>

// A shared observable integer: value() and changed() whenever it moves.
class ObservableInt : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    int value() const { return m_value; }
    void add(int delta)
    {
        if (delta == 0)
            return;
        m_value += delta;
        emit changed(m_value);
    }

signals:
    void changed(int value);

private:
    int m_value = 0;
};

// The gate that holds back the provider's update notice while something must not be
// interrupted. For now it carries the one shared figure the player screens keep current.
class UpdateGate
{
public:
    // The number of player screens open: a player adds 1 when it starts and subtracts 1
    // when it closes; the update notice waits while it is 1 or more. Process-wide, created
    // on first use and never destroyed. UI thread only.
    static ObservableInt* playerOpen();
};
