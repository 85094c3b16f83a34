#include "secretcompare.h"

bool SecretEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    const unsigned char *pa = reinterpret_cast<const unsigned char *>(a.constData());
    const unsigned char *pb = reinterpret_cast<const unsigned char *>(b.constData());
    // volatile keeps the compiler from turning the loop into an early exit
    volatile unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference = difference | static_cast<unsigned char>(pa[i] ^ pb[i]);
    return difference == 0;
}
