/*
 * Builds a dialog that explains a Google sign-in before the browser opens and starts that sign-in
 * only when the user confirms. The constructor lays out the title, the steps, the note on access
 * and two buttons on the card, with texts looked up through the S it is given. Cancel just
 * rejects; the other button accepts first and then calls the function passed in. showFor() is the
 * short way in: it creates the dialog, opens it and returns without waiting for an answer.
 */
#include "widgets/settings/sign_in_guide_dialog.h"

#include "theme/app_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The consent asks for calendar and mail access besides the profile; the
// note says so rather than claiming calendar access only.
QString SignInGuideDialog::grantNote(const S &s)
{
    return s.tx("SignInGuideDialog", "Zarvo reads and edits your Google Calendar, and reads, sends and modifies your "
                                     "Gmail.\nIt also reads your name and e-mail address.");
}

SignInGuideDialog::SignInGuideDialog(std::function<void()> signIn, QWidget *parent, const S &s)
    : BarrierDialog(parent)
{
    setObjectName(QStringLiteral("signInGuide"));
    // The dialog deletes itself once closed, so a pointer kept from showFor() is valid only until
    // then and must not be deleted by the caller as well.
    setAttribute(Qt::WA_DeleteOnClose);
    const ThemeData t = AppTheme::current(AppTheme::isDark);
    // QLabel derives from QFrame, so without the name in the selector the blue background would
    // also be drawn behind each label.
    card()->setStyleSheet(QStringLiteral("QFrame#guideBox { background: rgba(66,133,244,22); border-radius: 10px; }"
                                         "QLabel { color: %1; }")
                              .arg(t.mainText.name()));
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    auto *title = new QLabel(s.tx("SignInGuideDialog", "Connect Google Account"), card());
    title->setFont(AppTheme::font(17, QFont::Bold));
    column->addWidget(title);

    auto *box = new QFrame(card());
    box->setObjectName(QStringLiteral("guideBox"));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 12, 14, 12);
    boxColumn->setSpacing(6);
    auto *lead = new QLabel(s.tx("SignInGuideDialog", "When the browser opens:"), box);
    lead->setFont(AppTheme::font(13, QFont::DemiBold));
    boxColumn->addWidget(lead);
    // QT_TRANSLATE_NOOP only marks the texts for extraction; the translation happens in the loop,
    // so the context must be the same in both places.
    for (const char *step : {QT_TRANSLATE_NOOP("SignInGuideDialog", "1. Sign in with your Google account"),
                             QT_TRANSLATE_NOOP("SignInGuideDialog", "2. Click \"Continue\" to allow Zarvo"),
                             QT_TRANSLATE_NOOP("SignInGuideDialog", "3. Calendar will sync automatically")}) {
        auto *l = new QLabel(s.tx("SignInGuideDialog", step), box);
        l->setFont(AppTheme::font(12));
        boxColumn->addWidget(l);
    }
    column->addWidget(box);

    auto *note = new QLabel(grantNote(s), card());
    note->setObjectName(QStringLiteral("grantNote"));
    note->setWordWrap(true);
    note->setFont(AppTheme::font(11));
    // A widget's own sheet wins over its parent's, which lets the note be grey despite the QLabel
    // rule on the card.
    note->setStyleSheet(QStringLiteral("color: %1;").arg(t.secondaryText.name()));
    column->addWidget(note);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(s.tx("SignInGuideDialog", "Cancel"), card());
    _cancel->setFlat(true);
    _cancel->setCursor(Qt::PointingHandCursor);
    _signIn = new QPushButton(QStringLiteral("G   ") + s.tx("SignInGuideDialog", "Sign in with Google"), card());
    _signIn->setCursor(Qt::PointingHandCursor);
    _signIn->setStyleSheet(QStringLiteral("QPushButton { background: #4285F4; color: white; border: none;"
                                          " border-radius: 8px; padding: 8px 14px; font-weight: 600; }"));
    actions->addWidget(_cancel);
    actions->addWidget(_signIn);
    column->addLayout(actions);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The function is moved into the lambda, which lives as long as the connection. An empty one
    // is allowed: the dialog then just closes.
    connect(_signIn, &QPushButton::clicked, this, [this, signIn = std::move(signIn)] {
        // Closed first: a long sign-in never holds the dialog open.
        accept();
        if (signIn)
            signIn();
    });
}

SignInGuideDialog *SignInGuideDialog::showFor(QWidget *anchor, std::function<void()> signIn, const S &s)
{
    // Without an anchor the dialog has no parent. open() does not block, so code after this call
    // runs while the guide is still showing.
    auto *dialog = new SignInGuideDialog(std::move(signIn), anchor ? anchor->window() : nullptr, s);
    dialog->open();
    return dialog;
}
