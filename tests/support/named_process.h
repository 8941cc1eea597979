#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// A process of the test's own that the kernel knows by `name`, as a window's
// owner: sleep started through a link of that name in `folder`, so that no
// program of that name need be installed and none elsewhere is taken for it.
class NamedProcess
{
public:
    NamedProcess(const QString &folder, const QString &name)
    {
        const QString link = QDir(folder).filePath(name);
        if (QFile::link(QStandardPaths::findExecutable(QStringLiteral("sleep")), link))
            _process.start(link, {QStringLiteral("infinity")});
    }
    ~NamedProcess()
    {
        _process.kill();
        _process.waitForFinished();
    }
    NamedProcess(const NamedProcess &) = delete;
    NamedProcess &operator=(const NamedProcess &) = delete;

    // Once started, the kernel has taken the link's name; 0 when it did not start.
    qint64 pid() { return _process.waitForStarted() ? _process.processId() : 0; }
    // The program the kernel says the process runs: the file the link leads to.
    static QString program()
    {
        return QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath();
    }

private:
    QProcess _process;
};
