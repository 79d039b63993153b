#pragma once

#include <QWidget>

class QHBoxLayout;

// The header row at the top of a section (Home, Live, Movies, Series, Downloads, Settings,
// Search): one height, and placed by its page at one distance from the top and from the start
// edge (pageSide(), pageTop()), so that the headers sit in the same place in every section.
// The row's widgets go in row(), from the start edge. UI thread only.
class SectionHeader : public QWidget
{
    Q_OBJECT

public:
    explicit SectionHeader(bool phone, QWidget* parent = nullptr);

    QHBoxLayout* row() const { return m_row; }
    // Follows the window between phone and larger sizes.
    void setPhone(bool phone);

    // The header's height.
    static int rowHeight(bool phone);
    // The page's margin on each side of the header, and above it.
    static int pageSide(bool phone);
    static int pageTop(bool phone);

private:
    QHBoxLayout* m_row = nullptr;
};
