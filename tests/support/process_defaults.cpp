// Linked into every test program and every program a test starts: settings
// that keep a test off what other programs on the machine may hold, made
// before main() so that no fixture can miss them.
#include "services/local_server/local_server_service.h"

#include <QTemporaryDir>

namespace {

// The user's data and state folders are this process's own: a file a test
// leaves there (a stop file, a profile, a store) is never one another test,
// another run of this one or the user's own Zarvo reads. A test may still
// point them elsewhere; the programs it starts inherit its choice.
struct OwnDataFolders
{
    QTemporaryDir root;
    OwnDataFolders()
    {
        if (!root.isValid() || qEnvironmentVariableIsSet("ZARVO_TEST_DATA_ROOT"))
            return;
        qputenv("ZARVO_TEST_DATA_ROOT", root.path().toUtf8());
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_STATE_HOME", root.filePath(QStringLiteral("state")).toUtf8());
    }
};
const OwnDataFolders kDataFolders;

const bool kDefaultsSet = [] {
    // Any free loopback port: the fixed one belongs to a running Zarvo, and
    // tests running side by side would race for it.
    LocalServerService::defaultPort = 0;
    return true;
}();

} // namespace
