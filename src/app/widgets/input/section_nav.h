#pragma once

#include <QObject>

// An observable counter. The shell's `liveTabEntered` is one: it goes up each time the user
// comes back to the Live section, and the live screen then puts focus back on its category.
class ObservableCounter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    int value() const { return m_value; }
    void increment()
    {
        ++m_value;
        emit changed(m_value);
    }

signals:
    void changed(int value);

private:
    int m_value = 0;
};
