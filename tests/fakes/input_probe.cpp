// A small window for the desktop input tests. It reports on standard output,
// one line each, what reaches it:
//   ready X Y        shown and active; X Y is the button's centre on the screen
//   active           the window became the active one again
//   clicked          the button fired (a left click)
//   press BUTTON     a mouse press on the button (left, right, middle)
//   double           a double click on the button
//   key SEQUENCE     a key press in the text field ("Ctrl+S")
//   text BASE64      the text field's whole text, base64 of its UTF-8
// Its window title is the first argument.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class Probe : public QWidget
{
public:
    explicit Probe(bool password)
    {
        auto *layout = new QVBoxLayout(this);
        _button = new QPushButton(QStringLiteral("Press"), this);
        _button->setMinimumSize(300, 200);
        _edit = new QLineEdit(this);
        layout->addWidget(_button);
        layout->addWidget(_edit);
        if (password)
            _edit->setEchoMode(QLineEdit::Password);
        _button->setFocusPolicy(Qt::NoFocus);
        _button->installEventFilter(this);
        _edit->installEventFilter(this);
        connect(_button, &QPushButton::clicked, this, [] { say(QStringLiteral("clicked")); });
        connect(_edit, &QLineEdit::textChanged, this, [](const QString &text) {
            say(QStringLiteral("text ") + QString::fromLatin1(text.toUtf8().toBase64()));
        });
        _edit->setFocus();
        // A window mapped while a busy window manager is still starting may
        // never be activated by it: it asks again until it is.
        auto *ask = new QTimer(this);
        connect(ask, &QTimer::timeout, this, [this, ask] {
            if (_ready) {
                ask->stop();
                return;
            }
            raise();
            activateWindow();
        });
        ask->start(1000);
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::WindowActivate) {
            if (!_ready) {
                _ready = true;
                const QPoint centre = _button->mapToGlobal(_button->rect().center());
                say(QStringLiteral("ready %1 %2").arg(centre.x()).arg(centre.y()));
            } else {
                say(QStringLiteral("active"));
            }
        }
        return QWidget::event(e);
    }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == _button && e->type() == QEvent::MouseButtonPress) {
            const auto *m = static_cast<QMouseEvent *>(e);
            say(QStringLiteral("press ") + (m->button() == Qt::RightButton    ? QStringLiteral("right")
                                            : m->button() == Qt::MiddleButton ? QStringLiteral("middle")
                                                                               : QStringLiteral("left")));
        } else if (watched == _button && e->type() == QEvent::MouseButtonDblClick) {
            say(QStringLiteral("double"));
        } else if (watched == _edit && e->type() == QEvent::KeyPress) {
            const auto *k = static_cast<QKeyEvent *>(e);
            if (k->key() != Qt::Key_Control && k->key() != Qt::Key_Shift && k->key() != Qt::Key_Alt)
                say(QStringLiteral("key ") + QKeySequence(k->keyCombination()).toString(QKeySequence::PortableText));
        }
        return QWidget::eventFilter(watched, e);
    }

private:
    QPushButton *_button = nullptr;
    QLineEdit *_edit = nullptr;
    bool _ready = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A second argument "password" makes the line a password field.
    Probe probe(argc > 2 && qstrcmp(argv[2], "password") == 0);
    probe.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Input Probe"));
    probe.show();
    return app.exec();
}
