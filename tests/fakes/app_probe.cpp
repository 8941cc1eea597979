// Stands in for a desktop program the agent hands work to (built as
// "cursor" and as "KakaoTalk", so that its process carries that name). One
// window takes the keys; each event is appended as one line to the file
// named by ZARVO_FAKE_APP_LOG:
//   start PID BASE64     started; BASE64 is the JSON array of its arguments
//   active               its window became the active one
//   key SEQUENCE         a key press ("Ctrl+F", "Return")
//   paste-text BASE64    Ctrl+V with text on the clipboard (UTF-8, base64)
//   paste-files BASE64   Ctrl+V with files on the clipboard (the URLs, one a line)
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

void say(const QString &line)
{
    QFile log(qEnvironmentVariable("ZARVO_FAKE_APP_LOG"));
    if (log.open(QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

class AppWindow : public QWidget
{
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::WindowActivate)
            say(QStringLiteral("active"));
        return QWidget::event(e);
    }

    void keyPressEvent(QKeyEvent *k) override
    {
        if (k->key() == Qt::Key_Control || k->key() == Qt::Key_Shift || k->key() == Qt::Key_Alt)
            return;
        if (k->matches(QKeySequence::Paste)) {
            const QMimeData *data = QApplication::clipboard()->mimeData();
            if (data && data->hasUrls()) {
                QStringList urls;
                for (const QUrl &url : data->urls())
                    urls.append(url.toString());
                say(QStringLiteral("paste-files ") + base64(urls.join(QLatin1Char('\n'))));
            } else {
                say(QStringLiteral("paste-text ") + base64(data ? data->text() : QString()));
            }
            return;
        }
        say(QStringLiteral("key ") + QKeySequence(k->keyCombination()).toString(QKeySequence::PortableText));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QJsonArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    say(QStringLiteral("start %1 ").arg(QCoreApplication::applicationPid())
        + QString::fromLatin1(QJsonDocument(arguments).toJson(QJsonDocument::Compact).toBase64()));
    AppWindow window;
    window.setWindowTitle(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() + QStringLiteral(" (fake)"));
    window.resize(400, 300);
    window.setFocusPolicy(Qt::StrongFocus);
    window.show();
    return app.exec();
}
