#include "services/network_context.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

// An access manager that names the program on every request that names nobody else.
class UserAgentManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& original, QIODevice* body) override
    {
        if (original.hasRawHeader("User-Agent"))
            return QNetworkAccessManager::createRequest(operation, original, body);
        QNetworkRequest request(original);
        request.setRawHeader("User-Agent", NetworkContext::userAgent());
        return QNetworkAccessManager::createRequest(operation, request, body);
    }
};

} // namespace

QNetworkAccessManager* NetworkContext::createManager(QObject* parent) const
{
    return new UserAgentManager(parent);
}
