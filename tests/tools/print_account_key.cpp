// Prints the per-account key of "zarvo_pages" for the e-mail it is given, so
// a test can compare the value across processes.
#include "utils/account_key.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    const QString key = AccountKey::forAccount(QStringLiteral("zarvo_pages"), QString::fromUtf8(argv[1]));
    std::puts(key.toUtf8().constData());
    return 0;
}
