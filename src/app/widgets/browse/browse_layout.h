#pragma once

#include <QFrame>
#include <QWidget>
#include <functional>

class BrandMark;
class QBoxLayout;
class SectionHeader;

class QLabel;
class QLineEdit;

// The two-pane frame of the catalogue screens: a header (brand mark, section title, the
// optional sort button, the search field and the account button), the category card on the
// start side and the content pane on the end side, both running down to the shell's tab bar
// (in the TV layout, tvLayout, to a margin above the window's bottom).
// Sizes follow the window: smaller fonts and panes on a phone-sized window.
//
// Every change of the search text goes straight to the callback; Back in the field clears it,
// and on the empty field returns the focus to the content pane (else the categories).
//
// The frame owns the panes handed to it. A pane made with its place as its parent
// (categoryCard() for the category pane, the frame itself for the content pane) and then
// handed over with setPanes() stays where it was made: moving a built widget tree under a
// new parent restyles the whole tree again. UI thread only.
class BrowseLayout : public QWidget
{
    Q_OBJECT

public:
    BrowseLayout(const QString& section, std::function<void(const QString&)> onSearch, QWidget* categoryPane,
                 QWidget* contentPane, QWidget* sortButton = nullptr, bool tvLayout = false,
                 QWidget* parent = nullptr);

    // Places the panes not given to the constructor (either may be null).
    void setPanes(QWidget* categoryPane, QWidget* contentPane);
    // "ar" or "en": the title, caption and hint.
    void setLanguage(const QString& lang);
    // The account button of the header (placed at the end of the header).
    void setAccountButton(QWidget* button);

    QString section() const { return m_section; }
    QLineEdit* searchField() const { return m_search; }
    QWidget* categoryCard() const { return m_card; }
    QWidget* categoryPane() const { return m_categoryPane; }
    QWidget* contentPane() const { return m_contentPane; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applySizes();

    QString m_section;
    QString m_lang = QStringLiteral("en");
    bool m_tvLayout = false;
    std::function<void(const QString&)> m_onSearch;
    QBoxLayout* m_root = nullptr;
    SectionHeader* m_headerRow = nullptr;
    QBoxLayout* m_header = nullptr;
    QBoxLayout* m_panes = nullptr;
    BrandMark* m_brand = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_account = nullptr;
    QFrame* m_card = nullptr;
    QBoxLayout* m_cardLayout = nullptr;
    QLabel* m_caption = nullptr;
    QWidget* m_categoryPane = nullptr;
    QWidget* m_contentPane = nullptr;
    int m_appliedPhone = -1;
};
