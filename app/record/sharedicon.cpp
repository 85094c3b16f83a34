/*
 * Keeps icons in a static hash by path, loading each on first request.
 */
#include "sharedicon.h"

#include <QHash>

QIcon SharedIcon(const QString &path)
{
    static QHash<QString, QIcon> icons;
    auto found = icons.constFind(path);
    if (found != icons.constEnd())
        return found.value();
    return icons.insert(path, QIcon(path)).value();
}
