/*
 * Carries one row's values between the list and its callers; the defaulted copy operations copy
 * each member.
 */
#include "bininfo.h"

BinInfo::BinInfo() = default;

BinInfo::BinInfo(const QString &addr, const QString &crc, const QString &path, int start, int end)
    : addr(addr), crc(crc), path(path), start(start), end(end)
{
}

BinInfo::BinInfo(const BinInfo &other) = default;

BinInfo &BinInfo::operator=(const BinInfo &other) = default;

BinInfo::~BinInfo() = default;
