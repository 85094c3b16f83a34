/*
 * Supplies the interface's out-of-line destructor and an empty default synchronous answer.
 */
#include "itoolhandler.h"

IToolHandler::~IToolHandler() = default;

QJsonObject IToolHandler::onToolCall(const QJsonValue &, const QString &, const QJsonObject &,
                                     const bool &)
{
    return QJsonObject();
}
