/*
 * Forwards the CanQuit and CanRaise reads and the Raise and Quit calls from the bus to
 * MprisService.
 */
#include "mpris_root_adaptor.h"

#include "mpris_service.h"

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
}

bool MprisRootAdaptor::canQuit() const
{
    return m_service->canQuit();
}

bool MprisRootAdaptor::canRaise() const
{
    return m_service->canRaise();
}

void MprisRootAdaptor::Raise()
{
    m_service->raise();
}

void MprisRootAdaptor::Quit()
{
    m_service->quit();
}
