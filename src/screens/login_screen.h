#pragma once

#include "l10n/strings.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class QGraphicsDropShadowEffect;
class QVariantAnimation;
class Spinner;

// The one control of the login screen. Its look follows the loading flag
// and the pointer; taps while loading do nothing. A button to the keyboard
// and to screen readers too: it takes the focus, Return and Space press it,
// and its label is its name.
class SignInButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SignInButton(QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return _loading; }
    // The language of the label.
    void setLanguage(const S &s);
    bool hovering() const { return _hovering; }
    QString label() const;
    // The look the button is animating towards: fill opacity, shadow colour
    // opacity, shadow offset and blur.
    struct Look
    {
        qreal fillOpacity;
        qreal shadowOpacity;
        qreal shadowOffset;
        qreal shadowBlur;
    };
    Look targetLook() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    S _s;
    void applyName();
    void animateLook();
    void applyLook(const Look &look);
    QRect contentRect() const;

    bool _loading = false;
    bool _hovering = false;
    Look _look;
    QVariantAnimation *_anim;
    QGraphicsDropShadowEffect *_shadow;
    Spinner *_spinner;
};

// The full-window screen shown while no Google account is signed in: the
// product mark, a request to sign in and the sign-in button, or a progress
// message while the account's data load after a successful sign-in.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LoginScreen(ZarvoProvider &provider, QWidget *parent = nullptr);
    void refresh();

    SignInButton *signInButton() const { return _button; }
    QWidget *progressBlock() const { return _progress; }
    // The floating failure notice while it is shown.
    QLabel *failureNotice() const { return _notice; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> onSignInTapped();
    // The button takes the keys whenever the screen shows it, unless the
    // user is already somewhere else on the screen.
    void focusButton();
    void showFailureNotice(const QString &text);
    void placeNotice();

    ZarvoProvider &_provider;
    QWidget *_body;
    QLabel *_mark;
    QLabel *_tagLine;
    QLabel *_title;
    QLabel *_subtitle;
    SignInButton *_button;
    QWidget *_progress;
    QLabel *_progressTitle;
    QLabel *_progressHint;
    QPointer<QLabel> _notice;
};
