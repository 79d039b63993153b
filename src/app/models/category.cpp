/*
 * Reads a category's id and name from JSON; the name is cut to kMaxNameBytes, the id is not.
 */
#include "category.h"

#include "coerce.h"

Category::Category(const QString& id, const QString& name)
    : m_texts({QByteArrayView(id.toUtf8()), QByteArrayView(name.toUtf8())})
{
}

Category Category::fromJson(const Json& json)
{
    return Category(jsonText(json.value(u"category_id")), jsonName(json.value(u"category_name")));
}
