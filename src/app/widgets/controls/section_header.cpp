#include "widgets/controls/section_header.h"

#include <QHBoxLayout>

SectionHeader::SectionHeader(bool phone, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sectionHeader"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(14);
    setPhone(phone);
}

void SectionHeader::setPhone(bool phone)
{
    setFixedHeight(rowHeight(phone));
}

int SectionHeader::rowHeight(bool phone)
{
    // Room for a title over a line of text, or for a 44 px field or button grown by its focus.
    return phone ? 48 : 60;
}

int SectionHeader::pageSide(bool phone)
{
    return phone ? 16 : 32;
}

int SectionHeader::pageTop(bool phone)
{
    return phone ? 12 : 24;
}
