#pragma once

#include "json.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// A message of the provider panel (login message, home notice, home greeting).
struct PanelMessage
{
    QString title;
    QString text;

    // Absent unless an object; absent when both texts are empty.
    static std::optional<PanelMessage> fromJson(const Json& value);
    QJsonObject toJson() const;
    friend bool operator==(const PanelMessage&, const PanelMessage&) = default;
};

// The panel's welcome block of the sign-in screen.
struct PanelWelcome
{
    QString title;
    QString text;
    QString image;  // an image address

    // Absent unless an object; absent when all three are empty.
    static std::optional<PanelWelcome> fromJson(const Json& value);
    QJsonObject toJson() const;
    friend bool operator==(const PanelWelcome&, const PanelWelcome&) = default;
};
